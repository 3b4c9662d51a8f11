// The standard controls: push button, multi-line text box, single-line edit
// box.
#pragma once

#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"

class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

    // Runs OnClick as a click does: an exception it raises goes to the
    // application's error box.
    void Click();

private:
    AnsiString caption_;
    TNotifyEvent onClick_;
};

// A multi-line text box. The user may edit it; it has no scroll bars, long
// lines wrap at its width, Return starts a new line and Tab moves the focus
// on. Its lines are a TStrings:
//   - Count and Get see the lines of the text; a line break at the very end
//     opens no line of its own.
//   - Add puts the text on a new line after everything the box holds: when
//     the box's text ends in a line break, the text fills that empty last
//     line; a line break follows it either way. Line breaks inside the text
//     (CR LF, CR or LF) make several lines. Nothing is removed.
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    TStrings* Lines() const { return lines_.get(); }
    // The whole text, its line breaks as CR LF.
    AnsiString Text() const;
    // Replaces the lines by these, each followed by a line break.
    void SetLines(const std::vector<WideString>& lines);

private:
    std::unique_ptr<TStrings> lines_;
};

class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);

    AnsiString Text() const;
    void SetText(const AnsiString& text);
};
