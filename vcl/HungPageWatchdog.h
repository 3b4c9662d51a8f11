// The end of a page in the HTML view whose script never ends. For the
// library's own sources.
#pragma once

#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QWebEngineView;

// Ends the engine's page process when the page in it keeps the view's next
// load out. A page whose script never ends keeps that process busy, and
// every page after it out of the view; so when a load has not replaced the
// page within HungPageWait of Watch, and the page then does not answer a
// script within HungPageWait more, the watchdog kills the process, and
// ProcessEnded hands back the load that the page kept out, to be made again
// in a fresh process.
//
// It leaves alone a page that answers (and waits for it again), a load that
// has replaced the page (a large one that the engine is still reading), a
// load that is no longer the one awaited last, and a process that has loaded
// no page yet (one that is still starting holds nothing up).
//
// The watchdog outlives the view: every wait that it leaves with Qt ends
// with the view.
class HungPageWatchdog {
public:
    // The load that the view awaits last; none while it awaits none.
    using Awaited = std::function<std::optional<QUrl>()>;
    HungPageWatchdog(QWebEngineView& view, Awaited awaited);

    // The view has asked for a load: the wait starts (again).
    void Watch();
    // The load has replaced the page, or the view awaits none: no wait.
    void Stop();
    // A page has loaded in the engine's page process, as it is.
    void PageLoaded();
    // The engine's page process has ended. The load that the hung page kept
    // out, when it was this watchdog that ended the process; none when it
    // ended otherwise.
    std::optional<QUrl> ProcessEnded();

private:
    // How long a load waits for a page that does not let it in, and then for
    // that page to answer, before the page's process is ended.
    static constexpr int HungPageWait = 1000;

    void Check();

    QWebEngineView& view_;
    Awaited awaited_;
    QTimer timer_;
    // A page has loaded in the engine's page process as it is: only such a
    // page can hold up the next.
    bool pageLoaded_ = false;
    // The process is being ended for holding up hungLoad_.
    bool ending_ = false;
    QUrl hungLoad_;
};
