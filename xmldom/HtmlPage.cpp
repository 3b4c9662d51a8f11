#include "xmldom/HtmlPage.h"

#include <cstring>
#include <string_view>
#include <vector>

#include <libxml/entities.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include "rtl/SysUtils.h"
#include "xmldom/HtmlElements.h"
#include "xmldom/HtmlPageOutput.h"
#include "xmldom/HtmlTokenizer.h"
#include "xmldom/OpenTree.h"
#include "xmldom/StyleSheetLink.h"
#include "xmldom/XmlText.h"
#include "xmldom/StopSignal.h"

namespace xmldom {

namespace {

class PageWriter : public PageOutput {
public:
    PageWriter(OpenTree& tree, const HtmlPageFormat& format, std::string& out)
        : PageOutput(out, format.crLf, format.asciiText, format.asciiAttributes),
          tree_(tree),
          format_(format),
          entityBudget_(tree.SourceBytes()) {}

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
    // The nodes of one child list being written: an element's children, or
    // an entity's content in place of a reference.
    struct Level {
        xmlNodePtr next;      // the next node to write
        xmlNodePtr element;   // the element whose end tag ends the level; nullptr for an entity
        Mode mode;            // how the parser reads the nodes of the level
        bool raw = false;     // the level is the raw text of a script, style, xmp, ...
        bool plaintext = false;  // the level is a plaintext element's, which ends the page
    };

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

    std::vector<Level> levels_;
    bool pageEnded_ = false;      // a plaintext element began: nothing more is written
    bool linksPending_ = false;   // the prolog links style sheets, not written yet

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
