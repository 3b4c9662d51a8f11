// The parse error: its message "<reason>\r\nLine: <n>\r\n<first 40
// characters of that line>" and its details (EDOMParseError::TDetails), and
// what the error's line gives them, read from text that comes in pieces.
// Only xmldom/ includes this header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/System.h"

namespace xmldom {

// Where the parser stopped, as libxml2 knows it.
struct ErrorPosition {
    int line = 0;  // from 1; 0: the error has no place in the text
    // libxml2's column: characters, except that it adds the bytes, not the
    // characters, of an end tag's name. 0: not known.
    int column = 0;
    // The parser's byte offset of the place in the text it decoded (UTF-8),
    // when it is known, and a place it passed before, given both ways (by
    // line and column, and by the parser's offset): the parser drops the
    // bytes it read before it switched to the declared encoding from its
    // count, so its offsets are shifted against the text as decoded from
    // the start, the same for both. The anchor's line holds only ASCII
    // before its column (the XML declaration, or nothing), so its column is
    // exact.
    std::optional<std::size_t> offset;
    int anchorLine = 1;
    int anchorColumn = 1;
    std::size_t anchorOffset = 0;

    // A place known by libxml2's line and column alone.
    static ErrorPosition At(int line, int column = 0) {
        ErrorPosition position;
        position.line = line;
        position.column = column;
        return position;
    }
};

// What the error's line gives the error.
struct ErrorLine {
    AnsiString quote;  // its first 40 characters, in the locale's code page
    int column = 0;    // EDOMParseError's LinePos
    WideString text;   // EDOMParseError's SrcText
    int textColumn = 1;
    // The parser's offset lay outside the line: in places libxml2 reads
    // ahead of its offset, and its line and column tell the place then.
    bool offsetMissed = false;
};

// Raises EDOMParseError for the file url (empty: the stored text). The
// reason is made one line (a trailing line break dropped, inner ones turned
// into spaces); RaiseParseError takes it in the locale's code page,
// RaiseParseErrorUtf8 in UTF-8, as libxml2 and the layer word it.
[[noreturn]] void RaiseParseError(const WideString& url, const AnsiString& reason, int line = 0,
                                  const ErrorLine& where = ErrorLine());
[[noreturn]] void RaiseParseErrorUtf8(const WideString& url, const std::string& reason, int line,
                                      const ErrorLine& where);

// The error's line of a UTF-8 text that comes in pieces, with lines counted
// as the parser counts them: from 1, one per line feed (a CR LF pair ends a
// line once; a carriage return alone does not). It keeps only what the error
// needs: the text before the line costs nothing, and the line is read only
// as far as its text around the column goes. The first piece holds the
// text's byte-order mark whole, as every source gives at least its first
// three bytes at once.
class SourceLine {
public:
    explicit SourceLine(const ErrorPosition& position);

    // Takes the next piece; false once nothing more is needed.
    bool Take(std::string_view piece);
    // The quote and the text are empty when the text has no such line.
    ErrorLine Result() const;

private:
    void StartLine();
    void TakeLineByte(char byte);

    ErrorPosition position_;
    bool done_;
    bool bom_ = false;
    int line_ = 1;
    std::size_t offset_ = 0;     // bytes taken so far
    std::size_t lineStart_ = 0;  // offset of the current line's first byte
    std::optional<std::size_t> anchorLineStart_;

    // The wanted line, once reached.
    bool reached_ = false;
    bool ended_ = false;         // its line feed was seen
    bool headWhole_ = false;     // and head_ holds the whole line
    std::string head_;           // its first bytes, for the quote and the text without a column
    std::size_t skip_ = 0;       // bytes of a byte-order mark still to pass
    std::size_t byte_ = 0;       // bytes of the line taken, after the mark
    std::optional<std::size_t> targetByte_;  // the column's byte in the line
    std::optional<int> targetChar_;          // or its character, from 0
    int chars_ = 0;              // characters of the line taken
    int column_ = 0;             // found: from 1
    int charsAfter_ = 0;         // characters taken from the column on
    std::string window_;         // the line's bytes around the column
    int windowChars_ = 0;
    int windowFirst_ = 0;        // the character of the line window_ begins with
    bool windowDone_ = false;
};

// The same for a UTF-8 text held whole.
ErrorLine SourceLineOf(std::string_view utf8, const ErrorPosition& position);

}  // namespace xmldom
