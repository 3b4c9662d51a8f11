/*
 * Turns each dialog into a log line under a per-page limit: Shown counts it, picks its own line or
 * the closing notice, and hands that to the target lines.
 */
#include "vcl/PageDialogLog.h"

#include <string>

#include "rtl/Classes.h"
#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "vcl/Handlers.h"

PageDialogLog::PageDialogLog(int most, std::size_t textMost) : most_(most), textMost_(textMost) {}

void PageDialogLog::SetLines(TStrings* lines) { lines_ = lines; }

void PageDialogLog::NewPage() { dialogs_ = 0; }

void PageDialogLog::Shown(PageDialog kind, std::u16string_view text) {
    // With most_ at 3, the fourth dialog still passes, raises the count to 4 and writes the
    // notice; the fifth finds 4 > 3 and stops.
    if (!lines_ || dialogs_ > most_) return;
    ++dialogs_;
    const WideString line = dialogs_ <= most_ ? Line(kind, text)
                                              : u"Page dialogs: more than " + Utf8ToWide(std::to_string(most_)) +
                                                    u" from this page; the rest are not shown";
    TStrings* lines = lines_;
    // line is captured by reference, so the lambda has to run before Shown returns.
    CallHandler([lines, &line] { lines->Add(WideToAnsi(line)); });
}

// The line for one dialog: the text on one line, cut when it is long.
WideString PageDialogLog::Line(PageDialog kind, std::u16string_view text) const {
    const WideString shown = OneLine(text, textMost_);
    switch (kind) {
        case PageDialog::Alert: return u"Page alert: " + shown;
        case PageDialog::Confirm: return u"Page confirm: " + shown + u" (answered Cancel)";
        case PageDialog::Prompt: return u"Page prompt: " + shown + u" (answered Cancel)";
    }
    return shown;
}
