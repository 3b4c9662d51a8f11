// A bar that says what went wrong, for a form to show above what it is
// about (Align = alTop): a heading (where and why) in the form's font and,
// when there is one, a line of text in a fixed-pitch font with a mark under
// one of its characters; below them, the problems met besides, one line
// each, newest last, with their count when there are several. It never
// takes the focus; its texts can be selected with the mouse and copied
// (CopySelection, which the form calls for Ctrl+C). Its height follows what
// it shows at its width. Shown by ShowError or ShowProblems, hidden by
// Clear.
#pragma once

#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"

class TErrorBar : public TControl {
public:
    explicit TErrorBar(TComponent* owner);

    // Shows the bar with heading and, unless it is empty, line: the mark
    // goes under line's UTF-16 unit markIndex (its length: just after its
    // end; below 0: no mark). The line is shown as it is, on one line; a
    // long one is shifted to keep the mark in sight.
    void ShowError(const WideString& heading, const WideString& line = WideString(), int markIndex = -1);
    // Shows problems below the heading (the bar without a heading when
    // there is none), in place of those shown before; none: the list goes.
    void ShowProblems(const std::vector<WideString>& problems);
    // At most this many of the newest problems are listed; the count says
    // how many there are.
    static constexpr int MaxListed = 6;
    // Hides the bar; it shows nothing until the next ShowError or
    // ShowProblems.
    void Clear();

    // The text selected in the bar, and its copy to the clipboard: false
    // when nothing is selected.
    WideString SelectedText() const;
    bool CopySelection() const;

    const WideString& Heading() const { return heading_; }
    const std::vector<WideString>& Problems() const { return problems_; }
    const WideString& Line() const { return line_; }
    int MarkIndex() const { return markIndex_; }

protected:
    void BoundsChanged() override;

private:
    void FitHeight();
    void Update();

    WideString heading_;
    std::vector<WideString> problems_;
    WideString line_;
    int markIndex_ = -1;
};

// Registers TErrorBar; runs once.
const TComponentClass& RegisterErrorBarClass();
