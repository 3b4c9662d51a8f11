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
#include "vcl/Keys.h"
#include "vcl/core/FormBinder.h"

struct TFormWindow;
struct TFormClient;
class TApplication;

// Where a form's window opens: at its stored place (poDesigned), or in the
// middle of the screen's free area (poScreenCenter), made smaller where the
// screen is smaller, so that the whole window is on the screen.
enum TPosition { poDesigned, poScreenCenter };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    // The same from a wide text, which the title shows whole whatever the
    // code page (Caption() then holds it in the code page).
    void SetCaption(const WideString& caption);

    // The window's icon, from an SVG image; empty: the toolkit's default.
    void SetIcon(std::string_view svg);

    // The window's place on the screen and its outer size, frame included.
    // Left, Top, Width and Height give what was set; the window itself may
    // since have been moved or resized by the user.
    void SetBounds(int left, int top, int width, int height) override;

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position);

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

    // With KeyPreview set, OnKeyDown runs for every key pressed in the
    // window, whichever of its controls has the focus, before the control
    // gets it; a key the handler sets to 0 goes no further.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview);
    const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
    void SetOnKeyDown(TKeyEvent handler);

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
    // Whether the window is on the screen.
    bool Visible() const override;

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
    friend struct TFormClient;
    friend class TApplication;
    class KeyFilter;
    void ApplyGeometry();
    void WindowShown();
    void WindowClosed();
    bool TakesTextDrop(const QWidget* widget) const;
    void UpdateKeyFilter();
    bool KeyPressed(TKeyCode& key, TShiftState shift);

    TFormWindow* window_;
    std::unique_ptr<NativeControl> client_;
    AnsiString caption_;
    TPosition position_ = poDesigned;
    bool keyPreview_ = false;
    TKeyEvent onKeyDown_;
    std::unique_ptr<KeyFilter> keyFilter_;
    TColor color_ = clBtnFace;
    TFont font_;
    int designTextHeight_ = 0;
    TNotifyEvent onCreate_;
    TDropFilesEvent onDropFiles_;
    std::unique_ptr<TDropTarget> dropTarget_;
    bool shownOnce_ = false;
    // The frame's margins that the geometry was last applied with, and the
    // place it was given.
    int appliedMargins_[4] = {0, 0, 0, 0};
    int placedLeft_ = 0, placedTop_ = 0;
    // Set by the application on its main form: closing it ends the run.
    bool endsRun_ = false;
};

// The top-level window of a form.
QWidget* WindowOf(const TForm& form);
// The widget that a form's controls are placed on.
QWidget* ClientOf(const TForm& form);

// Registers TForm with the settings a description stores for a form
// (caption, position, colour, font, OnCreate, KeyPreview and OnKeyDown, the
// text height it was made for); runs once. A form is made by its own class, and the description fills it in.
const TComponentClass& RegisterFormClass();
