/*
 * Keeps a template's given name with the path mapped from it, and cuts the display name from that
 * path.
 */
#include "template/TemplateFile.h"

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

// path_ is mapped from the member, as the parameter is moved from; fileName_ must stay declared
// first.
TTemplateFile::TTemplateFile(WideString fileName)
    : fileName_(std::move(fileName)), path_(DriveMappedPath(fileName_)) {}

WideString TTemplateFile::Name() const {
    const std::size_t slash = path_.find_last_of('/');
    return Utf8ToWide(slash == std::string::npos ? path_ : path_.substr(slash + 1));
}
