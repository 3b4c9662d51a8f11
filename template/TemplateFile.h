// A display template's file as the program names it.
#pragma once

#include <string>

#include "rtl/System.h"

// A template file: the document object's FileName of it, and the
// file-system path that name maps to (DriveMappedPath), mapped once when the
// file is named, for whoever needs the file itself (a watch of it, the
// folder its page's relative addresses name, a check for the same file).
class TTemplateFile {
public:
    TTemplateFile() = default;
    explicit TTemplateFile(WideString fileName);

    const WideString& FileName() const { return fileName_; }
    const std::string& Path() const { return path_; }
    // The file's name without its folder, as a caption or a message shows
    // it; a byte of the path that is not UTF-8 shows as U+FFFD.
    WideString Name() const;

private:
    WideString fileName_;
    std::string path_;
};
