// HTML's kinds of elements as an HTML parser tells them apart where the page
// for the HTML view is written (xmldom/HtmlPage.h): how the parser reads an
// element's children, which elements it treats in a way of their own, and
// where it takes <x/> for a complete element. Only xmldom/ includes this
// header.
#pragma once

#include <cstdint>
#include <string_view>

#include <libxml/tree.h>

#include "xmldom/HtmlTokenizer.h"

namespace xmldom {

// How an HTML parser reads the children of an element.
enum class Mode : std::uint8_t {
    Html,       // as HTML
    Svg,        // as SVG: foreign content, where <x/> is complete
    Math,       // as MathML: foreign content too
    Raw,        // as raw text (script, style, xmp, ...): markup and references are text there
    Rcdata,     // as the text of a title or a textarea: markup is text there
    Plaintext,  // as the text of a plaintext element: all the rest of the page
};

// Whether the parser reads nothing but text there.
inline bool IsTextOnly(Mode mode) { return mode >= Mode::Raw; }

// Names compared as an HTML parser compares them, ASCII case aside.
bool NameIs(const xmlChar* name, std::string_view other);

const char* const kXlinkNamespace = "http://www.w3.org/1999/xlink";

// The prefix written for an element or attribute in ns: its own, but none
// for SVG and MathML.
const xmlChar* WrittenPrefix(xmlNsPtr ns);

// The name an HTML parser sees for an element, lower case aside: a name
// written with a prefix is never one of the names it treats in a special
// way.
const xmlChar* HtmlName(xmlNodePtr element);

// The HTML elements whose names the page treats in a way of their own. The
// raw-text ones come first, in the order of RawTextTokenizer::Element.
enum class Named : std::uint8_t {
    Script,
    Style,
    Xmp,
    Iframe,
    Noembed,
    Noframes,
    Noscript,  // raw text too, since the view runs scripts
    Title,
    Textarea,
    Plaintext,
    Pre,
    Listing,
    Svg,
    Math,
    Other,
};
static_assert(static_cast<int>(Named::Noscript) == static_cast<int>(RawTextTokenizer::Element::Noscript));

// Which of them the parser takes element for, where it reads HTML.
Named NamedAs(xmlNodePtr element);

// Whether the parser honours <element/> there: for HTML's void elements, and
// for every element of SVG and MathML, the svg and math elements included.
// Where the parser reads markup as text (in a script or a title), an element
// cannot be written as the tree means it in any form; it keeps the short
// one.
bool ShortFormHolds(xmlNodePtr element, Mode mode, Named named);

// How the parser reads the children of element, met where it reads mode
// (named: what it takes the element for there).
Mode ChildMode(xmlNodePtr element, Mode mode, Named named);

}  // namespace xmldom
