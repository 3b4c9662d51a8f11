/*
 * Answers what the engine asks of a page: script dialogs are logged and refused, and console
 * messages and navigations go to the handlers, if set. An event filter on the application notes
 * when the user last clicked or pressed an activating key in the view, and acceptNavigationRequest
 * uses that note up. The filter finds the view through parent(), so with a parent that is no
 * widget no action is noted.
 */
#include "vcl/ViewPage.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "vcl/PageDialogLog.h"
#include "vcl/QtText.h"

namespace {

// The engine's own question before it leaves a page that asked to be kept.
QString LeavePageQuestion() {
    // Compared with the question's text in javaScriptConfirm, so the wording must stay exactly the
    // engine's.
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace

ViewPage::ViewPage(QWebEngineProfile* profile, QObject* parent, PageDialogLog& dialogs)
    : QWebEnginePage(profile, parent), dialogs_(dialogs) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool ViewPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonRelease && type != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* view = qobject_cast<QWidget*>(parent());
    if (!widget || !view || (widget != view && !view->isAncestorOf(widget))) return false;
    if (type == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::MiddleButton) return false;
    } else {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
    }
    userActed_ = std::chrono::steady_clock::now();
    // The action is only noted; false lets it travel on to the page.
    return false;
}

bool ViewPage::TakeUserAction() {
    // After a click at 0 s, a call at 3 s gives true and clears the note, so another at 4 s gives
    // false. A first call at 5 s or later gives false too.
    const bool acted = userActed_ && std::chrono::steady_clock::now() - *userActed_ < std::chrono::seconds(5);
    userActed_.reset();
    return acted;
}

void ViewPage::javaScriptAlert(const QUrl&, const QString& text) { dialogs_.Shown(PageDialog::Alert, Utf16Of(text)); }

bool ViewPage::javaScriptConfirm(const QUrl&, const QString& text) {
    // Tested before the log, so that leaving a page adds no entry.
    if (text == LeavePageQuestion()) return true;
    dialogs_.Shown(PageDialog::Confirm, Utf16Of(text));
    return false;
}

bool ViewPage::javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) {
    dialogs_.Shown(PageDialog::Prompt, Utf16Of(text));
    return false;
}

void ViewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                        const QString& source) {
    // The engine's own pages speak of the engine, not of the page.
    if (level == InfoMessageLevel || !onScriptMessage_ || source.startsWith(QLatin1String("chrome"))) return;
    // Info messages were dropped above, so what is not an error here is a warning.
    onScriptMessage_(level == ErrorMessageLevel, message, line, QUrl(source));
}

bool ViewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The program's own loads are the view's.
    if (!onNavigation_ || (isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeReload ||
                                           type == NavigationTypeBackForward)))
        return true;
    // TakeUserAction runs only for the link type, so a form's request does not use up the user's
    // click. Reloads and history moves inside a frame are asked about too.
    return onNavigation_(url, isMainFrame, type == NavigationTypeLinkClicked && TakeUserAction());
}
