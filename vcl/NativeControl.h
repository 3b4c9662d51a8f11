// The widget behind a control. Only the window library's sources include
// this header; the program's own code never sees a Qt type.
#pragma once

#include <QPointer>
#include <QWidget>

// A control's widget. The control owns it and deletes it with itself, unless
// Qt deleted it already with its parent.
struct NativeControl {
    explicit NativeControl(QWidget* w) : widget(w) {}
    ~NativeControl() { delete widget.data(); }
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    QPointer<QWidget> widget;
};
