// Saving an open tree: libxml2's serialisation, in the document's own
// encoding or in UTF-8, written straight into the text that callers read.
// Only xmldom/ includes this header.
#pragma once

#include <string>

namespace xmldom {

class OpenTree;

// How SaveDocument writes the document.
struct SaveFormat {
    // In UTF-8 and without the XML declaration, whatever the document's own
    // encoding.
    bool bareUtf8 = false;
    // Every line break (CR, LF or CR LF) written as CR LF, and one behind the
    // last line.
    bool crLf = false;
    // For an XHTML page (IsHtmlPage), the page as an HTML parser reads it
    // (soHtmlPage in XMLIntf.h, written by HtmlPage.h): the tree's meaning
    // in HTML's syntax.
    bool htmlPage = false;
};

// The document as libxml2 saves it: without its XHTML mode (which would add a
// meta element to head), with an XML declaration only when the tree has one,
// in the document's own encoding unless that is a 16-bit or wider one or one
// that libxml2 cannot write faithfully, which becomes UTF-8 with a
// declaration naming it.
std::string SaveDocument(OpenTree& tree, const SaveFormat& format);

// Whether SaveDocument's text is UTF-8 when not saved bare: it is when the
// tree has no declaration or its declaration names no encoding, UTF-8, or one
// that is saved in UTF-8 instead.
bool SavedInUtf8(const OpenTree& tree);

// Whether the HTML page format applies to the tree: its root element is html,
// in the XHTML namespace or in none.
bool IsHtmlPage(const OpenTree& tree);

}  // namespace xmldom
