// The XML construction demo: builds root > test > CDATA "<><><><><><><>" in
// the document object and lists it.
#pragma once

#include "rtl/Classes.h"
#include "xmldom/XMLDoc.h"

// Clears xml's path and opens it, adds the three nodes, then appends to log
// the document's lines, the name of its first top-level node and "kick" when
// that node has no child named "kick". Leaves xml open. Nothing is guarded: a
// second run stops when the document refuses a second "root".
void RunXmlDemo(TXMLDocument& xml, TStrings& log);
