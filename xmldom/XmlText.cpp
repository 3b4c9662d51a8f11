/*
 * Converts text between libxml2's UTF-8 and the DOM's UTF-16, and builds declaration text from
 * document fields.
 */
#include "xmldom/XmlText.h"

#include "rtl/CodePage.h"

namespace xmldom {

WideString FromXml(const xmlChar* text) { return Utf8ToWide(ViewOf(text)); }

std::string ToXml(const WideString& text) { return WideToUtf8(text); }

std::string DeclarationText(xmlDocPtr doc, const char* encoding) {
    // If both are null, the encoding part is left out.
    if (!encoding && doc->encoding) encoding = AsChars(doc->encoding);
    std::string text = "version=\"";
    text += doc->version ? AsChars(doc->version) : "1.0";
    text += '"';
    if (encoding) {
        text += " encoding=\"";
        text += encoding;
        text += '"';
    }
    // libxml2 holds a negative value when standalone was not stated; neither line then adds
    // anything.
    if (doc->standalone == 1) text += " standalone=\"yes\"";
    if (doc->standalone == 0) text += " standalone=\"no\"";
    return text;
}

}  // namespace xmldom
