/*
 * Resolves a template path for opening and for display, with DriveMappedPath recognising drive
 * paths in both.
 */
#include "app/TemplateArgument.h"

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

WideString TemplateFileName(std::string_view path, std::string_view currentFolder) {
    const WideString given = FileNameToWide(path);
    // An empty currentFolder leaves a relative path relative.
    if (currentFolder.empty() || DriveMappedPath(given).starts_with('/')) return given;
    std::string joined(currentFolder);
    if (joined.back() != '/') joined += '/';
    joined += path;
    return FileNameToWide(joined);
}

std::string TemplateShownAs(std::string_view path) {
    const WideString given = Utf8ToWide(path);
    const std::string mapped = DriveMappedPath(given);
    // When nothing was mapped, the original bytes are returned, not their round trip through wide
    // text.
    return mapped == WideToUtf8(given) ? std::string(path) : mapped;
}
