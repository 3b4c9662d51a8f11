// A bar that says what went wrong, for a form to show above what it is
// about (Align = alTop): a heading (where and why) in the form's font and,
// when there is one, a line of text in a fixed-pitch font with a mark under
// one of its characters. It never takes the focus, and its height follows
// what it shows at its width. Shown by ShowError, hidden by Clear.
#pragma once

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
    // Hides the bar; it shows nothing until the next ShowError.
    void Clear();

    const WideString& Heading() const { return heading_; }
    const WideString& Line() const { return line_; }
    int MarkIndex() const { return markIndex_; }

protected:
    void BoundsChanged() override;

private:
    void FitHeight();

    WideString heading_;
    WideString line_;
    int markIndex_ = -1;
};

// Registers TErrorBar; runs once.
const TComponentClass& RegisterErrorBarClass();
