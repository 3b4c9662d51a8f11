#include "vcl/Application.h"

#include <QApplication>

#include "rtl/SysUtils.h"
#include "vcl/Display.h"
#include "vcl/Form.h"
#include "vcl/Handlers.h"
#include "vcl/Startup.h"

namespace {

// The toolkit's application: it dispatches input to the handlers, which the
// library guards itself; this last guard only keeps an exception that slipped
// through from leaving the message loop.
class VclApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            HandleException(std::current_exception());
            return false;
        }
    }
};

VclApplication* toolkit = nullptr;

TApplication theApplication;

}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() {
    // An error box while no window is active belongs to the main form.
    SetErrorBoxOwner([this]() -> QWidget* {
        return mainForm_ && mainForm_->Visible() ? WindowOf(*mainForm_) : nullptr;
    });
}

TApplication::~TApplication() {
    Shutdown();
    SetErrorBoxOwner(nullptr);
}

void TApplication::Initialize(int& argc, char** argv, TDiagnostics diagnostics) {
    if (toolkit) return;
    // Held until the toolkit has its own connection to the display.
    const THeldDisplay display = RequireDisplay();
    KeepShaderCachesInMemory();
    if (diagnostics == TDiagnostics::Errors) ShowOnlyErrors();
    StartToolkit([&] { toolkit = new VclApplication(argc, argv); });
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::SetMainForm(TForm* form) {
    mainForm_ = form;
    mainComponent_ = form;
    form->endsRun_ = true;
}

void TApplication::Run() {
    if (toolkit && mainForm_) {
        mainForm_->Show();
        QApplication::exec();
    }
    DestroyForms();
}

void TApplication::DestroyForms() {
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TApplication::Shutdown() {
    DestroyForms();
    delete toolkit;
    toolkit = nullptr;
}

AnsiString TApplication::Title() const { return ProgramTitle(); }

void TApplication::Notification(TComponent* component, TOperation operation) {
    // The form is gone by now: only its address, taken while it lived, is
    // compared.
    if (operation == opRemove && component == mainComponent_) {
        mainForm_ = nullptr;
        mainComponent_ = nullptr;
    }
}
