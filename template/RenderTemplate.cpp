#include "template/RenderTemplate.h"

#include "rtl/CodePage.h"
#include "template/PlayAreas.h"

void RenderTemplate(TXMLDocument& xml, TStrings& log, const HtmlWriter& writeHtml) {
    xml.SetActive(true);

    // A comment counts as the leading comment only when it is the first
    // top-level node and something follows it.
    const IXMLNodeListPtr topLevel = xml.DocumentNode()->ChildNodes();
    if (topLevel->Count() > 1) {
        const IXMLNodePtr first = topLevel->Nodes(0);
        if (first->NodeType() == ntComment) log.Add(WideToAnsi(first->Text()));
    }

    ExpandPlayAreas(xml.DocumentNode());
    // In the locale's code page, whatever encoding the template declares:
    // the view reads the markup in that code page, with an HTML parser, so
    // the page is written as that parser reads what the tree means.
    writeHtml(xml.AnsiXML(soHtmlPage));
    xml.SetActive(false);
}
