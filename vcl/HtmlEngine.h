// The browser engine inside the HTML view's control. For the library's own
// sources.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QUrl>
#include <string>
#include <vector>

#include "vcl/HungPageWatchdog.h"
#include "vcl/LargePageHold.h"
#include "vcl/NetworkGate.h"
#include "vcl/core/PageEvents.h"
#include "vcl/PageScheme.h"
#include "vcl/ScrollKeeper.h"

class FindBar;
class ScreenStage;
class PageDialogLog;
class ViewCommands;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

// Runs the engine in a widget: an off-the-record profile of its own (cache,
// cookies and storage in memory only), a view that fills the widget and
// takes its keyboard, and the view's page (ViewPage), whose script dialogs
// go to the dialog log. It makes the loads it is given, written pages among
// them, and says whether it is busy with them.
//
// Busy from each Load or Show until the engine has finished the load asked
// for last, or has started a navigation that the page or the user asked for
// instead, or the page's process has ended by itself (said on stderr: the
// view stays empty until it is given the next page).
//
// A page given to Show is served through PageScheme under an address of its
// own; a large one comes first screen first (LargePageHold); one of the same
// file as the page shown opens where that one was scrolled to
// (ScrollKeeper); and a page whose script never ends is ended when it keeps
// a load out (HungPageWatchdog), and the load made again, a written page
// under a new address. The dialog log starts its count again as each page
// that the engine was given comes into the view; a page that goes elsewhere
// by itself keeps its count.
//
// What the page asks of its folder (PageScheme), what its scripts say
// (ViewPage) and the links the user follows in it go to the handlers for
// them, in the terms of vcl/core/PageEvents.h. A link to an address outside the
// folder is never followed inside the view while a handler takes links.
//
// A page reaches the network only where the program lets it (NetworkGate):
// each address refused goes to the handler set for them, or without one,
// their number is said on stderr in one line once the page has loaded, and
// those it asked for after that in one more line when it goes (the next
// page is given, or the engine ends).
//
// Prepare runs once, before the toolkit starts. The engine's end deletes the
// view, with its page, and then the profile; the log must outlive it.
class HtmlEngine {
public:
    // network: pages may load from the network.
    static void Prepare(bool network);

    HtmlEngine(QWidget& host, PageDialogLog& dialogs);
    ~HtmlEngine();
    HtmlEngine(const HtmlEngine&) = delete;
    HtmlEngine& operator=(const HtmlEngine&) = delete;

    // Loads url, a page that the program gives the view.
    void Load(const QUrl& url);
    // Shows a written page, given in UTF-8, which stands for file (none:
    // empty), in place of the page before, whatever its size.
    void Show(QByteArray page, const std::string& file);
    bool Busy() const { return busy_; }
    void SetOnNetworkRefused(NetworkGate::Refused handler) { onRefused_ = std::move(handler); }
    void SetOnFileUsed(std::function<void(const TPageFileUse&)> handler) { onFileUsed_ = std::move(handler); }
    void SetOnScriptMessage(std::function<void(const TPageScriptMessage&)> handler) {
        onScriptMessage_ = std::move(handler);
    }
    // true: the view follows the link.
    void SetOnLinkFollowed(std::function<bool(const TPageLink&)> handler) { onLink_ = std::move(handler); }

    // The context menu's commands and the mouse's back and forward buttons
    // (ViewCommands), and the find bar (FindBar).
    void SetCommands(TViewCommands commands);
    void OpenFindBar();

    // The page's zoom, kept from one page to the next: 1 is 100%. With a
    // screen, the scale the screen is shown at.
    double ZoomFactor() const { return zoom_; }
    void SetZoomFactor(double factor);
    // The screen the page is laid out for (ScreenStage), width×height CSS
    // pixels, shown whole at first; none (0×0, the default): the page
    // fills the view. FitScreen shows it whole again.
    void SetScreen(int width, int height);
    void FitScreen();
    // The scale changed by itself (the screen fitted to a new size).
    void SetOnScaleChanged(std::function<void(double)> handler) { onScaleChanged_ = std::move(handler); }
    // A script run in a world of its own (not the page's scripts') on the
    // page shown now and on each page after it once it has loaded; empty:
    // none from now on.
    void SetPageScript(const QString& script);
    // Runs script once in that world; done gets its result.
    void RunPageScript(const QString& script, std::function<void(const QVariant&)> done);
    // Finds text in the page and marks it, the next match after the last one
    // (or the one before); an empty text takes the marks away.
    void FindText(const std::u16string& text, bool backward);
    // Swaps the page's style sheets of the folder's file at path for the
    // file as it is now, in place: the new one is loaded before the old one
    // goes, so that the page is never drawn without it. done gets how many
    // style sheets were swapped (0: the page links none of that file).
    void SwapStyleSheet(const std::string& path, std::function<void(int swapped)> done);

    QWebEngineView& View() const { return *view_; }
    // The page written last, as the engine is served it; empty before the
    // first.
    const QByteArray& WrittenDocument() const { return scheme_.Page(); }

private:
    void StartLoad();
    void LoadAfterHungPage(const QUrl& load);
    void LoadingChanged(const QWebEngineLoadingInfo& info);
    bool Asked(const QUrl& url) const;
    void Idle();
    void Refused(const std::string& url);
    // Without a handler for them: the addresses refused since the last such
    // line, said in one line on stderr; afterLoad: the page had loaded.
    void TellRefused(bool afterLoad);
    void ScriptMessage(bool error, const QString& text, int line, const QUrl& source);
    bool Navigation(const QUrl& url, bool mainFrame, bool linkClicked);

    NetworkGate::Refused onRefused_;
    std::function<void(const TPageFileUse&)> onFileUsed_;
    std::function<void(const TPageScriptMessage&)> onScriptMessage_;
    std::function<bool(const TPageLink&)> onLink_;
    std::function<void(double)> onScaleChanged_;
    QString pageScript_;
    double zoom_ = 1.0;
    int swaps_ = 0;
    // The addresses refused without a handler since the engine was last
    // given a page, and how many of them stderr was told of.
    int refused_ = 0;
    int told_ = 0;
    NetworkGate gate_;
    // Off the record: cache, cookies and storage in memory only.
    QWebEngineProfile* profile_;
    // Outlives the profile, in which it is installed.
    PageScheme scheme_;
    QWebEngineView* view_;
    // The host's child that holds the view.
    ScreenStage* stage_;
    LargePageHold hold_;
    // Both the view's children.
    ViewCommands* commands_;
    FindBar* findBar_;
    ScrollKeeper scroll_;
    HungPageWatchdog watchdog_;
    // The loads asked for since the engine was last idle, the one it waits
    // for last.
    std::vector<QUrl> requested_;
    // The engine has said that the load asked for last has started.
    bool lastStarted_ = false;
    bool busy_ = false;
};
