// The template named on the command line, as the document object's path.
#pragma once

#include <string_view>

#include "rtl/System.h"

// The document object's FileName for a template named on the command line:
// a path that the document object takes as absolute (one beginning with '/',
// or a drive path "X:\..." that it maps) as it stands, any other taken from
// currentFolder. The path's bytes are read as UTF-8 whatever the locale, as
// the document object hands its path to the file system in UTF-8; bytes
// that are not UTF-8 are kept as the file system's (FileNameToWide), so
// that every existing file opens.
WideString TemplateFileName(std::string_view path, std::string_view currentFolder);
// The template named on the command line as a diagnostic names it: as it was
// given, but a drive path as the file system has it ("/mnt/d/...").
std::string TemplateShownAs(std::string_view path);
