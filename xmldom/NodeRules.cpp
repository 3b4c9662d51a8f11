#include "xmldom/NodeRules.h"

#include <libxml/parser.h>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "xmldom/XMLDoc.h"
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

std::string AttributeValue(xmlAttrPtr attr) {
    if (!attr->children) return std::string();
    if (attr->children->type == XML_TEXT_NODE && !attr->children->next) return AsChars(attr->children->content);
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    std::string text = AsChars(value);
    xmlFree(value);
    return text;
}

xmlNsPtr FindNamespaceDeclaration(xmlNodePtr element, const std::string* prefix) {
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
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
    if (type == XML_COMMENT_NODE &&
        (value.find(u"--") != WideString::npos || (!value.empty() && value.back() == u'-')))
        throw EXMLDocError("A comment may not hold \"--\" or end with \"-\"");
    if (type == XML_PI_NODE && value.find(u"?>") != WideString::npos)
        throw EXMLDocError("A processing instruction may not hold \"?>\"");
}

}  // namespace xmldom
