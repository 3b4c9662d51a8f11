/*
 * Builds a small tree through the document object, then logs its text and two lookups.
 */
#include "xmldemo/XmlDemo.h"

#include "rtl/CodePage.h"

void RunXmlDemo(TXMLDocument& xml, TStrings& log) {
    xml.SetFileName(u"");
    xml.SetActive(true);
    const IXMLNodePtr root = xml.AddChild(u"root");
    const IXMLNodePtr test = root->AddChild(u"test", -1);
    // CDATA takes the angle brackets literally; as ordinary text they would be escaped.
    const IXMLNodePtr data = xml.CreateNode(u"<><><><><><><>", ntCData, u"");
    test->ChildNodes()->Add(data);

    log.AddStrings(xml.XML());
    log.Add(WideToAnsi(xml.ChildNodes()->Nodes(0)->NodeName()));
    if (!xml.ChildNodes()->Nodes(0)->ChildNodes()->FindNode(u"kick")) log.Add("kick");
}
