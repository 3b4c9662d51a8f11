// The template render command: load the display template into the document
// object, log its leading comment, frame its play areas and show the page.
#pragma once

#include <functional>

#include "rtl/Classes.h"
#include "xmldom/XMLDoc.h"

// Shows one 8-bit markup text as the page of the HTML view.
using HtmlWriter = std::function<void(const AnsiString& markup)>;

// Opens xml (which loads the template unless it is open already), appends
// the leading comment to log, expands the play areas, writes the serialised
// document with CR LF behind every line through writeHtml and closes xml
// again. Nothing is guarded: an error ends the command where it arises and
// leaves xml in the state it reached.
void RenderTemplate(TXMLDocument& xml, TStrings& log, const HtmlWriter& writeHtml);
