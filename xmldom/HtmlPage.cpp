#include "xmldom/HtmlPage.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/CrLfText.h"
#include "xmldom/HtmlTokenizer.h"
#include "xmldom/OpenTree.h"
#include "xmldom/XmlText.h"
#include "xmldom/StopSignal.h"

namespace xmldom {

namespace {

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
bool IsTextOnly(Mode mode) { return mode >= Mode::Raw; }

// Names compared as an HTML parser compares them, ASCII case aside.
bool NameIs(const xmlChar* name, std::string_view other) { return SameTextAscii(ViewOf(name), other); }

const char* const kSvgNamespace = "http://www.w3.org/2000/svg";
const char* const kMathNamespace = "http://www.w3.org/1998/Math/MathML";
const char* const kXlinkNamespace = "http://www.w3.org/1999/xlink";

// SVG and MathML, whose elements an HTML parser knows by their names alone.
bool IsForeignNamespace(xmlNsPtr ns) {
    return xmlStrEqual(ns->href, AsXmlChars(kSvgNamespace)) || xmlStrEqual(ns->href, AsXmlChars(kMathNamespace));
}

// The prefix written for an element or attribute in ns: its own, but none
// for SVG and MathML.
const xmlChar* WrittenPrefix(xmlNsPtr ns) {
    if (!ns || !ns->prefix) return nullptr;
    return IsForeignNamespace(ns) ? nullptr : ns->prefix;
}

// The name an HTML parser sees for an element, lower case aside: a name
// written with a prefix is never one of the names it treats in a special
// way.
const xmlChar* HtmlName(xmlNodePtr element) { return WrittenPrefix(element->ns) ? nullptr : element->name; }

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

// HTML's void elements, which an HTML parser reads as complete without an
// end tag; it reads their names in any case.
bool IsVoidElement(const xmlChar* name) {
    static const char* const voids[] = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                                        "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : voids)
        if (NameIs(name, v)) return true;
    return false;
}

// Whether the parser honours <element/> there: for HTML's void elements, and
// for every element of SVG and MathML, the svg and math elements included.
// Where the parser reads markup as text (in a script or a title), an element
// cannot be written as the tree means it in any form; it keeps the short
// one.
bool ShortFormHolds(xmlNodePtr element, Mode mode, Named named) {
    if (mode != Mode::Html) return true;
    const xmlChar* name = HtmlName(element);
    return name && (named == Named::Svg || named == Named::Math || IsVoidElement(name));
}

bool AttributeIs(xmlNodePtr element, const char* name, std::initializer_list<std::string_view> values) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (attr->ns || !xmlStrEqual(attr->name, AsXmlChars(name))) continue;
        const xmlChar* value = attr->children && !attr->children->next ? attr->children->content : nullptr;
        for (std::string_view v : values)
            if (value && NameIs(value, v)) return true;
    }
    return false;
}

// How the parser reads the children of element, met where it reads mode
// (named: what it takes the element for there).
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
            if (name && NameIs(name, "annotation-xml") &&
                AttributeIs(element, "encoding", {"text/html", "application/xhtml+xml"}))
                return Mode::Html;
            return Mode::Math;
        default:
            return mode;
    }
}

// A style sheet that a processing instruction xml-stylesheet of the prolog
// links, read from its pseudo-attributes.
struct StyleSheetLink {
    std::string_view href, type, media, title, alternate;
    bool given[5] = {};  // which of them the instruction gives
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The pseudo-attributes of text, name="value" or name='value' apart by
// white space; false where text is not of that form, in which a browser
// links no style sheet.
bool ReadStyleSheetLink(std::string_view text, StyleSheetLink& link) {
    static constexpr std::string_view names[] = {"href", "type", "media", "title", "alternate"};
    std::string_view* const values[] = {&link.href, &link.type, &link.media, &link.title, &link.alternate};
    std::size_t at = 0;
    for (;;) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size()) return true;
        const std::size_t nameStart = at;
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '=') ++at;
        const std::string_view name = text.substr(nameStart, at - nameStart);
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (name.empty() || at == text.size() || text[at] != '=') return false;
        ++at;
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size() || (text[at] != '"' && text[at] != '\'')) return false;
        const std::size_t end = text.find(text[at], at + 1);
        if (end == std::string_view::npos) return false;
        const std::string_view value = text.substr(at + 1, end - at - 1);
        if (value.find('<') != std::string_view::npos) return false;
        for (std::size_t i = 0; i < 5; ++i) {
            if (name != names[i]) continue;
            *values[i] = value;
            link.given[i] = true;
        }
        at = end + 1;
    }
}

