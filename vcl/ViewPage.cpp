#include "vcl/ViewPage.h"

#include <QCoreApplication>

#include "vcl/PageDialogLog.h"
#include "vcl/QtText.h"

namespace {

// The engine's own question before it leaves a page that asked to be kept.
QString LeavePageQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace

ViewPage::ViewPage(QWebEngineProfile* profile, QObject* parent, PageDialogLog& dialogs)
    : QWebEnginePage(profile, parent), dialogs_(dialogs) {}

void ViewPage::javaScriptAlert(const QUrl&, const QString& text) { dialogs_.Shown(PageDialog::Alert, Utf16Of(text)); }

bool ViewPage::javaScriptConfirm(const QUrl&, const QString& text) {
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
    onScriptMessage_(level == ErrorMessageLevel, message, line, QUrl(source));
}

bool ViewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The program's own loads are the view's.
    if (!onNavigation_ || (isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeReload ||
                                           type == NavigationTypeBackForward)))
        return true;
    return onNavigation_(url, isMainFrame, type == NavigationTypeLinkClicked);
}
