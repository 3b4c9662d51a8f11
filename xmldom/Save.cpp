#include "xmldom/Save.h"

#include <optional>
#include <string_view>

#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>

#include "rtl/SysUtils.h"
#include "xmldom/CrLfText.h"
#include "xmldom/HtmlPage.h"
#include "xmldom/LibxmlSetup.h"
#include "xmldom/OpenTree.h"
#include "xmldom/XmlText.h"

namespace xmldom {

namespace {

const char* const kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// Encodings with code units of 16 bits or more.
bool IsWideEncoding(const xmlChar* name) {
    std::string key;
    for (const xmlChar* p = name; *p; ++p) {
        const char c = LowerAscii(static_cast<char>(*p));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    for (const char* wide : {"utf16", "utf32", "ucs2", "ucs4", "iso10646ucs2", "iso10646ucs4", "unicode"})
        if (key.rfind(wide, 0) == 0) return true;
    return false;
}

// Whether libxml2 writes the encoding through iconv or a converter of its
// own that also reads it. Some names it hands to another converter (ICU on
// Debian, e.g. "ISO8-859-1" or "x-mac-roman"), which drops characters and
// breaks the markup where a character is missing; "HTML" it can only write,
// as HTML entities.
bool WritesFaithfully(const xmlChar* name) {
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(AsChars(name));
    if (!handler) return false;
    bool faithful = handler->input && handler->output;
#ifdef LIBXML_ICONV_ENABLED
    faithful = faithful || (handler->iconv_in && handler->iconv_out);
#endif
    xmlCharEncCloseFunc(handler);
    return faithful;
}

// Documents declared in these are saved in UTF-8 instead, with a
// declaration naming UTF-8.
bool SavedInUtf8Instead(const xmlChar* declared) { return IsWideEncoding(declared) || !WritesFaithfully(declared); }

struct Output {
    std::string text;
    std::optional<CrLfText> crLf;
    bool outOfMemory = false;
};

// Called by libxml2, which no exception may cross: a failure stops the save.
int Write(void* context, const char* buffer, int length) {
    auto* out = static_cast<Output*>(context);
    const std::string_view piece(buffer, static_cast<std::size_t>(length));
    try {
        if (out->crLf)
            out->crLf->Append(piece);
        else
            out->text.append(piece);
    } catch (...) {
        out->outOfMemory = true;
        return -1;
    }
    return length;
}

}  // namespace

bool IsHtmlPage(const OpenTree& tree) {
    xmlNodePtr root = xmlDocGetRootElement(tree.Doc());
    if (!root || !xmlStrEqual(root->name, AsXmlChars("html"))) return false;
    return !root->ns || xmlStrEqual(root->ns->href, AsXmlChars(kXhtmlNamespace));
}

bool SavedInUtf8(const OpenTree& tree) {
    const xmlChar* declared = tree.Doc()->encoding;
    if (!tree.HasDeclaration() || !declared) return true;
    if (xmlParseCharEncoding(AsChars(declared)) == XML_CHAR_ENCODING_UTF8) return true;
    return SavedInUtf8Instead(declared);
}

std::string SaveDocument(OpenTree& tree, const SaveFormat& format) {
    QuietLibxml quiet;
    xmlDocPtr doc = tree.Doc();
    Output out;
    out.text.reserve(tree.SaveSizeHint());
    const bool declaration = tree.HasDeclaration() && !format.bareUtf8;
    const char* encoding = nullptr;
    if (format.bareUtf8 || (tree.HasDeclaration() && doc->encoding && SavedInUtf8Instead(doc->encoding)))
        encoding = "UTF-8";
    if (format.htmlPage && IsHtmlPage(tree)) {
        // The page an HTML parser reads, with the declaration and in the
        // encoding that libxml2's save below would write.
        HtmlPageFormat page;
        if (declaration) page.declaration = "<?xml " + DeclarationText(doc, encoding) + "?>";
        page.crLf = format.crLf;
        // libxml2 writes characters outside ASCII as references unless it
        // writes in a known encoding: the one asked for, or the document's
        // own behind its declaration (in attribute values, the document's
        // own even without one).
        page.asciiText = !encoding && !(doc->encoding && declaration);
        page.asciiAttributes = !encoding && !doc->encoding;
        WriteHtmlPage(tree, page, out.text);
        tree.SetSaveSizeHint(out.text.size() + out.text.size() / 4);
        return std::move(out.text);
    }
    if (format.crLf) out.crLf.emplace(out.text);
    int options = XML_SAVE_NO_XHTML;
    if (!declaration) options |= XML_SAVE_NO_DECL;
    xmlSaveCtxtPtr save = xmlSaveToIO(&Write, nullptr, &out, encoding, options);
    if (!save) throw EXMLDocError("The document cannot be saved in its encoding");
    const long written = xmlSaveDoc(save, doc);
    const int closed = xmlSaveClose(save);
    if (out.outOfMemory) throw EXMLDocError("Out of memory: the document could not be saved");
    if (written < 0 || closed < 0) throw EXMLDocError("The document could not be saved");
    if (out.crLf) out.crLf->Finish();
    tree.SetSaveSizeHint(out.text.size() + out.text.size() / 4);
    return std::move(out.text);
}

}  // namespace xmldom
