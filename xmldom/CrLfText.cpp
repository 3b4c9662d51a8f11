/*
 * Rewrites CR, LF and CR LF as CR LF while text arrives in pieces, remembering between calls
 * whether a CR came last and whether the last line is still open.
 */
#include "xmldom/CrLfText.h"

#include <cstring>

namespace xmldom {

void CrLfText::Append(std::string_view piece) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    // The line feed of a CR LF pair whose CR ended the last piece.
    if (afterCr_ && p < end && *p == '\n') ++p;
    afterCr_ = false;
    // A piece holding only the LF of a split pair leaves ended_ true, so Finish adds no second
    // break.
    if (p < end) {
        wrote_ = true;
        ended_ = false;
    }
    while (p < end) {
        const auto size = static_cast<std::size_t>(end - p);
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size));
        // Searching only up to the LF makes a CR found here the earlier break.
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', lf ? static_cast<std::size_t>(lf - p) : size));
        const char* brk = cr ? cr : lf;
        if (!brk) {
            out_.append(p, size);
            return;
        }
        out_.append(p, static_cast<std::size_t>(brk - p));
        out_ += "\r\n";
        p = brk + 1;
        if (*brk == '\r') {
            if (p == end) afterCr_ = true;
            else if (*p == '\n') ++p;
        }
        if (p == end) ended_ = true;
    }
}

void CrLfText::Finish() {
    if (wrote_ && !ended_) out_ += "\r\n";
    wrote_ = false;
}

}  // namespace xmldom
