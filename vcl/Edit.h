// The single-line edit box.
#pragma once

#include "rtl/Classes.h"
#include "vcl/Controls.h"

class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);

    AnsiString Text() const;
    void SetText(const AnsiString& text);

    bool TakesTextDrops() const override { return true; }
};

// Registers TEdit with its Text; runs once.
const TComponentClass& RegisterEditClass();
