/*
 * Answers how an HTML parser will take an element of an XML tree: under which name, whether its
 * short form ends it, and in which mode its content is read. Everything rests on the name as
 * written, which is missing when a prefix stays in front of it. NamedAs sorts that name into a
 * kind, and the kind together with the element's own mode gives the answers of ShortFormHolds and
 * ChildMode. The mode ChildMode returns is the one that applies to the children.
 */
#include "xmldom/HtmlElements.h"

#include <initializer_list>

#include "rtl/SysUtils.h"
#include "xmldom/XmlText.h"

namespace xmldom {

namespace {

const char* const kSvgNamespace = "http://www.w3.org/2000/svg";
const char* const kMathNamespace = "http://www.w3.org/1998/Math/MathML";

// SVG and MathML, whose elements an HTML parser knows by their names alone.
bool IsForeignNamespace(xmlNsPtr ns) {
    // Reads ns without a test, so the caller has to rule out null first, as WrittenPrefix does.
    return xmlStrEqual(ns->href, AsXmlChars(kSvgNamespace)) || xmlStrEqual(ns->href, AsXmlChars(kMathNamespace));
}

// HTML's void elements, which an HTML parser reads as complete without an
// end tag; it reads their names in any case.
bool IsVoidElement(const xmlChar* name) {
    static const char* const voids[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                        "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : voids)
        if (NameIs(name, v)) return true;
    return false;
}

// Whether element has the attribute name, in no namespace, with one of the
// values, ASCII case aside.
bool AttributeIs(xmlNodePtr element, const char* name, std::initializer_list<std::string_view> values) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (attr->ns || !xmlStrEqual(attr->name, AsXmlChars(name))) continue;
        // Only a value held in a single node is compared; an empty one, or one split over several
        // nodes, matches nothing.
        const xmlChar* value = attr->children && !attr->children->next ? attr->children->content : nullptr;
        for (std::string_view v : values)
            if (value && NameIs(value, v)) return true;
    }
    return false;
}

}  // namespace

bool NameIs(const xmlChar* name, std::string_view other) { return SameTextAscii(ViewOf(name), other); }

// Null means that the name is written bare: without a namespace, in a default namespace, or in SVG
// and MathML, where svg:rect has to become rect to be recognised.
const xmlChar* WrittenPrefix(xmlNsPtr ns) {
    if (!ns || !ns->prefix) return nullptr;
    return IsForeignNamespace(ns) ? nullptr : ns->prefix;
}

// Null for an element that keeps its prefix: x:script is no script to an HTML parser. Callers must
// test for it before comparing.
const xmlChar* HtmlName(xmlNodePtr element) { return WrittenPrefix(element->ns) ? nullptr : element->name; }

Named NamedAs(xmlNodePtr element) {
    static constexpr struct {
        std::string_view name;
        Named named;
    } names[] = {{"script", Named::Script},     {"style", Named::Style},         {"xmp", Named::Xmp},
                 {"iframe", Named::Iframe},     {"noembed", Named::Noembed},     {"noframes", Named::Noframes},
                 {"noscript", Named::Noscript}, {"title", Named::Title},         {"textarea", Named::Textarea},
                 {"plaintext", Named::Plaintext}, {"pre", Named::Pre},           {"listing", Named::Listing},
                 {"svg", Named::Svg},           {"math", Named::Math}};
    const xmlChar* name = HtmlName(element);
    if (!name) return Named::Other;
    const std::string_view view = ViewOf(name);
    for (const auto& n : names)
        if (n.name.size() == view.size() && SameTextAscii(view, n.name)) return n.named;
    return Named::Other;
}

bool ShortFormHolds(xmlNodePtr element, Mode mode, Named named) {
    // Outside Html mode the short form is accepted for every element. Within it <br/> and <svg/>
    // hold, while <div/> would be read as a start tag alone and swallow what follows.
    if (mode != Mode::Html) return true;
    const xmlChar* name = HtmlName(element);
    return name && (named == Named::Svg || named == Named::Math || IsVoidElement(name));
}

Mode ChildMode(xmlNodePtr element, Mode mode, Named named) {
    const xmlChar* name = HtmlName(element);
    switch (mode) {
        case Mode::Html:
            switch (named) {
                case Named::Title:
                case Named::Textarea: return Mode::Rcdata;
                case Named::Plaintext: return Mode::Plaintext;
                case Named::Svg: return Mode::Svg;
                case Named::Math: return Mode::Math;
                case Named::Pre:
                case Named::Listing:
                case Named::Other: return Mode::Html;
                // Script, Style, Xmp, Iframe, Noembed, Noframes and Noscript end here. A kind
                // newly added to Named does too, unless it gets a case of its own.
                default: return Mode::Raw;
            }
        case Mode::Svg:
            // HTML integration points.
            if (name && (NameIs(name, "foreignObject") || NameIs(name, "desc") || NameIs(name, "title")))
                return Mode::Html;
            return Mode::Svg;
        case Mode::Math:
            if (name && (NameIs(name, "mi") || NameIs(name, "mo") || NameIs(name, "mn") || NameIs(name, "ms") ||
                         NameIs(name, "mtext")))
                return Mode::Html;
            // Unlike the names above, this one switches back to Html only with one of the two
            // encoding values; otherwise its content stays Math.
            if (name && NameIs(name, "annotation-xml") &&
                AttributeIs(element, "encoding", {"text/html", "application/xhtml+xml"}))
                return Mode::Html;
            return Mode::Math;
        default:
            // Raw, Rcdata and Plaintext pass unchanged to all descendants, whatever their names.
            return mode;
    }
}

}  // namespace xmldom
