// The DOM's view of libxml2's nodes, and the rules for the names and
// contents the layer puts into a tree. Only xmldom/ includes this header.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <libxml/tree.h>

#include "rtl/System.h"

namespace xmldom {

inline bool IsDocument(xmlNodePtr node) {
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// Elements, documents and fragments hold children; the other kinds do not
// (an entity reference lists its entity's content, see OpenTree).
bool HoldsChildren(xmlNodePtr node);

// The DOM name of a node, in UTF-8: for an element its qualified name as
// written (prefix, colon, local name), for the other kinds the standard fixed
// names or their target or name.
std::string DomName(xmlNodePtr node);

// A qualified name as prefix and local name; the prefix is empty without a
// colon.
std::pair<std::string_view, std::string_view> SplitQName(std::string_view name);

class EntityBudget;

// The text of an attribute, its entity references expanded as libxml2's
// xmlNodeListGetString expands them. What comes from an entity's content is
// spent from budget (xmldom/EntityBudget.h) as it is expanded.
std::string AttributeValue(xmlAttrPtr attr, EntityBudget& budget);
// The first atMost bytes of that text, or all of it when it is shorter,
// with nothing spent and nothing raised: enough to compare it with a word.
std::string AttributeValueStart(xmlAttrPtr attr, std::size_t atMost);

// The attribute of element named prefix:local as it is written (no prefix:
// an attribute in no namespace), or nullptr.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view prefix, std::string_view local);

// Elements may share one list of attribute nodes, whose nodes name another
// element as their parent (the frames of xmldom/BlockFrames.h do). Before an
// attribute of element changes, it gets copies of its own, in the memory in
// use; EXMLDocError when there is no room for them.
void OwnAttributes(xmlNodePtr element);

// The namespace declared on element for prefix (nullptr: the default one).
xmlNsPtr FindNamespaceDeclaration(xmlNodePtr element, const std::string* prefix);

// The name in UTF-8, once it is known to be a valid qualified name, or
// EXMLDocError naming what it should have been (what).
std::string RequireName(const WideString& name, const char* what);
// The namespace that prefix names at node, or EXMLDocError.
xmlNsPtr ResolvePrefix(xmlDocPtr doc, xmlNodePtr node, const std::string& prefix);
// Raises EXMLDocError unless every character of text may stand in an XML
// document (no lone surrogates, no control characters besides tab, line
// feed and carriage return, no U+FFFE/U+FFFF).
void RequireXmlChars(const WideString& text, const char* what);
// The rules that keep a node of that type with value well-formed when saved.
void RequireValidContent(xmlElementType type, const WideString& value);

}  // namespace xmldom
