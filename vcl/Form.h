// Forms: top-level windows built from their stored form description (see
// vcl/core/FormBinder.h). A form's class publishes its fields and handlers,
// its constructor reads the description (ReadDescription), and
// TApplication::CreateForm then runs its OnCreate. The form's font is used by
// all its controls.
#pragma once

#include <memory>
#include <string_view>

#include "rtl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/FormDrops.h"
#include "vcl/Graphics.h"
#include "vcl/core/FormBinder.h"

struct TFormWindow;
class TApplication;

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
    // The text height the description was made for; 0 (the default): it
    // names none, and nothing is scaled.
    void SetDesignTextHeight(int height) { designTextHeight_ = height; }

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }

    // Once set, whatever is dragged onto the window can be dropped on any of
    // its controls (vcl/FormDrops.h), and OnDropFiles runs with what was
    // dropped once the drop is over.
    const TDropFilesEvent& OnDropFiles() const { return onDropFiles_; }
    void SetOnDropFiles(TDropFilesEvent handler);

    // Shows the window in its normal state; the first control in tab order
    // takes the focus.
    void Show();
    // Closes the window; closing the application's main form ends its
    // message loop.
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
    // Reads the stored description of the form's class; sourceName names it
    // in the errors. The classes it names must be registered (TForm's own
    // class is registered here).
    void ReadDescription(std::string_view text, const AnsiString& sourceName, const TPublishedTable& published);

    void ChildrenChanged() override;

private:
    friend struct TFormWindow;
    friend class TApplication;
    void ApplyGeometry();
    void WindowShown();
    void WindowClosed();
    bool TakesTextDrop(const QWidget* widget) const;

    TFormWindow* window_;
    std::unique_ptr<NativeControl> client_;
    AnsiString caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    int designTextHeight_ = 0;
    TNotifyEvent onCreate_;
    TDropFilesEvent onDropFiles_;
    std::unique_ptr<TDropTarget> dropTarget_;
    bool shownOnce_ = false;
    // Set by the application on its main form: closing it ends the run.
    bool endsRun_ = false;
};

// The top-level window of a form.
QWidget* WindowOf(const TForm& form);
// The widget that a form's controls are placed on.
QWidget* ClientOf(const TForm& form);

// Registers TForm with the settings a description stores for a form
// (caption, colour, font, OnCreate, the text height it was made for); runs
// once. A form is made by its own class, and the description fills it in.
const TComponentClass& RegisterFormClass();
