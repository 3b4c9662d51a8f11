/*
 * Reads names, attribute text and namespace declarations straight from libxml2 nodes, and checks
 * names and contents before they enter a tree. Both attribute readers run one recursive expander
 * over an attribute's nodes: one without a length bound but paying from an entity budget, the
 * other cut at a byte count and paying nothing. The checks raise EXMLDocError. Nothing is kept
 * between calls, and what libxml2 allocates here comes from the memory the caller has put in use.
 */
#include "xmldom/NodeRules.h"

#include <cstring>

#include <libxml/entities.h>
#include <libxml/parser.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/EntityBudget.h"
#include "xmldom/TreeMemory.h"
#include "xmldom/XMLIntf.h"
#include "xmldom/XmlText.h"

namespace xmldom {

bool HoldsChildren(xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
            return true;
        default:
            return false;
    }
}

std::string DomName(xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE: {
            std::string name;
            // The type is known before ns is read: elements and attributes have this field at the
            // same place, a document has other data there.
            if (node->ns && node->ns->prefix) {
                name = AsChars(node->ns->prefix);
                name += ':';
            }
            return name += AsChars(node->name);
        }
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return "#document";
        case XML_DOCUMENT_FRAG_NODE:
            return "#document-fragment";
        default:  // processing instruction, document type, entity reference
            return AsChars(node->name);
    }
}

std::pair<std::string_view, std::string_view> SplitQName(std::string_view name) {
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) return {std::string_view(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

namespace {

// An attribute's text in the making: its texts and CDATA sections as they
// are, an entity reference as its entity's content in turn, other nodes not
// at all, as xmlNodeListGetString(doc, list, 1) makes it, but without
// libxml2's memory and within bounds.
class AttributeText {
public:
    AttributeText(xmlDocPtr doc, std::size_t atMost, EntityBudget* budget)
        : doc_(doc), atMost_(atMost), budget_(budget) {}

    // Appends list; false once the text holds atMost bytes, or when the
    // entities nest deeper than libxml2 lets them and nothing may be raised.
    // entity: the reference that list is the content of, nullptr for the
    // attribute's own nodes.
    bool Append(const xmlNode* list, const xmlChar* entity, int depth) {
        for (const xmlNode* node = list; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (!Take(node->content, entity)) return false;
            } else if (node->type == XML_ENTITY_REF_NODE) {
                const xmlEntityPtr declared = xmlGetDocEntity(doc_, node->name);
                if (!declared) {
                    if (!Take(node->content, entity)) return false;
                    continue;
                }
                // The attribute's own nodes are at depth 0, so 64 entities may nest and a
                // reference inside the 64th is refused. This also ends the recursion when an
                // entity refers to itself.
                if (depth >= kMaxDepth) {
                    if (!budget_) return false;
                    throw EXMLDocError(Format("The entity \"%s\" nests entities deeper than %d levels",
                                              WideToAnsi(Utf8ToWide(AsChars(node->name))).c_str(), kMaxDepth));
                }
                // A reference costs something even when its entity is empty, and everything below
                // it is charged to the outermost entity, the one the attribute names.
                if (budget_) budget_->Spend(EntityBudget::kReferenceCost, entity ? entity : node->name);
                if (!Append(declared->children, entity ? entity : node->name, depth + 1)) return false;
            }
        }
        return true;
    }
    std::string& Text() { return text_; }

private:
    // Deeper than libxml2's parser ever nests entities.
    static constexpr int kMaxDepth = 64;

    bool Take(const xmlChar* content, const xmlChar* entity) {
        if (!content) return true;
        // Only as far as the text may grow: an entity's text may be long.
        const char* const chars = AsChars(content);
        // With atMost_ 5, three bytes held and "abcd" to add, length is 2 and chars[2] is 'c': two
        // bytes go in and the walk stops. The subtraction cannot wrap, since text_ never grows
        // beyond atMost_.
        const std::size_t length = strnlen(chars, atMost_ - text_.size());
        const bool whole = chars[length] == '\0';
        if (entity && budget_) budget_->Spend(length, entity);
        text_.append(chars, length);
        return whole && text_.size() < atMost_;
    }

    xmlDocPtr doc_;
    std::size_t atMost_;
    EntityBudget* budget_;
    std::string text_;
};

}  // namespace

std::string AttributeValue(xmlAttrPtr attr, EntityBudget& budget) {
    if (!attr->children) return std::string();
    if (attr->children->type == XML_TEXT_NODE && !attr->children->next) return AsChars(attr->children->content);
    AttributeText text(attr->doc, std::string::npos, &budget);
    // The result needs no test: with npos as the bound the text never fills up, and with a budget
    // too deep a nesting raises instead of returning false.
    text.Append(attr->children, nullptr, 0);
    return std::move(text.Text());
}

std::string AttributeValueStart(xmlAttrPtr attr, std::size_t atMost) {
    AttributeText text(attr->doc, atMost, nullptr);
    // False is no failure here: what was gathered is the answer. The cut may split a UTF-8
    // character. To compare with a word, ask for one byte more than it has: four bytes of
    // "trueish" read "true", five do not.
    text.Append(attr->children, nullptr, 0);
    return std::move(text.Text());
}

xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view prefix, std::string_view local) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (local != ViewOf(attr->name)) continue;
        // Prefixes are compared as written, not the namespaces they name. Declarations are not
        // found here, since libxml2 keeps them in nsDef.
        if (prefix.empty() ? attr->ns == nullptr : (attr->ns && attr->ns->prefix && prefix == ViewOf(attr->ns->prefix)))
            return attr;
    }
    return nullptr;
}

