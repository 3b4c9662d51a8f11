// The push button. Space, Return and Enter press it when it has the focus;
// it is never a default or cancel button.
#pragma once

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
    // error box.
    void Click();

private:
    AnsiString caption_;
    TNotifyEvent onClick_;
};

// Registers TButton with its Caption and OnClick; runs once.
const TComponentClass& RegisterButtonClass();
