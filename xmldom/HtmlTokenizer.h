// The HTML tokenizer as far as the page for an HTML parser needs it: through
// the raw text of a script, a style or another element whose text an HTML
// parser reads as raw text (xmp, iframe, noembed, noframes, noscript). Only
// xmldom/ includes this header.
//
// What it promises: fed the text that is written between the start tag of
// such an element and its end tag, in pieces of any size, it follows the
// states in which an HTML parser's tokenizer reads that text (a script's
// text with its "<!--" escapes, the others' as plain raw text), and tells
// whether the end tag written behind the text ends the element there:
// - Feed raises EXMLDocError at the first end tag in the text that the
//   parser takes for the element's own, "</script" (or "</style", "</xmp",
//   ...) in any case followed by a space, tab, line feed, form feed,
//   carriage return, "/" or ">", where the parser would end the element
//   early;
// - Finish raises EXMLDocError when a script's text leaves the tokenizer
//   inside a "<!--" and a "<script" that it opened and did not close,
//   where the end tag would only close that inner "<script".
// Feeding a text in pieces comes to the same as feeding it whole. Only the
// ASCII bytes of the text matter, so it may be UTF-8 or any code page that
// keeps ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xmldom {

class RawTextTokenizer {
public:
    enum class Element : std::uint8_t { Script, Style, Xmp, Iframe, Noembed, Noframes, Noscript };
    // The element's name, in lower case.
    static std::string_view NameOf(Element element);

    // Begins the text of a new element.
    void Start(Element element);
    // The next piece of the text.
    void Feed(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            if (Step(text[i])) ++i;
        }
    }
    // After the last of the text, before the end tag.
    void Finish() const;
    // Whether the element's reader takes a carriage return in the text for
    // the line feed that the parser makes of it: a script's and a style's
    // do; the others' text is shown or kept as it is.
    bool LineBreaksAlike() const { return element_ == Element::Script || element_ == Element::Style; }

private:
    enum class State : std::uint8_t {
        Data,
        Lt,
        EndTagOpen,
        EndTagName,
        EscapeStart,
        EscapeStartDash,
        Escaped,
        EscapedDash,
        EscapedDashDash,
        EscapedLt,
        EscapedEndTagOpen,
        EscapedEndTagName,
        DoubleEscapeStart,
        DoubleEscaped,
        DoubleEscapedDash,
        DoubleEscapedDashDash,
        DoubleEscapedLt,
        DoubleEscapeEnd,
    };

    std::string_view Name() const { return NameOf(element_); }
    void Letter(char c);
    bool NameRead() const { return matched_ == static_cast<int>(Name().size()); }
    [[noreturn]] void EndsEarly() const;
    void Escaped(char c, State plain, State dash, State dashDash, State lt);
    bool Step(char c);

    Element element_ = Element::Script;
    bool script_ = true;
    State state_ = State::Data;
    int matched_ = 0;  // letters of the element's name read so far; -1: another name
};

}  // namespace xmldom
