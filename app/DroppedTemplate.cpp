/*
 * Accepts a drop only if it holds exactly one file and nothing else; other items are checked
 * first, so they are reported even when a file came with them.
 */
#include "app/DroppedTemplate.h"

#include <filesystem>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"

namespace {

// A dropped text as an error names it: on one line, cut when long.
AnsiString Named(const WideString& item) { return "\"" + WideToAnsi(OneLine(item, 80)) + "\""; }

}  // namespace

WideString DroppedTemplate(const TDroppedItems& items) {
    const char* const what = "; drop one template file on the window";
    if (!items.others.empty()) throw Exception(Named(items.others.front()) + " is not a file" + what);
    if (items.files.size() != 1)
        throw Exception(Format("%d files were dropped", static_cast<int>(items.files.size())) + what);
    const WideString& path = items.files.front();
    std::error_code ec;
    // With an error code the query returns false instead of throwing, so a path that cannot be
    // examined is returned like a file's.
    if (std::filesystem::is_directory(WideToUtf8(path), ec)) throw Exception(Named(path) + " is a folder" + what);
    return path;
}

