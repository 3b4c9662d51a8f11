/*
 * Turns the text of a form description into a tree of TStreamObject by recursive descent.
 * ParseRoot reads one object; ParseObjectBody collects its properties and calls itself for nested
 * objects, and ParseValue picks a reader by the first character. They share one position and one
 * line count. The value readers expect to start on their first character, so their callers skip
 * white space before them. The first mistake raises EParserError with the source name and line,
 * and no partial tree is returned.
 */
#include "DescriptionParser.h"

#include <limits>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

namespace {

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
// Gives -1 also for the null character that Peek returns at the end, so digit loops stop there
// without a test of their own.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

class Parser {
public:
    Parser(std::string_view text, const AnsiString& source) : s_(text), source_(source) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    TStreamObject ParseRoot() {
        SkipSpace();
        ExpectKeyword("object");
        TStreamObject root = ParseObjectBody();
        SkipSpace();
        if (!AtEnd()) Error("end of text expected after the last 'end'");
        return root;
    }

private:
    // Only a view, as source_ is only a reference: the text and its name must outlive the parser.
    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    const AnsiString& source_;
    int depth_ = 0;

    // Marks one level of nesting while it lives.
    class Nested {
    public:
        explicit Nested(Parser& parser) : parser_(parser) {
            // Bounds the recursion, and with it the stack, that a deeply nested text can cause;
            // objects and lists share the count. When Error throws here the destructor does not
            // run, but the exception ends the parse anyway.
            if (++parser_.depth_ > MaxDescriptionNesting)
                parser_.Error(Format("nested more than %d levels deep", MaxDescriptionNesting));
        }
        ~Nested() { --parser_.depth_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& parser_;
    };

