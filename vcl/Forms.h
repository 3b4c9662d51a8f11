// Forms and the application object.
//
// A form is a top-level window built from its stored description (see
// vcl/core/FormBinder.h): its class publishes its fields and handlers, its
// constructor reads the description, and TApplication::CreateForm then runs
// its OnCreate. The application object runs the message loop until the main
// form closes and shows the standard error box for every exception that a
// handler raises; an exception never travels through the native toolkit,
// because the library catches it where it calls the handler.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/core/FormBinder.h"

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// The font of a form, used by all its controls. Height is in pixels: a
// negative height is the character height without the internal leading (the
// em size), a positive one the cell height.
struct TFont {
    AnsiString Name = "MS Sans Serif";
    int Height = -11;
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    int Charset = 1;  // DEFAULT_CHARSET; fonts here cover every script
};

// What was dropped on a form: the paths of the local files (folders too),
// and for every other item what it is (a web address, a text).
struct TDroppedItems {
    std::vector<WideString> files;
    std::vector<WideString> others;
};
using TDropFilesEvent = std::function<void(TObject* sender, const TDroppedItems& items)>;

struct TFormWindow;
class DropTarget;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);

    // The window's place on the screen and its outer size, frame included.
    // Left, Top, Width and Height give what was set; the window itself may
    // since have been moved or resized by the user.
    void SetBounds(int left, int top, int width, int height) override;

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    // The height of the font's text in pixels, as the system measures it.
    int MeasuredTextHeight() const;
    // The text height the description was made for; 0 when it names none.
    int DesignTextHeight() const { return designTextHeight_; }
    void SetDesignTextHeight(int height) { designTextHeight_ = height; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }

    // Once set, whatever is dragged onto the window can be dropped on any of
    // its controls, as a copy (the source keeps its files), and OnDropFiles
    // runs with what was dropped once the drop is over. A text dragged onto
    // a text box still goes into the box.
    const TDropFilesEvent& OnDropFiles() const { return onDropFiles_; }
    void SetOnDropFiles(TDropFilesEvent handler);

    // Shows the window in its normal state; the first control in tab order
    // takes the focus.
    void Show();
    // Closes the window; closing the main form ends the message loop.
    void Close();
    bool Visible() const;

    // Runs OnCreate; an exception it raises goes to the error box and the
    // form stays.
    void DoCreate();

    // Called once the description is read: scales the controls when the
    // font's text height differs from the one the description was made for.
    void Loaded();

    NativeControl& ClientNative() const override;

protected:
    // Reads the stored description; sourceName names it in the errors.
    void ReadFormText(std::string_view text, const AnsiString& sourceName, const TPublishedTable& published);

    void ChildrenChanged() override;

private:
    friend struct TFormWindow;
    friend class DropTarget;
    void ApplyGeometry();
    void WindowShown();
    void WindowClosed();

    TFormWindow* window_;
    std::unique_ptr<NativeControl> client_;
    AnsiString caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    int designTextHeight_ = 0;
    int pixelsPerInch_ = 96;
    TNotifyEvent onCreate_;
    TDropFilesEvent onDropFiles_;
    std::unique_ptr<DropTarget> dropTarget_;
    bool geometryPending_ = false;
    bool shownOnce_ = false;
};

// Registers the window library's own component classes; runs once.
void RegisterStandardClasses();

// What the toolkit and the HTML engine may print on stderr.
enum class TDiagnostics {
    Errors,  // real errors only: the toolkit's critical and fatal messages, the engine's fatal ones
    All,     // everything they have to say
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Prepares the toolkit and the HTML engine; before any form. argc and
    // argv must live as long as the application. Raises Exception, with the
    // toolkit not started, when the toolkit's display cannot be opened. The
    // toolkit and the engine keep their caches in memory.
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
        if (!mainForm_) mainForm_ = form;
        form->DoCreate();
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and dispatches input until it is closed; then
    // destroys the forms with their components.
    void Run();
    // Destroys the forms that are left and shuts the toolkit down, for the
    // end of the program.
    void Shutdown();

    // The program file's full path and the title made from it.
    const AnsiString& ExeName() const { return exeName_; }
    AnsiString Title() const;

    // Calls handler; an exception it raises is shown in the error box.
    template <class F>
    void CallHandler(F&& handler) noexcept {
        EnterHandler();
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
        LeaveHandler();
    }
    // True while a handler runs, its error box included: the box's own
    // message loop delivers events and timers meanwhile.
    bool InHandler() const { return handlerDepth_ > 0; }
    // Runs action as a handler from the message loop, after the events before
    // it, and never inside another handler: while one runs (showing its error
    // box, say), the action waits until it has ended. Without a toolkit it
    // runs at once.
    void Queue(std::function<void()> action);
    // Shows the error box for the exception (the one being handled when
    // none is given).
    void HandleException(std::exception_ptr error = std::current_exception()) noexcept;
    // The standard error box: the message with the full-stop rule as text,
    // the title as caption, an error icon and OK. Ctrl+C in the box copies
    // its caption and text.
    void ShowException(const AnsiString& message);

    // Puts a recorder in place of the error box (an empty one restores the
    // box) and returns the one before.
    using ErrorBox = std::function<void(const AnsiString& caption, const AnsiString& text)>;
    ErrorBox SetErrorBox(ErrorBox box);

private:
    friend class TForm;
    void FormDestroyed(TForm* form);
    void DestroyForms();
    void EnterHandler() noexcept { ++handlerDepth_; }
    void LeaveHandler() noexcept;
    void RunQueued() noexcept;

    TForm* mainForm_ = nullptr;
    AnsiString exeName_;
    ErrorBox errorBox_;
    int handlerDepth_ = 0;
    std::vector<std::function<void()>> queued_;
    bool runScheduled_ = false;
};

extern TApplication* Application;
