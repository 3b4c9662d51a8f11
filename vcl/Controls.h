// Controls: the visible components of a form. Each one is a native widget
// that the control owns; this header shows none of it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/System.h"

// Every sender of an event in this program is a component.
using TObject = TComponent;
using TNotifyEvent = std::function<void(TObject* sender)>;

// A colour: 0x00BBGGRR, or one of the system's colours.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005u);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
inline constexpr TColor clBtnText = static_cast<TColor>(0x80000012u);

struct NativeControl;
class TWinControl;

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

    // The native widget (see vcl/QtBridge.h).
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

    int ControlCount() const { return static_cast<int>(tabList_.size()); }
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

// m * v / d rounded half away from zero, as place scaling uses it.
int MulDiv(int v, int m, int d);
