#include "vcl/Button.h"

#include <QKeyEvent>
#include <QPushButton>

#include "vcl/Handlers.h"
#include "vcl/NativeControl.h"
#include "vcl/QtText.h"
#include "vcl/core/FormBinder.h"

namespace {

// A push button that Return and Enter press as Space does, as users expect
// of the button that has the focus. One key press is one click: a key held
// down does not repeat it.
class PushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            if (!event->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QPushButton* ButtonOf(const TButton& button) { return static_cast<QPushButton*>(WidgetOf(button)); }

}  // namespace

TButton::TButton(TComponent* owner) : TControl(owner, std::make_unique<NativeControl>(new PushButton)) {
    QPushButton* button = ButtonOf(*this);
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

void TButton::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    ButtonOf(*this)->setText(ToQt(caption));
}

void TButton::Click() {
    CallHandler([this] {
        if (onClick_) onClick_(this);
    });
}

const TComponentClass& RegisterButtonClass() {
    static TComponentClass& registered = []() -> TComponentClass& {
        TComponentClass& button = RegisterComponentClass("TButton", &RegisterControlClass(), ControlFactory<TButton>());
        AnsiStringProperty(button, "Caption", &TButton::SetCaption);
        EventProperty(button, "OnClick", &TButton::SetOnClick);
        return button;
    }();
    return registered;
}
