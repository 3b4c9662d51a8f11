// The multi-line text box. The user may edit it; it has no scroll bars, long
// lines wrap at its width, Return starts a new line and Tab moves the focus
// on. Its lines are a TStrings:
//   - Count and Get see the lines of the text; a line break at the very end
//     opens no line of its own.
//   - Add puts the text on a new line after everything the box holds: when
//     the box's text ends in a line break, the text fills that empty last
//     line; a line break follows it either way. Line breaks inside the text
//     (CR LF, CR or LF) make several lines. Nothing is removed.
#pragma once

#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"

class QPlainTextEdit;

class TMemo : public TControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    TStrings* Lines() const { return lines_.get(); }
    // The whole text, its line breaks as CR LF.
    AnsiString Text() const;
    // Replaces the lines by these, each followed by a line break.
    void SetLines(const std::vector<WideString>& lines);

    bool TakesTextDrops() const override { return true; }

private:
    std::unique_ptr<TStrings> lines_;
};

// The memo's editor widget, for the library and the window tests.
QPlainTextEdit* EditorOf(const TMemo& memo);

// Registers TMemo with its Lines.Strings; runs once.
const TComponentClass& RegisterMemoClass();
