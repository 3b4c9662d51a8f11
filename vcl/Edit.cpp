/*
 * Wraps a QLineEdit as a control whose text is kept only in the widget, so that reading and
 * setting it convert each time.
 */
#include "vcl/Edit.h"

#include <QLineEdit>

#include "vcl/NativeControl.h"
#include "vcl/QtText.h"
#include "vcl/core/FormBinder.h"

namespace {

// The cast holds because the constructor gives every TEdit a QLineEdit as its widget.
QLineEdit* LineOf(const TEdit& edit) { return static_cast<QLineEdit*>(WidgetOf(edit)); }

}  // namespace

TEdit::TEdit(TComponent* owner) : TControl(owner, std::make_unique<NativeControl>(new QLineEdit)) {}

AnsiString TEdit::Text() const { return FromQt(LineOf(*this)->text()); }

void TEdit::SetText(const AnsiString& text) { LineOf(*this)->setText(ToQt(text)); }

const TComponentClass& RegisterEditClass() {
    static TComponentClass& registered = []() -> TComponentClass& {
        TComponentClass& edit = RegisterComponentClass("TEdit", &RegisterControlClass(), ControlFactory<TEdit>());
        AnsiStringProperty(edit, "Text", &TEdit::SetText);
        return edit;
    }();
    return registered;
}
