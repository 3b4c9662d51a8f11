// The application object: it starts the toolkit, creates the forms, runs the
// message loop until the main form closes, and destroys the forms with their
// components. Handlers run as vcl/Handlers.h says, with their errors in the
// standard error box; an exception never travels through the toolkit,
// because the library catches it where it calls the handler.
#pragma once

#include <type_traits>

#include "rtl/Classes.h"
#include "rtl/System.h"

class TForm;

// What the toolkit and the HTML engine may print on stderr.
enum class TDiagnostics {
    Errors,  // real errors only: the toolkit's critical and fatal messages, the engine's fatal ones
    All,     // everything they have to say
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the toolkit; before any form, and after the HTML engine was
    // prepared when the program shows one (PrepareHtmlEngine,
    // vcl/WebBrowser.h). argc and argv must live as long as the application.
    // Raises Exception, with the toolkit not started, when the toolkit's
    // display cannot be opened. When the toolkit cannot start all the same,
    // or later loses its display, one line on stderr says why and the process
    // ends with status 1 (vcl/Display.h). The toolkit keeps its caches in
    // memory.
    void Initialize(int& argc, char** argv, TDiagnostics diagnostics);

    // Creates a form owned by the application, stores it into reference, and
    // then runs its OnCreate. The first form created is the main form. When
    // the constructor fails (its description cannot be read), the failure
    // propagates and reference stays as it was.
    template <class T>
    void CreateForm(T*& reference) {
        static_assert(std::is_base_of_v<TForm, T>);
        T* form = new T(this);
        reference = form;
        if (!mainForm_) SetMainForm(form);
        form->DoCreate();
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and dispatches input until it is closed; then
    // destroys the forms with their components.
    void Run();
    // Destroys the forms that are left and shuts the toolkit down, for the
    // end of the program.
    void Shutdown();

    // The title made from the program file's name, which the error box shows
    // as its caption.
    AnsiString Title() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void SetMainForm(TForm* form);
    void DestroyForms();

    TForm* mainForm_ = nullptr;
    TComponent* mainComponent_ = nullptr;  // the same form, as the component it is
};

extern TApplication* Application;
