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

protected:
    using TControl::TControl;
    // Called when a child was added, removed, moved or resized.
    virtual void ChildrenChanged() {}

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void MoveInTabOrder(TControl* control, int order);
    void UpdateTabChain();

    std::vector<TControl*> tabList_;
};

// The control's widget; nullptr once the toolkit has deleted it.
QWidget* WidgetOf(const TControl& control);

// m * v / d rounded half away from zero, as place scaling uses it.
int MulDiv(int v, int m, int d);

// Registers TControl, the base of the control classes, with the place and
// tab order that every control reads from a description; runs once.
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
