#include "xmldom/ParseError.h"

#include <algorithm>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLDoc.h"

namespace xmldom {

void RaiseParseError(const AnsiString& reason, int line, const AnsiString& sourceText) {
    throw EDOMParseError(Format("%s%s%s: %d%s%s", reason.c_str(), "\r\n", "Line", line, "\r\n", sourceText.c_str()));
}

void RaiseParseErrorUtf8(const std::string& reason, int line, const AnsiString& sourceText) {
    std::string text = reason;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    RaiseParseError(WideToAnsi(Utf8ToWide(text)), line, sourceText);
}

bool SourceLine::Take(std::string_view piece) {
    while (!done_ && !piece.empty()) {
        const std::size_t feed = piece.find('\n');
        if (line_ < wanted_) {
            if (feed == std::string_view::npos) return true;
            ++line_;
            piece.remove_prefix(feed + 1);
            continue;
        }
        // A byte-order mark, 40 characters of at most four bytes each, and a
        // carriage return that may end the line.
        constexpr std::size_t kEnough = 3 + 40 * 4 + 1;
        const std::size_t take = std::min({feed, piece.size(), kEnough - text_.size()});
        text_.append(piece.substr(0, take));
        piece.remove_prefix(take);
        ended_ = feed != std::string_view::npos && take == feed;
        done_ = ended_ || text_.size() == kEnough;
    }
    return !done_;
}

AnsiString SourceLine::Text() const {
    if (line_ < wanted_ || wanted_ < 1) return AnsiString();
    std::string_view line(text_);
    if (ended_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    WideString wide = Utf8ToWide(line);
    if (!wide.empty() && wide.front() == u'\uFEFF') wide.erase(0, 1);
    std::size_t cut = 0;
    for (int chars = 0; cut < wide.size() && chars < 40; ++chars) cut += IsSurrogatePairAt(wide, cut) ? 2 : 1;
    wide.resize(cut);
    for (char16_t& c : wide)
        if (c == u'\r') c = u' ';  // keeps the message's three lines
    return WideToAnsi(wide);
}

AnsiString SourceLineOf(std::string_view utf8, int line) {
    SourceLine source(line);
    source.Take(utf8);
    return source.Text();
}

}  // namespace xmldom
