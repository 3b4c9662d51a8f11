/*
 * Derives a byte limit from the source size and charges entity expansions against it; spent_ never
 * falls, so once the limit is passed each later Spend raises again.
 */
#include "xmldom/EntityBudget.h"

#include <algorithm>
#include <string>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLIntf.h"
#include "xmldom/XmlText.h"

namespace xmldom {

std::size_t EntityBudget::LimitFor(std::size_t sourceBytes) {
    // Dividing first avoids overflow in the product: 1,000 bytes give 5,000, raised to 1,000,000,
    // while 300,000 give 1,500,000.
    const std::size_t relative =
        sourceBytes > kCeiling / kAmplification ? kCeiling : sourceBytes * kAmplification;
    return std::min(std::max(relative, kAllowance), kCeiling);
}

void EntityBudget::Spend(std::size_t bytes, const xmlChar* entity, std::size_t nodes) {
    // Both caps at limit_ + 1 keep the sum from wrapping, yet leave it past the limit.
    spent_ = std::min(spent_ + std::min(bytes, limit_ + 1), limit_ + 1);
    nodes_ += nodes;
    if (spent_ <= limit_ && nodes_ <= kMaxNodes) return;
    const std::string name = WideToAnsi(Utf8ToWide(AsChars(entity)));
    // When both bounds are passed, the bytes are reported.
    if (spent_ > limit_)
        throw EXMLDocError(Format("The entity \"%s\" is referenced too often: the document's entity references "
                                  "would expand it beyond %s bytes, the most that a document of %s bytes may "
                                  "expand to",
                                  name.c_str(), std::to_string(limit_).c_str(), std::to_string(sourceBytes_).c_str()));
    throw EXMLDocError(Format("The entity \"%s\" is referenced too often: the document's entity references "
                              "stand for more than %d nodes",
                              name.c_str(), static_cast<int>(kMaxNodes)));
}

}  // namespace xmldom