// The bytes of a text that are written as they are; the others are escaped.
struct EscapeTable {
    bool plain[256];
};

// For text, or for an attribute value (which escapes quotes, tabs and line
// feeds too), as libxml2 escapes them; ascii: characters outside ASCII as
// references.
constexpr EscapeTable MakeTable(bool attribute, bool ascii) {
    EscapeTable table{};
    for (int c = 1; c < 256; ++c) table.plain[c] = c < 0x80 || !ascii;
    for (unsigned char c : {'<', '>', '&', '\r'}) table.plain[c] = false;
    if (attribute)
        for (unsigned char c : {'"', '\t', '\n'}) table.plain[c] = false;
    return table;
}

constexpr EscapeTable kText = MakeTable(false, false);
constexpr EscapeTable kAsciiText = MakeTable(false, true);
constexpr EscapeTable kAttribute = MakeTable(true, false);
constexpr EscapeTable kAsciiAttribute = MakeTable(true, true);

class PageWriter {
public:
    PageWriter(OpenTree& tree, const HtmlPageFormat& format, std::string& out)
        : tree_(tree),
          format_(format),
          out_(out),
          text_(format.asciiText ? kAsciiText : kText),
          // libxml2 writes a CR in hexadecimal where it writes the other
          // characters of a text as references too.
          textCr_(format.asciiText ? "&#xD;" : "&#13;"),
          attribute_(format.asciiAttributes ? kAsciiAttribute : kAttribute),
          entityBudget_(tree.SourceBytes()) {
        if (format.crLf) {
            lines_.emplace(out);
            buffer_ = &chunk_;
            chunk_.reserve(kChunk + kChunk / 4);
        } else {
            buffer_ = &out;
        }
    }

