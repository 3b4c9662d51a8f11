// The page of the HTML view's engine. For the library's own sources.
#pragma once

#include <QWebEnginePage>
#include <chrono>
#include <functional>
#include <optional>

class PageDialogLog;

// A page whose script dialogs never open a window or wait: alert, confirm
// and prompt go to the dialog log and are answered at once, as a click on
// Cancel would (confirm gives false, prompt null). The question that the
// engine asks before it leaves a page that asked to be kept (beforeunload)
// is answered yes without a word: a page is always let go, so that the next
// document that the program writes replaces it.
//
// The messages of its scripts (console.error, console.warn, and the errors
// they did not catch) go to the handler for them; a link the user follows
// in the page itself, or a navigation its script or a form begins, is
// followed only when the handler for navigations says so. A link counts as
// the user's only where the user clicked in the view, or pressed Return,
// Enter or Space in it, just before (within a browser's five seconds of a
// user's activation), once for each such action: the engine takes a
// navigation that the page's script begins by itself for a clicked link too.
//
// The log must outlive the page.
class ViewPage : public QWebEnginePage {
public:
    ViewPage(QWebEngineProfile* profile, QObject* parent, PageDialogLog& dialogs);

    // A message: an error, else a warning, its text, the line it names and
    // the address of the script it came from.
    using ScriptMessage = std::function<void(bool error, const QString& text, int line, const QUrl& source)>;
    void SetOnScriptMessage(ScriptMessage handler) { onScriptMessage_ = std::move(handler); }
    // A navigation that the page or the user began: of the main frame or of
    // a frame in it, and whether the user clicked a link for it; true: the
    // page follows it.
    using Navigation = std::function<bool(const QUrl& url, bool mainFrame, bool linkClicked)>;
    void SetOnNavigation(Navigation handler) { onNavigation_ = std::move(handler); }

protected:
    void javaScriptAlert(const QUrl&, const QString& text) override;
    bool javaScriptConfirm(const QUrl&, const QString& text) override;
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override;

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // The user's clicks and keys in the view, as the application hands them
    // out to the engine's widget inside it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the user acted in the view just before; the action is taken.
    bool TakeUserAction();

    std::optional<std::chrono::steady_clock::time_point> userActed_;
    PageDialogLog& dialogs_;
    ScriptMessage onScriptMessage_;
    Navigation onNavigation_;
};
