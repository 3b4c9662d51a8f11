/*
 * Turns context menu requests and the mouse's side buttons over the web view into calls of the
 * handlers given to Set. The menu is built anew for each request, while the side buttons are
 * caught by an event filter on the whole application; both read the same handlers_. The object is
 * a child of the view and is deleted with it.
 */
#include "vcl/ViewCommands.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

ViewCommands::ViewCommands(QWebEngineView& view) : QObject(&view), view_(view) {}

void ViewCommands::Set(TViewCommands handlers) {
    handlers_ = std::move(handlers);
    // A later call replaces the handlers only: a second connection would open the menu twice for
    // one request.
    if (set_) return;
    set_ = true;
    view_.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
    // The page's widget inside the view, which the engine makes, gets the
    // mouse: its buttons are watched where the application hands them out.
    qApp->installEventFilter(this);
}

bool ViewCommands::eventFilter(QObject* watched, QEvent* event) {
    // The filter is handed the events of the whole application, so the cheap test of the type
    // comes first.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != &view_ && !view_.isAncestorOf(widget))) return false;
    const auto button = static_cast<QMouseEvent*>(event)->button();
    if (button != Qt::BackButton && button != Qt::ForwardButton) return false;
    // Taken on its release, as a browser takes it; the press goes nowhere.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto& go = button == Qt::BackButton ? handlers_.back : handlers_.forward;
        if (go) go();
    }
    // Both press and release stop here, even when the handler is empty, so the engine's widget
    // does not act on them.
    return true;
}

void ViewCommands::ShowMenu(const QPoint& at) {
    QMenu menu(&view_);
    auto add = [&](const QString& text, const std::function<void()>& run, bool enabled) {
        // A command without a handler is left out, not greyed.
        if (!run) return;
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, &menu, [run] { run(); });
    };
    // With back set but canGoBack empty, Back is listed and disabled.
    add(QStringLiteral("Back"), handlers_.back, handlers_.canGoBack && handlers_.canGoBack());
    add(QStringLiteral("Forward"), handlers_.forward, handlers_.canGoForward && handlers_.canGoForward());
    add(QStringLiteral("Reload"), handlers_.reload, true);
    menu.addSeparator();
    QWebEnginePage* page = view_.page();
    add(QStringLiteral("Copy"), [page] { page->triggerAction(QWebEnginePage::Copy); }, page->hasSelection());
    add(QStringLiteral("Select all"), [page] { page->triggerAction(QWebEnginePage::SelectAll); }, true);
    menu.addSeparator();
    add(QStringLiteral("Open in browser"), handlers_.openInBrowser, true);
    menu.exec(view_.mapToGlobal(at));
}
