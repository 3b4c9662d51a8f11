/*
 * Two waits follow each other on the event loop: the timer started by Watch leads to Check, which
 * sends the page a script and leaves a second wait to judge the answer. Both steps ask awaited_
 * afresh, since the load may have changed or arrived meanwhile. A kill leaves ending_ and
 * hungLoad_ behind, from which ProcessEnded gives the load to repeat.
 */
#include "vcl/HungPageWatchdog.h"

#include <signal.h>

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <utility>

HungPageWatchdog::HungPageWatchdog(QWebEngineView& view, Awaited awaited)
    : view_(view), awaited_(std::move(awaited)) {
    timer_.setSingleShot(true);
    timer_.setInterval(HungPageWait);
    QObject::connect(&timer_, &QTimer::timeout, &view_, [this] { Check(); });
}

void HungPageWatchdog::Watch() { timer_.start(); }

void HungPageWatchdog::Stop() { timer_.stop(); }

void HungPageWatchdog::PageLoaded() { pageLoaded_ = true; }

std::optional<QUrl> HungPageWatchdog::ProcessEnded() {
    pageLoaded_ = false;
    if (!ending_) return std::nullopt;
    ending_ = false;
    return hungLoad_;
}

// The load has not replaced the page within HungPageWait: the page is asked
// to run a script, and given HungPageWait more to answer.
void HungPageWatchdog::Check() {
    const std::optional<QUrl> waited = awaited_();
    if (!waited || !pageLoaded_) return;
    QWebEnginePage* page = view_.page();
    if (page->url() == *waited) return;
    // Shared with both callbacks, as the answer may come after the second wait or not at all.
    const auto answered = std::make_shared<bool>(false);
    page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                        [answered](const QVariant&) { *answered = true; });
    QTimer::singleShot(HungPageWait, &view_, [this, answered, waited = *waited] {
        if (awaited_() != waited) return;
        QWebEnginePage* page = view_.page();
        if (page->url() == waited) return;
        if (*answered) {
            timer_.start();
            return;
        }
        const qint64 process = page->renderProcessPid();
        if (process <= 0) return;
        // Set before the kill, so that ProcessEnded can tell this end from any other.
        ending_ = true;
        pageLoaded_ = false;
        hungLoad_ = waited;
        kill(static_cast<pid_t>(process), SIGKILL);
    });
}
