// The native side of the window library: the Qt widget behind each control.
// The library itself and the window tests use it; the program's own code
// never includes it.
#pragma once

#include <QPointer>
#include <QWidget>

#include "vcl/Controls.h"

class TForm;
class TMemo;
class TWebBrowser;
class QPlainTextEdit;
class QWebEngineView;
class QMessageBox;

// A control's widget. The control owns it and deletes it with itself, unless
// Qt deleted it already with its parent.
struct NativeControl {
    explicit NativeControl(QWidget* w) : widget(w) {}
    virtual ~NativeControl() { delete widget.data(); }
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    QPointer<QWidget> widget;
};

inline QWidget* WidgetOf(const TControl& control) { return control.Native().widget.data(); }
// The top-level window of a form.
QWidget* WindowOf(const TForm& form);
// The widget that a form's controls are placed on.
QWidget* ClientOf(const TForm& form);
QPlainTextEdit* EditorOf(const TMemo& memo);
QWebEngineView* WebViewOf(const TWebBrowser& browser);
// The document that the view was last given to show, as the engine is
// served it (UTF-8); empty before the first.
QByteArray WrittenDocumentOf(const TWebBrowser& browser);

// Prepares the HTML engine; TApplication::Initialize calls it before the
// toolkit starts.
void PrepareHtmlEngine();
