// What a page in the HTML view does that its owner may want to know of:
// the files of its folder it asks for, its scripts' errors and messages,
// and the links the user follows in it. No window is needed to read them.
#pragma once

#include <functional>
#include <string>

// A file of the page's folder that the page asked for, and what became of
// it.
struct TPageFileUse {
    // Its path in the folder: '/' between names, the file system's bytes.
    std::string path;
    enum TOutcome { Served, Missing, Refused } outcome = Served;
};

// A message of the page's scripts: an error they did not catch (a syntax
// error among them), console.error or console.warn.
struct TPageScriptMessage {
    bool error = true;
    // UTF-8.
    std::string text;
    // Where it stands: the script's file in the page's folder, or the page
    // itself (page set, path empty); the line, from 1 (0: not known).
    std::string path;
    bool page = false;
    int line = 0;
};

// A link that the user followed in the page.
struct TPageLink {
    enum TKind {
        // A file of the page's folder (path), found there or not (missing).
        FolderFile,
        // An address outside the folder (url), which the view does not load.
        Outside,
    } kind = FolderFile;
    std::string path;
    bool missing = false;
    std::string url;
};

// What the view's context menu and the mouse's back and forward buttons do;
// a command left empty is not offered.
struct TViewCommands {
    std::function<bool()> canGoBack, canGoForward;
    std::function<void()> back, forward, reload, openInBrowser;
};