    [[noreturn]] void Error(const AnsiString& what) const {
        throw EParserError(Format("%s(%d): ", source_.c_str(), line_) + what);
    }
    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    void SkipSpace() {
        while (!AtEnd()) {
            const char c = s_[pos_];
            if (c == '\n') {
                // Line ends are counted here alone, so a step that passes one by other means would
                // put the lines in later messages wrong. A carriage return is skipped uncounted,
                // which makes a CR LF pair one line.
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    AnsiString Word(bool dotted) {
        if (!IsIdentStart(Peek())) Error("identifier expected");
        const std::size_t start = pos_;
        // A dot belongs to the word only when a name follows it: Font.Size is one word, while
        // Font.1 stops after Font.
        while (!AtEnd() && (IsIdentChar(s_[pos_]) || (dotted && s_[pos_] == '.' && pos_ + 1 < s_.size() &&
                                                      IsIdentStart(s_[pos_ + 1]))))
            ++pos_;
        return AnsiString(s_.substr(start, pos_ - start));
    }

    // The next word, without consuming it; empty when no word follows.
    std::string_view PeekWord() const {
        std::size_t end = pos_;
        while (end < s_.size() && IsIdentChar(s_[end])) ++end;
        return IsIdentStart(Peek()) ? s_.substr(pos_, end - pos_) : std::string_view();
    }

    void ExpectKeyword(std::string_view keyword) {
        if (!SameName(PeekWord(), keyword)) Error("'" + AnsiString(keyword) + "' expected");
        pos_ += keyword.size();
    }

    void Expect(char c) {
        if (Peek() != c) Error(Format("'%c' expected", c));
        ++pos_;
    }

    TStreamObject ParseObjectBody() {
        const Nested level(*this);
        TStreamObject object;
        SkipSpace();
        object.line = line_;
        object.name = Word(false);
        SkipSpace();
        Expect(':');
        SkipSpace();
        object.className = Word(false);
        for (;;) {
            SkipSpace();
            if (AtEnd()) Error("'end' of " + object.name + " expected");
            // Both keywords are tested before a property is read, so neither end nor object can
            // name a property.
            const std::string_view word = PeekWord();
            if (SameName(word, "end")) {
                pos_ += word.size();
                return object;
            }
            if (SameName(word, "object")) {
                pos_ += word.size();
                // Children and properties go to separate lists, so their order relative to each
                // other is not kept.
                object.children.push_back(ParseObjectBody());
                continue;
            }
            TStreamProperty property;
            property.line = line_;
            property.name = Word(true);
            SkipSpace();
            Expect('=');
            SkipSpace();
            property.value = ParseValue();
            object.properties.push_back(std::move(property));
        }
    }

    TStreamValue ParseValue() {
        const char c = Peek();
        if (c == '\'' || c == '#') return ParseString();
        if (c == '-' || c == '$' || IsDigit(c)) return ParseNumber();
        if (c == '[') return ParseSet();
        if (c == '(') return ParseList();
        if (c == '{') return ParseBinary();
        if (c == '<') Error("collections are not supported");
        if (IsIdentStart(c)) {
            TStreamValue value;
            value.kind = TStreamValue::Kind::Identifier;
            value.identifier = Word(true);
            return value;
        }
        Error("value expected");
    }

    // Joins quoted runs and character codes into one text: 'a''b'#67 gives a'bC, as a doubled
    // quote stands for one quote and 67 is the code of C.
    TStreamValue ParseString() {
        TStreamValue value;
        value.kind = TStreamValue::Kind::String;
        for (;;) {
            if (Peek() == '\'') {
                ++pos_;
                // Bytes are gathered up to the closing quote and converted together, because one
                // UTF-8 character may take several.
                std::string bytes;
                for (;;) {
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r') Error("unterminated text");
                    const char ch = s_[pos_++];
                    if (ch == '\'') {
                        if (Peek() != '\'') break;
                        ++pos_;
                    }
                    bytes.push_back(ch);
                }
                value.string += Utf8ToWide(bytes);
            } else if (Peek() == '#') {
                ++pos_;
                const uint64_t code = ParseUnsigned(0x10FFFF, "character code");
                AppendUtf16(value.string, static_cast<char32_t>(code));
            } else {
                break;
            }
            if (Peek() == '\'' || Peek() == '#') continue;
            // A '+' joins the next part, on this line or the next one.
            const std::size_t save = pos_;
            const int saveLine = line_;
            SkipSpace();
            if (Peek() == '+') {
                ++pos_;
                SkipSpace();
                if (Peek() != '\'' && Peek() != '#') Error("text expected after '+'");
                continue;
            }
            // The line goes back with the position, or the next SkipSpace would count the line
            // ends passed in the search twice. With no '+' between them, 'a' 'b' in a list stay
            // two values.
            pos_ = save;
            line_ = saveLine;
            break;
        }
        return value;
    }

    // Decimal digits, or $ and hex digits; at most max.
    uint64_t ParseUnsigned(uint64_t max, const char* what) {
        uint64_t v = 0;
        bool any = false;
        if (Peek() == '$') {
            ++pos_;
            for (int d; (d = HexDigit(Peek())) >= 0; ++pos_) {
                // Checked before multiplying, so v cannot overflow. For max 0x10FFFF and v 0x10FFF
                // the digit F still fits, as (0x10FFFF - 15) / 16 is 0x10FFF; with v 0x11000 no
                // digit does. max must be at least 15, or the subtraction wraps.
                if (v > (max - static_cast<uint64_t>(d)) / 16) Error(AnsiString(what) + " too large");
                v = v * 16 + static_cast<uint64_t>(d);
                any = true;
            }
        } else {
            for (; IsDigit(Peek()); ++pos_) {
                const auto d = static_cast<uint64_t>(Peek() - '0');
                if (v > (max - d) / 10) Error(AnsiString(what) + " too large");
                v = v * 10 + d;
                any = true;
            }
        }
        if (!any) Error(AnsiString(what) + " expected");
        return v;
    }

    TStreamValue ParseNumber() {
        // No kind is set in this method: a number keeps the kind that TStreamValue starts with, so
        // that default must not change without a change here.
        TStreamValue value;
        const bool negative = Peek() == '-';
        if (negative) ++pos_;
        if (Peek() == '$') {
            // Hex is a 32-bit pattern: $FFFFFFFF is -1.
            const uint64_t v = ParseUnsigned(0xFFFFFFFFu, "integer");
            const auto bits = static_cast<int32_t>(static_cast<uint32_t>(v));
            // Widened before the sign is changed, so -$80000000 gives 2147483648 instead of
            // overflowing 32 bits.
            value.integer = negative ? -static_cast<int64_t>(bits) : bits;
            return value;
        }
        // This limit keeps the negation below from overflowing; the lowest 64-bit integer, one
        // further down, is refused as too large.
        const uint64_t v = ParseUnsigned(static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), "integer");
        // No property here takes a fraction.
        if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') Error("fractions and exponents are not supported");
        value.integer = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
        return value;
    }

    TStreamValue ParseSet() {
        TStreamValue value;
        value.kind = TStreamValue::Kind::Set;
        ++pos_;
        SkipSpace();
        if (Peek() == ']') {
            ++pos_;
            return value;
        }
        for (;;) {
            SkipSpace();
            // A name must follow each comma, so [a,] is an error although [] is accepted.
            value.set.push_back(Word(false));
            SkipSpace();
            if (Peek() == ']') {
                ++pos_;
                return value;
            }
            Expect(',');
        }
    }

    TStreamValue ParseList() {
        const Nested level(*this);
        TStreamValue value;
        value.kind = TStreamValue::Kind::List;
        ++pos_;
        for (;;) {
            SkipSpace();
            if (AtEnd()) Error("')' expected");
            if (Peek() == ')') {
                ++pos_;
                return value;
            }
            // Values are separated by white space, not commas; a comma here raises 'value
            // expected'.
            value.list.push_back(ParseValue());
        }
    }

    TStreamValue ParseBinary() {
        TStreamValue value;
        value.kind = TStreamValue::Kind::Binary;
        ++pos_;
        // The first digit of a pair, or -1 between pairs. It survives white space, so a byte may
        // be split over two lines: 4 and then F give 4 * 16 + 15 = 79.
        int high = -1;
        for (;;) {
            SkipSpace();
            if (AtEnd()) Error("'}' expected");
            if (Peek() == '}') break;
            const int d = HexDigit(Peek());
            if (d < 0) Error("hex digit expected");
            ++pos_;
            if (high < 0) {
                high = d;
            } else {
                value.binary.push_back(static_cast<uint8_t>(high * 16 + d));
                high = -1;
            }
        }
        if (high >= 0) Error("odd number of hex digits");
        ++pos_;
        return value;
    }
};

}  // namespace

bool SameName(std::string_view a, std::string_view b) { return SameTextAscii(a, b); }

TStreamObject ParseFormDescription(std::string_view text, const AnsiString& sourceName) {
    return Parser(text, sourceName).ParseRoot();
}
