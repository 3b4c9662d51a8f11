/*
 * Runs a small state machine over raw XML input and stops at the first start tag whose count of
 * '=' outside quotes passes the bound. Take holds back bytes until the first four settle the width
 * and byte order, then hands everything to Feed. Feed skips through one-byte input in runs and
 * assembles wider input into code units; what needs a decision goes through Unit, which joins
 * surrogates and counts lines, to Char, which moves the state. State, counters and name persist
 * between calls, so pieces must arrive in order but may be cut anywhere.
 */
#include "xmldom/AttributeBound.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "rtl/CodePage.h"

namespace xmldom {

namespace {

bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Every character from 0x80 up passes, which is wider than XML's own rule; it only has to tell a
// start tag from "</", "<!" and "<?".
bool IsNameStart(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// Bounds what is stored of a name, however long the name is. With one-byte units it counts bytes,
// with wider ones joined characters.
constexpr std::size_t MaxNameChars = 100;

// The characters that change the state within a start tag, and those that
// end its name.
constexpr auto TagMarks = [] {
    // Indexed by unsigned char, so bytes from 0x80 up stay within the 256 entries. Feed skips
    // whatever is not marked, so each character on which Char acts in InTag must be here.
    std::array<bool, 256> marks{};
    for (const unsigned char c : {'=', '"', '\'', '>'}) marks[c] = true;
    return marks;
}();
constexpr auto NameEnds = [] {
    // These are the characters at which Char leaves the Name state; one lacking here would be
    // swallowed into the name by Feed's run.
    std::array<bool, 256> ends{};
    for (const unsigned char c : {' ', '\t', '\r', '\n', '>', '/'}) ends[c] = true;
    return ends;
}();

}  // namespace

// Names the tag at fault only once the bound is exceeded; before that, name_ and tagLine_ belong
// to the latest start tag read.
std::string AttributeBound::Reason() const {
    return "The element " + name_ + " on line " + std::to_string(tagLine_) + " has more than " +
           std::to_string(MaxAttributes) + " attributes, the most an element may have here";
}

bool AttributeBound::Take(std::string_view bytes) {
    // Nothing is read after the bound is passed, so name_ and tagLine_ keep describing the tag
    // that passed it.
    if (exceeded_) return false;
    if (width_ != 0) return Feed(bytes);
    // The first four bytes tell the width; until they are there, they wait.
    head_.append(bytes);
    // Input that ends before its fourth byte is never scanned; it is too short to hold a tag
    // beyond the bound.
    if (head_.size() < 4) return true;
    const std::string_view h = head_;
    // The patterns need their sv suffix: as plain C strings they would end at their first zero
    // byte.
    auto starts = [&](std::string_view with) { return h.substr(0, with.size()) == with; };
    using namespace std::string_view_literals;
    // Marks first, then the first character, '<', in each width (an
    // XML declaration or not).
    if (starts("\xFF\xFE\0\0"sv) || starts("<\0\0\0"sv)) {
        // The four-byte patterns must be tried before the two-byte ones: FF FE 00 00 also begins
        // with UTF-16's mark FF FE, and '<' with three zeros also begins like '<' in UTF-16.
        width_ = 4;
    } else if (starts("\0\0\xFE\xFF"sv) || starts("\0\0\0<"sv)) {
        width_ = 4;
        bigEndian_ = true;
    } else if (starts("\xFF\xFE"sv) || (h[0] == '<' && h[1] == '\0')) {
        width_ = 2;
    } else if (starts("\xFE\xFF"sv) || (h[0] == '\0' && h[1] == '<')) {
        width_ = 2;
        bigEndian_ = true;
    } else {
        width_ = 1;
    }
    // The held bytes move to a local, since Feed takes a view and head_ is emptied first. A
    // byte-order mark among them is harmless: in Text only '<' matters.
    const std::string held = std::move(head_);
    head_.clear();
    return Feed(held);
}

// Returns false once the bound is exceeded. The state survives the end of a piece, so a name,
// value or comment may go on in the next call.
bool AttributeBound::Feed(std::string_view bytes) {
    if (width_ == 1) {
        // Bytes: text, names, values and the room between attributes are
        // passed over a run at a time, and the marks between them taken
        // here; the rest of the markup goes one character at a time.
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while (at < end && !exceeded_) {
            const char* stop = at;
            switch (state_) {
                case State::Text:
                    if (const void* open = std::memchr(at, '<', static_cast<std::size_t>(end - at)))
                        stop = static_cast<const char*>(open);
                    else
                        stop = end;
                    // A skipped run never reaches Unit, so its line breaks are counted here; a
                    // character passed to Unit is counted there, and none twice.
                    line_ += static_cast<int>(std::count(at, stop, '\n'));
                    if (stop == end) return true;
                    at = stop + 1;
                    state_ = State::Open;
                    continue;
                case State::Open:
                    // The byte is not consumed: the Name state takes it as the name's first. No
                    // line break can stand between '<' and it, so line_ is also the line of the
                    // '<'.
                    if (IsNameStart(static_cast<unsigned char>(*at))) {
                        state_ = State::Name;
                        count_ = 0;
                        tagLine_ = line_;
                        name_.clear();
                        nameChars_ = 0;
                        continue;
                    }
                    if (*at == '/') {
                        state_ = State::EndTag;
                        ++at;
                        continue;
                    }
                    break;
                case State::Name: {
                    while (stop < end && !NameEnds[static_cast<unsigned char>(*stop)]) ++stop;
                    // nameChars_ never exceeds MaxNameChars, so the subtraction cannot wrap;
                    // beyond the limit the name is still skipped, but nothing is appended.
                    const std::size_t take = std::min(static_cast<std::size_t>(stop - at), MaxNameChars - nameChars_);
                    name_.append(at, take);
                    nameChars_ += take;
                    at = stop;
                    if (at == end) return true;
                    break;
                }
                case State::InTag:
                    while (stop < end && !TagMarks[static_cast<unsigned char>(*stop)]) ++stop;
                    line_ += static_cast<int>(std::count(at, stop, '\n'));
                    at = stop;
                    if (at == end) return true;
                    break;
                case State::InValue:
                    // Within a value only the quote that opened it counts, so '=', '>' and the
                    // other quote are passed over: a="b='c'>" counts one attribute.
                    if (const void* close = std::memchr(at, static_cast<int>(quote_), static_cast<std::size_t>(end - at)))
                        stop = static_cast<const char*>(close);
                    else
                        stop = end;
                    line_ += static_cast<int>(std::count(at, stop, '\n'));
                    if (stop == end) return true;
                    at = stop + 1;
                    state_ = State::InTag;
                    continue;
                case State::EndTag:
                    if (const void* close = std::memchr(at, '>', static_cast<std::size_t>(end - at)))
                        stop = static_cast<const char*>(close);
                    else
                        stop = end;
                    line_ += static_cast<int>(std::count(at, stop, '\n'));
                    if (stop == end) return true;
                    at = stop + 1;
                    state_ = State::Text;
                    continue;
                default:
                    break;
            }
            Unit(static_cast<unsigned char>(*at++));
        }
        return !exceeded_;
    }
    std::size_t at = 0;
    // A unit cut by the previous piece is completed first. With UTF-32 and three bytes held, need
    // is 1 and the whole units start at offset 1; a piece too short to complete it is just added.
    if (!partial_.empty()) {
        const std::size_t need = static_cast<std::size_t>(width_) - partial_.size();
        partial_.append(bytes.substr(0, need));
        at = std::min(need, bytes.size());
        if (partial_.size() < static_cast<std::size_t>(width_)) return true;
    }
    auto unitAt = [&](const char* p) {
        char32_t value = 0;
        for (int i = 0; i < width_; ++i) {
            // Takes the most significant byte first in either order: little-endian 3C 00 is read
            // as p[1], then p[0], giving 0x3C, '<'.
            const auto byte = static_cast<unsigned char>(p[bigEndian_ ? i : width_ - 1 - i]);
            value = (value << 8) | byte;
        }
        return value;
    };
    if (!partial_.empty()) {
        Unit(unitAt(partial_.data()));
        partial_.clear();
    }
    for (; at + static_cast<std::size_t>(width_) <= bytes.size() && !exceeded_; at += static_cast<std::size_t>(width_))
        Unit(unitAt(bytes.data() + at));
    // Less than one unit is left here, unless the bound stopped the loop, and then Take feeds
    // nothing more.
    if (at < bytes.size()) partial_.assign(bytes.substr(at));
    return !exceeded_;
}

// A code unit: UTF-16's surrogate pairs are joined into their character.
void AttributeBound::Unit(char32_t c) {
    if (width_ == 2) {
        if (c >= 0xD800 && c < 0xDC00) {
            highSurrogate_ = static_cast<char16_t>(c);
            return;
        }
        // For example D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half
        // followed by anything else is dropped.
        if (c >= 0xDC00 && c < 0xE000 && highSurrogate_) c = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00);
        highSurrogate_ = 0;
    }
    if (c == '\n') ++line_;
    Char(c);
}

void AttributeBound::Char(char32_t c) {
    switch (state_) {
        case State::Text:
            if (c == '<') state_ = State::Open;
            return;
        case State::Open:
            if (c == '!') {
                state_ = State::Bang;
            } else if (c == '?') {
                state_ = State::Pi;
                questionLast_ = false;
            } else if (c == '/') {
                state_ = State::EndTag;
            } else if (IsNameStart(c)) {
                state_ = State::Name;
                count_ = 0;
                tagLine_ = line_;
                name_.clear();
                nameChars_ = 0;
                Char(c);  // the name's first character
                return;
            } else {
                state_ = State::Text;
            }
            return;
        case State::Name:
            if (IsSpace(c)) {
                state_ = State::InTag;
            } else if (c == '>') {
                state_ = State::Text;
            } else if (c == '/') {
                state_ = State::InTag;
            } else if (nameChars_ < MaxNameChars) {
                ++nameChars_;
                if (width_ == 1) {
                    name_ += static_cast<char>(c);
                } else {
                    WideString one;
                    AppendUtf16(one, c);
                    name_ += WideToUtf8(one);
                }
            }
            return;
        case State::InTag:
            if (c == '"' || c == '\'') {
                quote_ = c;
                state_ = State::InValue;
            } else if (c == '=') {
                // With the bound at 10000, the 10000th '=' still passes and the 10001st sets
                // exceeded_; largest_ is raised first, so it then shows 10001.
                if (++count_ > largest_) largest_ = count_;
                if (count_ > MaxAttributes) {
                    exceeded_ = true;
                    // A name of an 8-bit encoding other than UTF-8 shows
                    // U+FFFD for what is not UTF-8.
                    if (!IsUtf8(name_)) name_ = WideToUtf8(Utf8ToWide(name_));
                }
            } else if (c == '>') {
                state_ = State::Text;
            }
            return;
        case State::InValue:
            if (c == quote_) state_ = State::InTag;
            return;
        case State::EndTag:
            if (c == '>') state_ = State::Text;
            return;
        case State::Pi:
            // Tested before questionLast_ is updated, so the '>' is judged by the character before
            // it. The opening '?' does not count: "<?>" stays open.
            if (c == '>' && questionLast_) state_ = State::Text;
            questionLast_ = c == '?';
            return;
        case State::Bang:
            if (c == '-') {
                state_ = State::BangDash;
            } else if (c == '[') {
                state_ = State::BangBracket;
                cdataAt_ = 0;
            } else {
                state_ = State::Decl;
                depth_ = 0;
                // The character is read again as part of the declaration, where it may already be
                // a quote or the closing '>'.
                Char(c);
                return;
            }
            return;
        case State::BangDash:
            state_ = c == '-' ? State::Comment : State::Text;
            dashes_ = 0;
            return;
        case State::Comment:
            // The two dashes of "<!--" were not counted, so "<!-->" does not close the comment; a
            // longer run such as "--->" does.
            if (c == '>' && dashes_ >= 2) state_ = State::Text;
            dashes_ = c == '-' ? dashes_ + 1 : 0;
            return;
        case State::BangBracket: {
            static constexpr char cdata[] = "CDATA[";
            if (c == static_cast<unsigned char>(cdata[cdataAt_])) {
                // Six matches complete "CDATA[", so the index never gets to the array's
                // terminating zero.
                if (++cdataAt_ == 6) {
                    state_ = State::CData;
                    dashes_ = 0;
                }
            } else {
                state_ = State::Text;
            }
            return;
        }
        case State::CData:
            // dashes_ counts ']' here, so "]]]>" closes the section as "]]>" does.
            if (c == '>' && dashes_ >= 2) state_ = State::Text;
            dashes_ = c == ']' ? dashes_ + 1 : 0;
            return;
        case State::Decl:
            if (c == '"' || c == '\'') {
                quote_ = c;
                state_ = State::DeclQuote;
            } else if (c == '[') {
                ++depth_;
            } else if (c == ']') {
                if (depth_ > 0) --depth_;
            } else if (c == '<' && depth_ > 0) {
                // depth_ is above 0 only inside the internal subset's brackets. There '>' ends
                // just an inner declaration, and the document type itself ends at the first
                // unquoted '>' after the matching ']'.
                state_ = State::DeclOpen;
            } else if (c == '>' && depth_ == 0) {
                state_ = State::Text;
            }
            return;
        case State::DeclQuote:
            // Quoted text is skipped whole, so an entity value holding tags, ']' or '>' neither
            // counts attributes nor ends the document type.
            if (c == quote_) state_ = State::Decl;
            return;
        case State::DeclOpen:
            // Within the internal subset: a comment or a processing
            // instruction, whose text may hold quotes, or a declaration.
            if (c == '!') {
                state_ = State::DeclBang;
            } else if (c == '?') {
                state_ = State::DeclPi;
                questionLast_ = false;
            } else {
                state_ = State::Decl;
                Char(c);
                return;
            }
            return;
        case State::DeclBang:
            if (c == '-') {
                state_ = State::DeclBangDash;
            } else {
                state_ = State::Decl;
                Char(c);
                return;
            }
            return;
        case State::DeclBangDash:
            state_ = c == '-' ? State::DeclComment : State::Decl;
            dashes_ = 0;
            return;
        case State::DeclComment:
            // Returns to Decl, not Text, with depth_ untouched. Comments need their own state here
            // because an apostrophe in one, as in "don't", would otherwise open a quoted value and
            // hide the end of the subset.
            if (c == '>' && dashes_ >= 2) state_ = State::Decl;
            dashes_ = c == '-' ? dashes_ + 1 : 0;
            return;
        case State::DeclPi:
            if (c == '>' && questionLast_) state_ = State::Decl;
            questionLast_ = c == '?';
            return;
    }
}

}  // namespace xmldom
