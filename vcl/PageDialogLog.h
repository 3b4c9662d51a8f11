// The log of the script dialogs of the pages in the HTML view. For the
// library's own sources.
#pragma once

#include <cstddef>
#include <string_view>

#include "rtl/System.h"

class TStrings;

enum class PageDialog { Alert, Confirm, Prompt };

// Writes the pages' script dialogs into the lines it is given, one line
// each: "Page alert: <text>", "Page confirm: <text> (answered Cancel)",
// "Page prompt: <text> (answered Cancel)", the text on one line and cut to
// textMost characters (OneLine). Each page logs most dialogs at most, and
// then the line "Page dialogs: more than <most> from this page; the rest are
// not shown", and nothing more until NewPage starts the count again. Without
// lines (the default), a dialog is dropped and not counted.
//
// The lines are added as a handler (CallHandler): an exception that they
// raise shows in the error box. They must outlive the log or be taken back
// first.
class PageDialogLog {
public:
    PageDialogLog(int most, std::size_t textMost);

    void SetLines(TStrings* lines);
    // The next dialogs are of another page.
    void NewPage();
    // A page showed a dialog with text.
    void Shown(PageDialog kind, std::u16string_view text);

private:
    WideString Line(PageDialog kind, std::u16string_view text) const;

    int most_;
    std::size_t textMost_;
    TStrings* lines_ = nullptr;
    // The page's dialogs so far, counted up to one past what is logged.
    int dialogs_ = 0;
};
