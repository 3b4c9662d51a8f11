// The buttons' commands on the pieces they work on. The main window's
// handlers run them on its components, and --run runs them without a window
// (app/RunCommand.h), so that both show the same.
#pragma once

#include <string_view>

#include "rtl/Classes.h"
#include "template/RenderTemplate.h"
#include "xmldom/XMLDoc.h"

// Button1: renders the template that xml holds (see RenderTemplate): its
// leading comment to log, the page to writeHtml.
void RenderCommand(TXMLDocument& xml, TStrings& log, const HtmlWriter& writeHtml);

// Button2: the caption of the file-name demo, the bare name of "C:\abc.doc".
AnsiString FileNameDemoCaption();

// The document object's FileName for a template named on the command line:
// a path that the document object takes as absolute (one beginning with '/',
// or a drive path "X:\..." that it maps) as it stands, any other taken from
// currentFolder. The path's bytes are read as UTF-8 whatever the locale, as
// the document object hands its path to the file system in UTF-8.
WideString TemplateFileName(std::string_view path, std::string_view currentFolder);