void OwnAttributes(xmlNodePtr element) {
    xmlAttrPtr shared = element->properties;
    if (!shared || shared->parent == element) return;
    xmlAttrPtr own = xmlCopyPropList(element, shared);
    if (!own) throw EXMLDocError(xmldom::TreeMemory::OutOfMemory());
    // The shared list stays as it is for the other elements. An attribute pointer taken from it
    // before this call is not element's own and must be looked up again.
    element->properties = own;
}

xmlNsPtr FindNamespaceDeclaration(xmlNodePtr element, const std::string* prefix) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        // An empty string does not match the default declaration, whose prefix is null; only
        // nullptr does. Ancestors are not searched.
        if (!prefix ? ns->prefix == nullptr : (ns->prefix && *prefix == AsChars(ns->prefix))) return ns;
    }
    return nullptr;
}

namespace {

bool IsAsciiNameStart(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsAsciiNameChar(char16_t c) { return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A qualified name of ASCII characters only, as most names are, checked
// without libxml2's validator: one or two names that begin with a letter or
// '_' and go on with letters, digits, '-', '.' or '_', joined by a colon.
bool IsAsciiQName(const WideString& name) {
    // start means that a name must begin here: at the front and after the colon. "a:b" passes;
    // "a:" ends with start still set, and "1a" and "a:b:c" meet a character that does not fit.
    // False only sends RequireName to the full validator.
    bool start = true, colon = false;
    for (const char16_t c : name) {
        if (c == ':' && !start && !colon) {
            colon = start = true;
        } else if (start ? IsAsciiNameStart(c) : IsAsciiNameChar(c)) {
            start = false;
        } else {
            return false;
        }
    }
    return !start;
}

}  // namespace

std::string RequireName(const WideString& name, const char* what) {
    if (IsAsciiQName(name)) return std::string(name.begin(), name.end());
    // Comes before the conversion, so that a lone surrogate is refused rather than converted.
    RequireXmlChars(name, what);
    std::string utf8 = ToXml(name);
    if (name.empty() || xmlValidateQName(AsXmlChars(utf8), 0) != 0)
        throw EXMLDocError(Format("\"%s\" is not a valid %s", WideToAnsi(name).c_str(), what));
    return utf8;
}

xmlNsPtr ResolvePrefix(xmlDocPtr doc, xmlNodePtr node, const std::string& prefix) {
    xmlNsPtr ns = xmlSearchNs(doc, node, AsXmlChars(prefix));
    if (!ns)
        throw EXMLDocError(Format("The namespace prefix \"%s\" is not declared",
                                  WideToAnsi(Utf8ToWide(prefix)).c_str()));
    return ns;
}

void RequireXmlChars(const WideString& text, const char* what) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A pair stands for one character above U+FFFF, which XML allows, so both halves are
        // skipped. A lone half falls between 0xD7FF and 0xE000 below and is refused.
        if (IsSurrogatePairAt(text, i)) {
            ++i;
            continue;
        }
        const char16_t c = text[i];
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!ok)
            throw EXMLDocError(Format("%s holds a character that XML does not allow (U+%04X)", what,
                                      static_cast<unsigned>(c)));
    }
}

void RequireValidContent(xmlElementType type, const WideString& value) {
    RequireXmlChars(value, "The text");
    // A comment ending in "-" would be saved with "--->" at its end, which XML forbids; "?>" would
    // end an instruction early.
    if (type == XML_COMMENT_NODE &&
        (value.find(u"--") != WideString::npos || (!value.empty() && value.back() == u'-')))
        throw EXMLDocError("A comment may not hold \"--\" or end with \"-\"");
    if (type == XML_PI_NODE && value.find(u"?>") != WideString::npos)
        throw EXMLDocError("A processing instruction may not hold \"?>\"");
}

}  // namespace xmldom
