// The style sheets that the prolog's xml-stylesheet instructions link, read
// from an instruction's pseudo-attributes as a browser reads them. Only
// xmldom/ includes this header.
#pragma once

#include <string_view>

namespace xmldom {

// A style sheet that a processing instruction xml-stylesheet of the prolog
// links, read from its pseudo-attributes.
struct StyleSheetLink {
    std::string_view href, type, media, title, alternate;
    bool given[5] = {};  // which of them the instruction gives
};

// The pseudo-attributes of text, name="value" or name='value' apart by
// white space, into link, whose views point into text; false where text is
// not of that form, in which a browser links no style sheet.
bool ReadStyleSheetLink(std::string_view text, StyleSheetLink& link);

}  // namespace xmldom
