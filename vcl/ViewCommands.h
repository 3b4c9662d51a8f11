// The commands a user gives the HTML view's page by the mouse: its context
// menu and the mouse's back and forward buttons. For the library's own
// sources.
#pragma once

#include <QObject>

#include "vcl/core/PageEvents.h"

class QWebEngineView;

// Once given handlers, the view's context menu offers only what works here:
// Back, Forward, Reload, Copy, Select all and Open in browser, each enabled
// where it can be done (Copy where the page has a selection); and the
// mouse's back and forward buttons, pressed over the view, go back and
// forward. Without handlers the view keeps the engine's own menu.
class ViewCommands : public QObject {
public:
    explicit ViewCommands(QWebEngineView& view);
    void Set(TViewCommands handlers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowMenu(const QPoint& at);

    QWebEngineView& view_;
    TViewCommands handlers_;
    bool set_ = false;
};
