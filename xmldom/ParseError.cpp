#include "xmldom/ParseError.h"

#include <algorithm>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLIntf.h"

namespace xmldom {

namespace {

// SrcText keeps this many characters before the column and from it.
constexpr int kContext = 200;
// The line's first bytes that are kept, for the quote of its first 40
// characters and for the text without a column: a byte-order mark,
// 2 kContext characters of at most four bytes each, and a carriage return
// that may end the line.
constexpr std::size_t kHeadBytes = 3 + 2 * kContext * 4 + 1;

bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// A reason in one line: its trailing line break dropped, inner ones turned
// into spaces.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

[[noreturn]] void Raise(const WideString& url, WideString reason, const AnsiString& reasonText, int line,
                        const ErrorLine& where) {
    AnsiString message =
        Format("%s%s%s: %d%s%s", reasonText.c_str(), "\r\n", "Line", line, "\r\n", where.quote.c_str());
    throw EDOMParseError(std::move(message),
                         EDOMParseError::TDetails{url, std::move(reason), line, where.column, where.text, where.textColumn});
}

// Where the first count code points of text end.
std::size_t CharactersEnd(const WideString& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count && end < text.size(); ++i) end += IsSurrogatePairAt(text, end) ? 2 : 1;
    return end;
}

}  // namespace

void RaiseParseError(const WideString& url, const AnsiString& reason, int line, const ErrorLine& where) {
    const AnsiString text = OneLine(reason);
    Raise(url, AnsiToWide(text), text, line, where);
}

void RaiseParseErrorUtf8(const WideString& url, const std::string& reason, int line, const ErrorLine& where) {
    WideString wide = Utf8ToWide(OneLine(reason));
    const AnsiString text = WideToAnsi(wide);
    Raise(url, std::move(wide), text, line, where);
}

SourceLine::SourceLine(const ErrorPosition& position) : position_(position), done_(position.line < 1) {
    if (position_.anchorLine == 1) anchorLineStart_ = 0;
}

bool SourceLine::Take(std::string_view piece) {
    if (offset_ == 0 && !piece.empty()) bom_ = piece.starts_with("\xEF\xBB\xBF");
    while (!done_ && !piece.empty()) {
        const std::size_t feed = piece.find('\n');
        if (!reached_) {
            if (line_ == position_.line) {
                StartLine();
                continue;
            }
            if (feed == std::string_view::npos) {
                offset_ += piece.size();
                return true;
            }
            offset_ += feed + 1;
            piece.remove_prefix(feed + 1);
            lineStart_ = offset_;
            if (++line_ == position_.anchorLine) anchorLineStart_ = lineStart_;
            continue;
        }
        const std::size_t length = feed == std::string_view::npos ? piece.size() : feed;
        std::size_t taken = 0;
        for (; taken < length && !(head_.size() >= kHeadBytes && windowDone_); ++taken) {
            if (head_.size() < kHeadBytes) head_ += piece[taken];
            if (!windowDone_) TakeLineByte(piece[taken]);
        }
        offset_ += taken;
        if (taken < length) {
            done_ = true;  // all that is needed is here
        } else if (feed != std::string_view::npos) {
            ended_ = true;
            headWhole_ = head_.size() == offset_ - lineStart_;
            done_ = true;
        }
        piece.remove_prefix(taken);
    }
    return !done_;
}

void SourceLine::StartLine() {
    reached_ = true;
    if (line_ == 1 && bom_) skip_ = 3;
    // Where the parser stopped, as a byte of this line: its offset moved by
    // the shift that the anchor shows.
    if (position_.offset && anchorLineStart_ && position_.anchorLine <= line_) {
        const long long anchor = static_cast<long long>(*anchorLineStart_) +
                                 (position_.anchorLine == 1 && bom_ ? 3 : 0) + std::max(0, position_.anchorColumn - 1);
        const long long at = static_cast<long long>(*position_.offset) + anchor -
                             static_cast<long long>(position_.anchorOffset);
        const long long content = static_cast<long long>(lineStart_ + skip_);
        if (at >= content) targetByte_ = static_cast<std::size_t>(at - content);
    }
    // Else libxml2's own count.
    if (!targetByte_ && position_.column > 0) targetChar_ = position_.column - 1;
    // Without either, nothing is looked for but the line's beginning.
    windowDone_ = !targetByte_ && !targetChar_;
}

void SourceLine::TakeLineByte(char byte) {
    if (skip_ > 0) {
        --skip_;
        return;
    }
    if (StartsCharacter(byte)) {
        if (column_ == 0 && (targetByte_ ? byte_ >= *targetByte_ : chars_ == *targetChar_)) column_ = chars_ + 1;
        if (column_ > 0) {
            if (charsAfter_ == kContext) {
                windowDone_ = true;
                return;
            }
            ++charsAfter_;
        } else if (windowChars_ >= 2 * kContext) {
            // Before the column: the last kContext characters are enough.
            const int drop = windowChars_ - kContext;
            std::size_t cut = 0;
            for (int seen = 0; cut < window_.size(); ++cut)
                if (StartsCharacter(window_[cut]) && seen++ == drop) break;
            window_.erase(0, cut);
            windowFirst_ += drop;
            windowChars_ -= drop;
        }
        ++chars_;
        ++windowChars_;
    }
    window_ += byte;
    ++byte_;
}

ErrorLine SourceLine::Result() const {
    ErrorLine result;
    if (position_.line < 1 || !reached_) return result;

    std::string_view head(head_);
    if (headWhole_ && !head.empty() && head.back() == '\r') head.remove_suffix(1);
    WideString start = Utf8ToWide(head);
    if (!start.empty() && start.front() == u'\uFEFF') start.erase(0, 1);
    WideString quote = start.substr(0, CharactersEnd(start, 40));
    for (char16_t& c : quote)
        if (c == u'\r') c = u' ';  // keeps the message's three lines
    result.quote = WideToAnsi(quote);

    // Not found in the line, the place may still be its end (its line feed,
    // or the end of the text). Where it is not in the line at all, the
    // column is not known and the text is the line's beginning; the
    // caller may try again with libxml2's own column.
    const bool atEnd = !windowDone_ && (targetByte_ ? byte_ == *targetByte_ : targetChar_ && chars_ == *targetChar_);
    if (column_ == 0 && !atEnd) {
        result.offsetMissed = targetByte_.has_value();
        start.resize(CharactersEnd(start, 2 * kContext));
        result.text = std::move(start);
        return result;
    }
    // The carriage return of a CR LF belongs to the line break, not the line.
    const bool crLf = ended_ && !window_.empty() && window_.back() == '\r';
    result.column = column_ > 0 ? column_ : crLf ? chars_ : chars_ + 1;

    std::string_view window(window_);
    if (ended_ && !windowDone_ && !window.empty() && window.back() == '\r') window.remove_suffix(1);
    result.text = Utf8ToWide(window);
    result.textColumn = windowFirst_ + 1;
    // At most kContext characters before the column and kContext from it,
    // counted as the text decodes: there a byte that is not UTF-8 is a
    // character of its own.
    const int before = result.column - result.textColumn;
    if (before > kContext) {
        result.text.erase(0, CharactersEnd(result.text, before - kContext));
        result.textColumn += before - kContext;
    }
    result.text.resize(CharactersEnd(result.text, result.column - result.textColumn + kContext));
    return result;
}

ErrorLine SourceLineOf(std::string_view utf8, const ErrorPosition& position) {
    SourceLine source(position);
    source.Take(utf8);
    return source.Result();
}

}  // namespace xmldom
