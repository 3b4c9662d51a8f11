/*
 * Follows the raw text of an element character by character, as an HTML parser would, and throws
 * EXMLDocError where the parser would end the element too early or not at its end tag. Start picks
 * the element and resets the state before its text is written; Step then moves state_ along, with
 * matched_ counting the letters of a tag name. Both are members, so a tag split over two pieces of
 * text is still followed. Finish must come after the last text and before the writer's own end
 * tag, which is never fed in.
 */
#include "xmldom/HtmlTokenizer.h"

#include <cstddef>

#include "rtl/SysUtils.h"
#include "xmldom/XMLIntf.h"

namespace xmldom {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What ends a tag name; the parser sees CR as LF.
bool EndsName(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>'; }

}  // namespace

std::string_view RawTextTokenizer::NameOf(Element element) {
    // Indexed by the value of Element, so the order must be the enum's. The names are in lower
    // case because Letter lowers only the character from the text.
    static constexpr std::string_view names[] = {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript"};
    return names[static_cast<std::size_t>(element)];
}

void RawTextTokenizer::Start(Element element) {
    element_ = element;
    // Only a script has the escaped states: in the other elements "<!" falls back to Data, and an
    // end tag within "<!--" still counts.
    script_ = element == Element::Script;
    // matched_ needs no reset here, since each path that leads to Letter sets it to 0 first.
    state_ = State::Data;
}

void RawTextTokenizer::Finish() const {
    // After a single "<!--" the end tag still ends the script, so only the double escaped states
    // fail. DoubleEscapeEnd is among them because a name cut off there has closed nothing yet.
    switch (state_) {
        case State::DoubleEscaped:
        case State::DoubleEscapedDash:
        case State::DoubleEscapedDashDash:
        case State::DoubleEscapedLt:
        case State::DoubleEscapeEnd:
            throw EXMLDocError(
                "The page cannot be written: the text of a script element opens \"<!--\" and \"<script\" "
                "without closing them, so an HTML parser would not end the script at its end tag");
        default:
            return;
    }
}

// Takes c into the name being read: whether the name read so far is
// still the element's own name, or the first letters of it.
void RawTextTokenizer::Letter(char c) {
    const std::string_view name = Name();
    // After "scr" matched_ is 3; an "x" then makes it -1, where it stays for the rest of the name.
    // A letter beyond the full name does the same, so "scripts" is not taken for "script".
    if (matched_ >= 0 && static_cast<std::size_t>(matched_) < name.size() && LowerAscii(c) == name[matched_])
        ++matched_;
    else
        matched_ = -1;
}

void RawTextTokenizer::EndsEarly() const {
    const std::string name(Name());
    throw EXMLDocError(Format("The page cannot be written: the text of a %s element holds \"</%s\", where an "
                              "HTML parser would end the element",
                              name.c_str(), name.c_str()));
}

// A character of text that "<!--" opened, once or twice (plain), after
// one dash or two, where "-->" ends it.
void RawTextTokenizer::Escaped(char c, State plain, State dash, State dashDash, State lt) {
    // A third dash and those after it stay in dashDash, so "--->" ends the escape as "-->" does.
    if (c == '-')
        state_ = state_ == plain ? dash : dashDash;
    else if (c == '<')
        state_ = lt;
    else if (c == '>' && state_ == dashDash)
        state_ = State::Data;
    else
        state_ = plain;
}

// One character; false when it is to be read again in the new state.
bool RawTextTokenizer::Step(char c) {
    switch (state_) {
        case State::Data:
            if (c == '<') state_ = State::Lt;
            return true;
        case State::Lt:
            if (c == '/') {
                state_ = State::EndTagOpen;
                return true;
            }
            if (c == '!' && script_) {
                state_ = State::EscapeStart;
                return true;
            }
            state_ = State::Data;
            // The character may itself begin a tag: in "<</script>" the second "<" must be read
            // again from Data, or the end tag would be missed.
            return false;
        case State::EndTagOpen:
        case State::EscapedEndTagOpen:
            matched_ = 0;
            if (IsAlpha(c)) {
                state_ = state_ == State::EndTagOpen ? State::EndTagName : State::EscapedEndTagName;
                return false;
            }
            state_ = state_ == State::EndTagOpen ? State::Data : State::Escaped;
            return false;
        case State::EndTagName:
        case State::EscapedEndTagName:
            if (IsAlpha(c)) {
                Letter(c);
                return true;
            }
            // The name alone does not end the element: "</script" followed by a space, "/" or ">"
            // throws, while "</script-" goes on as text.
            if (EndsName(c) && NameRead()) EndsEarly();
            state_ = state_ == State::EndTagName ? State::Data : State::Escaped;
            return false;
        case State::EscapeStart:
            if (c == '-') {
                state_ = State::EscapeStartDash;
                return true;
            }
            state_ = State::Data;
            return false;
        case State::EscapeStartDash:
            if (c == '-') {
                // The dashes of "<!--" count towards the closing "-->" too, so "<!-->" is back in
                // Data at its ">".
                state_ = State::EscapedDashDash;
                return true;
            }
            state_ = State::Data;
            return false;
        case State::Escaped:
        case State::EscapedDash:
        case State::EscapedDashDash:
            Escaped(c, State::Escaped, State::EscapedDash, State::EscapedDashDash, State::EscapedLt);
            return true;
        case State::EscapedLt:
            if (c == '/') {
                state_ = State::EscapedEndTagOpen;
                return true;
            }
            if (IsAlpha(c)) {
                matched_ = 0;
                state_ = State::DoubleEscapeStart;
                // Read again so that Letter also gets the first letter of the name.
                return false;
            }
            state_ = State::Escaped;
            return false;
        case State::DoubleEscapeStart:
        case State::DoubleEscapeEnd:
            if (IsAlpha(c)) {
                Letter(c);
                return true;
            }
            if (EndsName(c)) {
                const bool read = NameRead();
                // In "<!--<script></script>-->" the inner start tag leads to DoubleEscaped, its
                // end tag back to Escaped without an error, and "-->" to Data.
                if (state_ == State::DoubleEscapeStart)
                    state_ = read ? State::DoubleEscaped : State::Escaped;
                else
                    state_ = read ? State::Escaped : State::DoubleEscaped;
                return true;
            }
            state_ = state_ == State::DoubleEscapeStart ? State::Escaped : State::DoubleEscaped;
            // The character can matter in the new state: in "<!--<script-->" the first dash must
            // count for the "-->" that ends the escape.
            return false;
        case State::DoubleEscaped:
        case State::DoubleEscapedDash:
        case State::DoubleEscapedDashDash:
            Escaped(c, State::DoubleEscaped, State::DoubleEscapedDash, State::DoubleEscapedDashDash,
                    State::DoubleEscapedLt);
            return true;
        case State::DoubleEscapedLt:
            if (c == '/') {
                matched_ = 0;
                state_ = State::DoubleEscapeEnd;
                return true;
            }
            state_ = State::DoubleEscaped;
            return false;
    }
    return true;
}

}  // namespace xmldom
