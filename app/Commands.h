// Pieces that the main window and --run (app/RunCommand.h) share, so that
// both show the same: the file-name demo, and the template named on the
// command line. The other buttons' commands live in template/, xmldemo/ and
// hex/.
#pragma once

#include <string_view>

#include "rtl/System.h"

// Button2: the caption of the file-name demo, the bare name of "C:\abc.doc".
AnsiString FileNameDemoCaption();

// The document object's FileName for a template named on the command line:
// a path that the document object takes as absolute (one beginning with '/',
// or a drive path "X:\..." that it maps) as it stands, any other taken from
// currentFolder. The path's bytes are read as UTF-8 whatever the locale, as
// the document object hands its path to the file system in UTF-8.
WideString TemplateFileName(std::string_view path, std::string_view currentFolder);
