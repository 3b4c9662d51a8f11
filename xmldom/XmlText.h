// Texts between libxml2 and the layer: libxml2 holds UTF-8 as xmlChar, the
// DOM interface UTF-16. Only xmldom/ includes this header.
#pragma once

#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "rtl/System.h"

namespace xmldom {

// A UTF-8 text as libxml2 takes it.
inline const xmlChar* AsXmlChars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const xmlChar* AsXmlChars(const std::string& text) { return AsXmlChars(text.c_str()); }
// libxml2's text as chars; a null text as the empty one.
inline const char* AsChars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }
inline std::string_view ViewOf(const xmlChar* text) { return std::string_view(AsChars(text)); }

WideString FromXml(const xmlChar* text);
std::string ToXml(const WideString& text);

// The text of the document's XML declaration as a processing instruction
// holds it: version, encoding (the document's own, or encoding when given)
// and standalone.
std::string DeclarationText(xmlDocPtr doc, const char* encoding);

}  // namespace xmldom
