// The parse error's message: "<reason>\r\nLine: <n>\r\n<first 40 characters
// of that line>", and the quote of the line from text that comes in pieces.
// Only xmldom/ includes this header.
#pragma once

#include <string>
#include <string_view>

#include "rtl/System.h"

namespace xmldom {

[[noreturn]] void RaiseParseError(const AnsiString& reason, int line, const AnsiString& sourceText);
// The same with a reason in UTF-8, as libxml2 and the layer word it: made one
// line (its trailing line break dropped, inner ones turned into spaces) and
// put into the locale's code page.
[[noreturn]] void RaiseParseErrorUtf8(const std::string& reason, int line, const AnsiString& sourceText);

// The first 40 characters of one line of a UTF-8 text that comes in pieces,
// with lines counted as the parser counts them: from 1, one per line feed (a
// CR LF pair ends a line once; a carriage return alone does not). It keeps
// only what the quote needs, so the text before the line costs nothing.
class SourceLine {
public:
    explicit SourceLine(int line) : wanted_(line), done_(line < 1) {}

    // Takes the next piece; false once nothing more is needed.
    bool Take(std::string_view piece);
    // The quote, in the locale's code page: empty when the text has no such
    // line.
    AnsiString Text() const;

private:
    int wanted_;
    int line_ = 1;
    bool done_;
    bool ended_ = false;
    std::string text_;
};

// The quote of a line of a UTF-8 text held whole.
AnsiString SourceLineOf(std::string_view utf8, int line);

}  // namespace xmldom