    void Write() {
        if (!format_.declaration.empty()) {
            Put(format_.declaration);
            Put("\n");
        }
        // A document without a document type gets HTML's, where XML has
        // it: without one the parser would lay the page out in quirks mode,
        // and XHTML is never read in that mode.
        // The style sheets of the prolog's xml-stylesheet instructions are
        // the head's first links (StyleSheetLinks).
        bool doctype = false;
        for (xmlNodePtr child = tree_.Doc()->children; child && child->type != XML_ELEMENT_NODE; child = child->next) {
            doctype = doctype || child->type == XML_DTD_NODE;
            linksPending_ = linksPending_ || IsStyleSheetInstruction(child);
        }
        bool afterRoot = false;
        for (xmlNodePtr child = tree_.Doc()->children; child; child = child->next) {
            if (!doctype && child->type == XML_ELEMENT_NODE) {
                Put("<!DOCTYPE html>\n");
                doctype = true;
            }
            Tree(child);
            if (pageEnded_) {
                if (child->next) TextAfterPlaintext();
                // Not even a line break behind: it would be the element's text.
                Flush();
                return;
            }
            // Behind the root, a line break only at the end: the parser
            // would put one into the body, and the comments behind it too.
            afterRoot = afterRoot || child->type == XML_ELEMENT_NODE;
            if (!afterRoot || !child->next) Put("\n");
        }
        Flush();
        if (lines_) lines_->Finish();
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    // The nodes of one child list being written: an element's children, or
    // an entity's content in place of a reference.
    struct Level {
        xmlNodePtr next;      // the next node to write
        xmlNodePtr element;   // the element whose end tag ends the level; nullptr for an entity
        Mode mode;            // how the parser reads the nodes of the level
        bool raw = false;     // the level is the raw text of a script, style, xmp, ...
        bool plaintext = false;  // the level is a plaintext element's, which ends the page
    };

    void Put(std::string_view text) {
        if (watch_) [[unlikely]] Watch(text);
        buffer_->append(text);
        if (lines_ && chunk_.size() >= kChunk) Flush();
    }

    // What Put watches, text about to be written: the raw text that the
    // tokenizer reads, and the first character behind the start tag of pre,
    // listing or textarea, where the parser drops a line feed: one of the
    // tree's is written behind another.
    void Watch(std::string_view text) {
        if (text.empty()) return;
        if (afterStartTag_) {
            afterStartTag_ = false;
            watch_ = raw_;
            if (text.front() == '\n') buffer_->push_back('\n');
        }
        if (raw_) rawEnd_.Feed(text);
    }
    void Put(const xmlChar* text) { Put(ViewOf(text)); }

    // Passes the chunk on to the CR LF text, whenever it has grown.
    void Flush() {
        if (!lines_) return;
        written_ += chunk_.size();
        lines_->Append(chunk_);
        chunk_.clear();
    }
    std::size_t Written() const { return lines_ ? written_ + chunk_.size() : out_.size(); }

    // text escaped by table, a CR as cr.
    void Escaped(const xmlChar* text, const EscapeTable& table, std::string_view cr) {
        if (!text) return;
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        for (;;) {
            const unsigned char* run = p;
            while (table.plain[*p]) ++p;
            if (p != run) Put(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
            switch (*p) {
                case 0:
                    return;
                case '<': Put("&lt;"); break;
                case '>': Put("&gt;"); break;
                case '&': Put("&amp;"); break;
                case '"': Put("&quot;"); break;
                case '\t': Put("&#9;"); break;
                case '\n': Put("&#10;"); break;
                case '\r': Put(cr); break;
                default: {
                    // A character outside ASCII, as a reference. Its
                    // sequence ends where the bytes that continue one end,
                    // at the latest at the text's NUL. The tree holds UTF-8
                    // throughout; a byte that began no character would be
                    // written as it is.
                    const unsigned char* end = p + 1;
                    while (end - p < 4 && (*end & 0xC0) == 0x80) ++end;
                    char32_t code;
                    const int length = Utf8SequenceAt(p, end, code);
                    // An HTML parser reads a reference to U+0080..U+009F as
                    // the character of windows-1252 at that place, so those
                    // stay as they are.
                    const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 1;
                    if (length > 0 && (code < 0x80 || code > 0x9F))
                        HexReference(code);
                    else
                        Put(std::string_view(reinterpret_cast<const char*>(p), bytes));
                    p += bytes - 1;
                    break;
                }
            }
            ++p;
        }
    }

    void HexReference(char32_t code) {
        char text[16] = "&#x";
        int digits = 1;
        while (digits < 8 && (code >> (4 * digits))) ++digits;
        for (int i = 0; i < digits; ++i) text[3 + i] = "0123456789ABCDEF"[(code >> (4 * (digits - 1 - i))) & 0xF];
        text[3 + digits] = ';';
        Put(std::string_view(text, static_cast<std::size_t>(4 + digits)));
    }

    // A literal as libxml2 quotes it: in double quotes, or in single ones
    // when it holds a double quote, or with &quot; when it holds both.
    void Quoted(const xmlChar* text) {
        const std::string_view value = ViewOf(text);
        if (value.find('"') == std::string_view::npos) {
            Put("\"");
            Put(value);
            Put("\"");
        } else if (value.find('\'') == std::string_view::npos) {
            Put("'");
            Put(value);
            Put("'");
        } else {
            Put("\"");
            for (char c : value) Put(c == '"' ? std::string_view("&quot;") : std::string_view(&c, 1));
            Put("\"");
        }
    }

    void QualifiedName(xmlNodePtr node) {
        if (const xmlChar* prefix = WrittenPrefix(node->ns)) {
            Put(prefix);
            Put(":");
        }
        Put(node->name);
    }

    // An attribute's name; of an element of SVG or MathML (foreign), an
    // attribute of XLink is written with the prefix xlink, whatever the
    // tree's, since the parser puts xlink:href and its kin into XLink's
    // namespace there (and xml:lang and xml:space into XML's, which is
    // always xml).
    void AttributeName(xmlAttrPtr attr, bool foreign) {
        if (foreign && attr->ns && attr->ns->prefix && xmlStrEqual(attr->ns->href, AsXmlChars(kXlinkNamespace))) {
            Put("xlink:");
            Put(attr->name);
            return;
        }
        QualifiedName(reinterpret_cast<xmlNodePtr>(attr));
    }

    static xmlEntityPtr InternalEntity(xmlNodePtr reference) {
        auto* entity = reinterpret_cast<xmlEntityPtr>(reference->children);
        if (!entity || entity->type != XML_ENTITY_DECL || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return nullptr;
        return entity;
    }

    void Reference(xmlNodePtr reference) {
        Put("&");
        Put(reference->name);
        Put(";");
    }

    // The content written for entity references, checked against the
    // bound as it grows.
    void EnterEntity(xmlEntityPtr entity) {
        if (entities_.empty()) entityStart_ = Written();
        entities_.push_back(entity);
    }
    void LeaveEntity() {
        entities_.pop_back();
        if (entities_.empty()) expanded_ += Written() - entityStart_;
    }
    void CheckEntityBound() {
        if (entities_.empty()) return;
        const std::size_t written = expanded_ + (Written() - entityStart_);
        if (written > entityBudget_.Spent()) entityBudget_.Spend(written - entityBudget_.Spent(), entities_.front()->name);
    }

    void AttributeValue(xmlNodePtr first) {
        for (xmlNodePtr part = first; part; part = part->next) {
            if (part->type == XML_TEXT_NODE) {
                Escaped(part->content, attribute_, "&#13;");
            } else if (part->type == XML_ENTITY_REF_NODE) {
                if (xmlEntityPtr entity = InternalEntity(part)) {
                    EnterEntity(entity);
                    AttributeValue(entity->children);
                    CheckEntityBound();
                    LeaveEntity();
                } else {
                    Reference(part);
                }
            }
        }
    }

    // An attribute xml:lang, in the XML namespace.
    static bool IsXmlLang(xmlAttrPtr attr) {
        return attr->ns && xmlStrEqual(attr->ns->prefix, AsXmlChars("xml")) && xmlStrEqual(attr->name, AsXmlChars("lang"));
    }

    // The element's lang, in no namespace, unless it has one: an HTML
    // parser leaves xml:lang a plain attribute of an HTML element, without
    // a meaning.
    void LangBeside(xmlNodePtr element, xmlAttrPtr xmlLang) {
        for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
            if (!attr->ns && xmlStrEqual(attr->name, AsXmlChars("lang"))) return;
        Put(" lang=\"");
        AttributeValue(xmlLang->children);
        Put("\"");
    }

    // html: the parser makes the element an HTML element.
    void StartTag(xmlNodePtr element, bool html) {
        Put("<");
        QualifiedName(element);
        for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
            if (ns->type != XML_LOCAL_NAMESPACE || !ns->href || xmlStrEqual(ns->prefix, AsXmlChars("xml"))) continue;
            if (ns->prefix) {
                Put(" xmlns:");
                Put(ns->prefix);
                Put("=");
            } else {
                Put(" xmlns=");
            }
            Quoted(ns->href);
        }
        xmlAttrPtr xmlLang = nullptr;
        for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
            if (IsXmlLang(attr)) xmlLang = attr;
            Put(" ");
            AttributeName(attr, !html);
            Put("=\"");
            AttributeValue(attr->children);
            Put("\"");
        }
        if (xmlLang && html) LangBeside(element, xmlLang);
    }

    void EndTag(xmlNodePtr element) {
        Put("</");
        QualifiedName(element);
        Put(">");
    }

    static bool IsStyleSheetInstruction(xmlNodePtr node) {
        return node->type == XML_PI_NODE && xmlStrEqual(node->name, AsXmlChars("xml-stylesheet"));
    }

    // An HTML parser reads <?target data?> as a comment that ends at the
    // first '>': where the data holds one, the same comment is written as
    // one, <!--?target data?-->, unless the data holds what would end that
    // too, and then the instruction, which means nothing to HTML, is left
    // out rather than let the rest of the page become a comment's text.
    void ProcessingInstruction(xmlNodePtr node) {
        const std::string_view data = node->content ? ViewOf(node->content) : std::string_view();
        const bool closes = data.find('>') != std::string_view::npos;
        if (closes && (data.find("-->") != std::string_view::npos || data.find("--!>") != std::string_view::npos))
            return;
        Put(closes ? "<!--?" : "<?");
        Put(node->name);
        if (!data.empty()) {
            Put(" ");
            Put(data);
        }
        Put(closes ? "?-->" : "?>");
    }

    // Ends the start tag; the head's is followed by the links.
    void EndStartTag(xmlNodePtr element) {
        Put(">");
        if (linksPending_ && IsHead(element)) [[unlikely]] {
            linksPending_ = false;
            StyleSheetLinks();
        }
    }

    static bool IsRootChild(xmlNodePtr element) {
        return element->parent->type == XML_ELEMENT_NODE && element->parent->parent->type == XML_DOCUMENT_NODE;
    }
    // An element head of the root, where the links go.
    static bool IsHead(xmlNodePtr element) {
        return IsRootChild(element) && HtmlName(element) && NameIs(element->name, "head");
    }

    // Where the root's first element is no head, the links come before it,
    // where the parser makes a head for them; the comments before it stay
    // in the root, as they are.
    void LinksBefore(xmlNodePtr element) {
        if (!IsRootChild(element) || IsHead(element)) return;
        linksPending_ = false;
        StyleSheetLinks();
    }

    // A link for each style sheet of type text/css (or none, which a
    // browser reads as CSS) that the prolog links, in order.
    void StyleSheetLinks() {
        for (xmlNodePtr node = tree_.Doc()->children; node && node->type != XML_ELEMENT_NODE; node = node->next) {
            StyleSheetLink link;
            if (!IsStyleSheetInstruction(node) || !ReadStyleSheetLink(ViewOf(node->content ? node->content : AsXmlChars("")), link))
                continue;
            const bool alternate = link.alternate == "yes";
            if (!link.given[0] || (link.given[1] && link.type != "text/css") || (alternate && link.title.empty()))
                continue;
            Put(alternate ? "<link rel=\"alternate stylesheet\" href=" : "<link rel=\"stylesheet\" href=");
            LinkValue(link.href);
            if (link.given[2]) {
                Put(" media=");
                LinkValue(link.media);
            }
            if (link.given[3]) {
                Put(" title=");
                LinkValue(link.title);
            }
            Put("/>");
        }
    }

    // A pseudo-attribute's value, whose references mean in HTML what they
    // mean there.
    void LinkValue(std::string_view value) {
        Put("\"");
        for (std::size_t quote; (quote = value.find('"')) != std::string_view::npos; value.remove_prefix(quote + 1)) {
            Put(value.substr(0, quote));
            Put("&quot;");
        }
        Put(value);
        Put("\"");
    }

    void Element(xmlNodePtr element, Mode mode) {
        if (linksPending_) [[unlikely]] LinksBefore(element);
        const Named named = mode == Mode::Html ? NamedAs(element) : Named::Other;
        const Mode children = ChildMode(element, mode, named);
        StartTag(element, mode == Mode::Html && children != Mode::Svg && children != Mode::Math);
        if (children == Mode::Plaintext) {
            // No end tag: the parser reads the rest of the page as its text.
            Put(">");
            levels_.push_back({element->children, element, children, false, true});
            return;
        }
        if (!element->children) {
            if (ShortFormHolds(element, mode, named)) {
                Put("/>");
            } else {
                EndStartTag(element);
                EndTag(element);
            }
            return;
        }
        EndStartTag(element);
        const bool raw = children == Mode::Raw && mode != children;
        if (raw) {
            raw_ = true;
            watch_ = true;
            rawEnd_.Start(static_cast<RawTextTokenizer::Element>(named));
        } else if (named == Named::Pre || named == Named::Listing || named == Named::Textarea) {
            afterStartTag_ = true;
            watch_ = true;
        }
        levels_.push_back({element->children, element, children, raw});
    }

    void EndLevel(const Level& level) {
        if (!level.element) {
            LeaveEntity();
            return;
        }
        if (level.raw) {
            rawEnd_.Finish();
            raw_ = false;
            watch_ = false;
        }
        if (level.plaintext) pageEnded_ = true;
        if (linksPending_ && level.element->parent->type == XML_DOCUMENT_NODE) [[unlikely]] {
            // A root without elements: before its end tag.
            linksPending_ = false;
            StyleSheetLinks();
        }
        if (!pageEnded_) EndTag(level.element);
    }

    [[noreturn]] static void TextAfterPlaintext() {
        throw EXMLDocError(
            "The page cannot be written: an HTML parser reads all that follows the start tag of a plaintext "
            "element as its text, and the document holds more behind the element");
    }

    // Text as the parser reads it where mode says.
    void Text(const xmlChar* content, Mode mode) {
        if (mode == Mode::Raw || mode == Mode::Plaintext)
            RawText(content, mode);
        else
            Escaped(content, text_, textCr_);
    }

    // Raw text has no references: a CR reaches the parser as a line break,
    // which it reads as a line feed. Script and style read the two alike;
    // the others show the text, and refuse it.
    void RawText(const xmlChar* content, Mode mode) {
        if (content && std::strchr(AsChars(content), '\r') && (mode == Mode::Plaintext || !rawEnd_.LineBreaksAlike()))
            throw EXMLDocError(Format("The page cannot be written: the text of %s element holds a carriage return, "
                                      "which an HTML parser reads as a line feed there",
                                      mode == Mode::Plaintext ? "a plaintext" : "an element read as raw text"));
        Put(content);
    }

    // A node of the document with all it holds, without a recursion per
    // level: a tree made through the document object may be deeper than
    // the parser allows.
    void Tree(xmlNodePtr top) {
        Node(top, Mode::Html);
        while (!levels_.empty()) {
            Level& level = levels_.back();
            xmlNodePtr node = level.next;
            if (!node) {
                EndLevel(level);
                levels_.pop_back();
                continue;
            }
            if (pageEnded_) TextAfterPlaintext();
            level.next = node->next;
            ThrowIfStopSignalRaised();
            Node(node, level.mode);
            CheckEntityBound();
        }
    }

    void Node(xmlNodePtr node, Mode mode) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                Element(node, mode);
                break;
            case XML_TEXT_NODE:
                if (node->name == xmlStringTextNoenc)
                    Put(node->content);
                else
                    Text(node->content, mode);
                break;
            case XML_CDATA_SECTION_NODE:
                Text(node->content, mode);
                break;
            case XML_ENTITY_REF_NODE:
                if (xmlEntityPtr entity = InternalEntity(node)) {
                    EnterEntity(entity);
                    levels_.push_back({entity->children, nullptr, mode});
                } else {
                    Reference(node);
                }
                break;
            case XML_COMMENT_NODE:
                // Where the parser reads text only, a comment or a
                // processing instruction is no part of the tree's text, and
                // would show as text or change the script or style.
                if (IsTextOnly(mode)) break;
                if (node->content) {
                    // An HTML parser ends a comment that begins with ">" or
                    // "->" at once and reads the rest as text: a blank
                    // before it keeps it a comment.
                    const std::string_view text = ViewOf(node->content);
                    Put(text.starts_with('>') || text.starts_with("->") ? "<!-- " : "<!--");
                    Put(text);
                    Put("-->");
                }
                break;
            case XML_PI_NODE:
                if (IsTextOnly(mode)) break;
                ProcessingInstruction(node);
                break;
            case XML_DTD_NODE: {
                // Without the internal subset.
                auto* dtd = reinterpret_cast<xmlDtdPtr>(node);
                Put("<!DOCTYPE ");
                Put(dtd->name);
                if (dtd->ExternalID) {
                    Put(" PUBLIC ");
                    Quoted(dtd->ExternalID);
                    Put(" ");
                    Quoted(dtd->SystemID);
                } else if (dtd->SystemID) {
                    Put(" SYSTEM ");
                    Quoted(dtd->SystemID);
                }
                Put(">");
                break;
            }
            default:
                break;
        }
    }

    OpenTree& tree_;
    const HtmlPageFormat& format_;
    std::string& out_;
    const EscapeTable& text_;
    const std::string_view textCr_;
    const EscapeTable& attribute_;
    std::optional<CrLfText> lines_;
    std::string chunk_;
    std::string* buffer_;
    std::size_t written_ = 0;  // passed on to lines_

    std::vector<Level> levels_;
    bool watch_ = false;          // Put watches what it writes
    bool afterStartTag_ = false;  // the start tag of pre, listing or textarea was the last thing written
    bool raw_ = false;            // inside the raw text of a script, style, xmp, ...
    bool pageEnded_ = false;      // a plaintext element began: nothing more is written
    bool linksPending_ = false;   // the prolog links style sheets, not written yet
    RawTextTokenizer rawEnd_;

    std::vector<xmlEntityPtr> entities_;  // the references being written, outermost first
    std::size_t entityStart_ = 0;         // Written() when the outermost began
    std::size_t expanded_ = 0;            // written for the references before it
    EntityBudget entityBudget_;           // the bytes written for references
};

}  // namespace

void WriteHtmlPage(OpenTree& tree, const HtmlPageFormat& format, std::string& out) {
    PageWriter(tree, format, out).Write();
}

}  // namespace xmldom
