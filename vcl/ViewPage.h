// The page of the HTML view's engine. For the library's own sources.
#pragma once

#include <QWebEnginePage>

class PageDialogLog;

// A page whose script dialogs never open a window or wait: alert, confirm
// and prompt go to the dialog log and are answered at once, as a click on
// Cancel would (confirm gives false, prompt null). The question that the
// engine asks before it leaves a page that asked to be kept (beforeunload)
// is answered yes without a word: a page is always let go, so that the next
// document that the program writes replaces it.
//
// The log must outlive the page.
class ViewPage : public QWebEnginePage {
public:
    ViewPage(QWebEngineProfile* profile, QObject* parent, PageDialogLog& dialogs);

protected:
    void javaScriptAlert(const QUrl&, const QString& text) override;
    bool javaScriptConfirm(const QUrl&, const QString& text) override;
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override;

private:
    PageDialogLog& dialogs_;
};
