// The page of an XHTML document as an HTML parser reads it, written from the
// tree in one pass: what the page holds is what soHtmlPage promises, where
// the option is declared (xmldom/XMLIntf.h). The raw text of script and
// style is checked by the HTML tokenizer (xmldom/HtmlTokenizer.h); the
// content written for entity references is counted in an EntityBudget of
// the page's own. The elements are told apart as xmldom/HtmlElements.h
// does, and the text goes out escaped through xmldom/HtmlPageOutput.h. Only
// xmldom/ includes this header.
#pragma once

#include <string>

namespace xmldom {

class OpenTree;

struct HtmlPageFormat {
    // Written first, followed by a line break, unless empty.
    std::string declaration;
    // Every line break written as CR LF, and one behind the last line.
    bool crLf = false;
    // Characters outside ASCII written as character references, in text
    // and in attribute values, as libxml2 writes them for a document whose
    // encoding it does not know.
    bool asciiText = false;
    bool asciiAttributes = false;
};

// Appends the page, UTF-8 but for the references that format asks for, to
// out.
void WriteHtmlPage(OpenTree& tree, const HtmlPageFormat& format, std::string& out);

}  // namespace xmldom
