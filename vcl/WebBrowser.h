// The HTML view: a control that hosts the browser engine, reached through
// IWebBrowser2 and IHTMLDocument2 (vcl/core/HtmlViewInterfaces.h).
//
// Navigate gives the view a new, empty document at once. write collects the
// texts; close ends the document and the engine shows it in place of the
// page before, whatever its size. A document that the view no longer shows,
// or whose view was destroyed, answers RPC_E_DISCONNECTED.
//
// A written document stands for the file it is given (IHTMLDocumentFile),
// when it is given one: its relative addresses are files of that file's
// folder, which the view serves it read-only (that folder and below, nothing
// else of the machine), and it keeps the scroll position of the document it
// replaces when that one stood for the same file; without one, its relative
// addresses find nothing and it starts at the top. file:// addresses stay
// refused.
//
// Pages run their scripts and load what they name. A page's script dialogs
// never open a window or wait: alert, confirm and prompt answer at once
// (confirm with false, prompt with null), and their texts go to the dialog
// log when the view has one. A page that is left is always let go.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/core/PageEvents.h"
#include "vcl/core/HtmlViewInterfaces.h"

class HtmlEngine;

class TWebBrowser : public TControl {
public:
    explicit TWebBrowser(TComponent* owner);
    ~TWebBrowser() override;

    IWebBrowser2Ptr ControlInterface() const;
    IDispatch& DefaultDispatch() const;
    // True while the engine is loading the page it was last given.
    bool Busy() const;

    // Where the texts of the pages' script dialogs go, one line each:
    // "Page alert: <text>", "Page confirm: <text> (answered Cancel)",
    // "Page prompt: <text> (answered Cancel)". Each document that the view is
    // given logs at most MaxLoggedDialogs of them, and then one line saying
    // that the rest are not shown. None (the default): the texts are dropped.
    // The lines must outlive the view or be taken back first.
    void SetDialogLog(TStrings* lines);
    static constexpr int MaxLoggedDialogs = 20;
    // A dialog's text is cut to this many characters in its line.
    static constexpr int MaxDialogText = 300;

    // Pages reach the network only where the program was started with
    // --network (PrepareHtmlEngine): handler gets each address refused, as
    // the page asks for it. None (the default): the number a page asked for
    // is said on stderr in one line once it has loaded, and the number it
    // asked for after that in one more line when it goes.
    void SetOnNetworkRefused(std::function<void(const std::string& url)> handler);

    // What the page does (vcl/core/PageEvents.h): each file of its folder it
    // asks for, each message of its scripts, each link the user follows in
    // it. A link handler returns whether the view follows the link; while
    // one is set, an address outside the folder is never loaded in the
    // view, nor a missing file of it. None (the default): the view follows
    // links as a browser does.
    void SetOnFileUsed(std::function<void(const TPageFileUse&)> handler);
    void SetOnScriptMessage(std::function<void(const TPageScriptMessage&)> handler);
    void SetOnLinkFollowed(std::function<bool(const TPageLink&)> handler);

    // What the view's context menu and the mouse's back and forward buttons
    // do, once set: the menu offers Back, Forward, Reload, Copy, Select all
    // and Open in browser, each where it can be done. Unset (the default),
    // the engine's own menu.
    void SetCommands(TViewCommands commands);
    // Shows the find bar at the foot of the view, with the keyboard in it:
    // what is typed is found in the page as it is typed, Return finds the
    // next match and Shift+Return the one before; Escape hides it.
    void ShowFindBar();

    // The page's zoom, 1 for 100%, kept from one page to the next.
    double ZoomFactor() const;
    void SetZoomFactor(double factor);
    // The screen the page is laid out for, width×height CSS pixels: the
    // view shows it whole, scaled to fit and centred on the window's
    // colour, until the zoom is set (SetZoomFactor: the scale, the view
    // scrolling where the screen is larger) or FitScreen shows it whole
    // again. 0×0 (the default): the page fills the view. The zoom keeps
    // between 25% and 500%.
    void SetScreen(int width, int height);
    void FitScreen();
    // The scale changed by itself: the screen was fitted to a new size.
    void SetOnScaleChanged(std::function<void(double scale)> handler);
    // A script (UTF-8) run in a world of its own, apart from the page's
    // scripts but on the same document, on the page shown now and on each
    // page after it once it has loaded; empty: none from now on.
    void SetPageScript(const std::string& script);
    // Runs a script once in that world; done gets its result as a text.
    void RunPageScript(const std::string& script, std::function<void(const std::string& result)> done);
    // Marks the next match of text in the page (or the one before).
    void FindText(const WideString& text, bool backward = false);
    // Swaps the page's style sheets of the folder's file at path for the
    // file as it is now, without a reload; done gets how many it swapped.
    void SwapStyleSheet(const std::string& path, std::function<void(int swapped)> done);

    // The engine behind the view (vcl/HtmlEngine.h), for the library's own
    // sources.
    HtmlEngine& Engine() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Prepares the HTML engine for the views: once, at the start of a program
// that shows one, before TApplication::Initialize starts the toolkit.
// network: pages may load from the network; by default no request of a page
// leaves the machine.
void PrepareHtmlEngine(bool network = false);

// Registers TWebBrowser with its persisted control state, which it reads and
// leaves alone; runs once.
const TComponentClass& RegisterWebBrowserClass();
