// The page of an XHTML document as an HTML parser reads it, written from the
// tree in one pass. Only xmldom/ includes this header.
//
// The view parses the page as HTML, which reads some of XML's markup in
// another way than the tree means it; the page writes those parts so that
// the parser builds what the tree holds:
// - an empty element gets an end tag (<div></div>), since the parser reads
//   <div/> as a start tag only; HTML's void elements (<br/>) and the
//   elements of SVG and MathML, where the parser honours the short form,
//   keep it;
// - a CDATA section is written as the text it holds, escaped: the parser
//   reads <![CDATA[ as the start of a comment;
// - inside script and style, whose content the parser reads as raw text,
//   text and CDATA sections are written as they are, without markers or
//   escapes; content that would end the element early, or keep its end tag
//   from ending it, is refused with EXMLDocError;
// - the document type keeps its name and identifiers but not its internal
//   subset, which the parser would show as text;
// - a reference to an entity of the internal subset is written as the
//   entity's content, text and markup, since the parser knows no internal
//   subset; a reference to any other entity (&nbsp; of an external DTD that
//   is not read) is written as it stands, since HTML knows those names.
//   The content written for the references counts against the tree's
//   entity bound, in a budget of the page's own (EntityBudget).
// Everything else is written as libxml2 saves it, byte for byte, but that a
// character U+0080..U+009F is never written as a reference, which an HTML
// parser would read as another character.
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
