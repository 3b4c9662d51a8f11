// Controls: the visible components of a form. TControl is the base of every
// control, TWinControl of every control that holds others (a form); the two
// keep each other's parent and child links, so they live in one unit. Each
// control owns a native widget, which this header does not show: WidgetOf
// is for the library's sources and the window tests.
#pragma once

#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"
#include "vcl/core/ClassRegistry.h"

struct NativeControl;
class TWinControl;
class QWidget;

// How a control is placed in its parent: where it stands (alNone), or along
// one of the parent's edges, or over all the room the others leave
// (alClient). An aligned control follows its parent's size.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    // Where the control stands in its parent (see TAlign). Aligned controls
    // are laid out in the order they joined the parent: those along the top
    // and the bottom first, then those at the left and the right, then the
    // client ones over what is left.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    // Whether the control is shown with its parent; a hidden aligned control
    // takes no room.
    virtual bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    // The control's place in its parent's tab order, counted from 0. Setting
    // it moves the control there; a place past the end means the last one.
    int TabOrder() const;
    void SetTabOrder(int order);

    bool Focused() const;
    void SetFocus();

    // Whether a text dragged onto the control goes into it, as into a text
    // box; otherwise whatever is dropped on it goes to its form.
    virtual bool TakesTextDrops() const { return false; }

    NativeControl& Native() const { return *native_; }

protected:
    TControl(TComponent* owner, std::unique_ptr<NativeControl> native);
    // Called after the bounds changed.
    virtual void BoundsChanged() {}

    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;

private:
    friend class TWinControl;
    std::unique_ptr<NativeControl> native_;
    TWinControl* parent_ = nullptr;
    TAlign align_ = alNone;
    bool visible_ = true;
};

// A control that holds other controls and keeps their tab order.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    // The child controls in tab order.
    const std::vector<TControl*>& TabList() const { return tabList_; }

    // Multiplies every child's place and size by m / d, rounded to the
    // nearest pixel.
    void ScaleControls(int m, int d);

    // The widget that child controls are placed on.
    virtual NativeControl& ClientNative() const { return Native(); }

    // Lays out the aligned children over the client widget's present size;
    // runs by itself whenever a child changes and, for a form, whenever its
    // window is resized.
    void AlignControls();

protected:
    using TControl::TControl;
    // Called when a child was added, removed, moved, resized, shown or
    // hidden, after the aligned children were laid out again.
    virtual void ChildrenChanged() {}

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void MoveInTabOrder(TControl* control, int order);
    void UpdateTabChain();
    void ChildChanged();

    std::vector<TControl*> tabList_;
    // The children in the order they joined, which the layout follows.
    std::vector<TControl*> aligned_;
    bool aligning_ = false;
};

// The control's widget; nullptr once the toolkit has deleted it.
QWidget* WidgetOf(const TControl& control);

// m * v / d rounded half away from zero, as place scaling uses it.
int MulDiv(int v, int m, int d);

// Registers TControl, the base of the control classes, with the place, the
// alignment (Align = alClient), whether it is shown (Visible) and the tab
// order that every control reads from a description; runs once.
const TComponentClass& RegisterControlClass();

// How a description makes a control of class T: owned by the form, placed
// on the component the description nests it in.
template <class T>
TComponentClass::Factory ControlFactory() {
    return [](TComponent* owner, TComponent* parent) {
        auto* control = new T(owner);
        control->SetParent(dynamic_cast<TWinControl*>(parent));
        return control;
    };
}
