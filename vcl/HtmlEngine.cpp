#include "vcl/HtmlEngine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/PageDialogLog.h"
#include "vcl/ViewPage.h"

namespace {

// The engine's page process ended before its time: the view shows nothing
// until it is given the next document. Said on stderr, since it is an error
// of the engine and not of the command that is running.
void ReportPageProcessEnd(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    const char* how = nullptr;
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus: return;
        case QWebEnginePage::AbnormalTerminationStatus: how = "ended abnormally"; break;
        case QWebEnginePage::CrashedTerminationStatus: how = "crashed"; break;
        case QWebEnginePage::KilledTerminationStatus: how = "was killed"; break;
    }
    std::cerr << ProgramName << ": The HTML view's page process " << (how ? how : "ended") << " (exit code "
              << exitCode << "); the view stays empty until it is given the next page" << std::endl;
}

}  // namespace

// The written documents' scheme must be known to the engine before the
// toolkit starts, and so must the shared contexts; the engine's sandbox
// cannot run as root.
void HtmlEngine::Prepare(bool network) {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    PageScheme::Register();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    NetworkGate::SetAllowed(network);
    if (const QByteArray flags = NetworkGate::Flags(); !flags.isEmpty()) {
        const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", given.isEmpty() ? flags : given + ' ' + flags);
    }
}

HtmlEngine::HtmlEngine(QWidget& host, PageDialogLog& dialogs)
    : gate_([this](const std::string& url) { Refused(url); }),
      profile_(new QWebEngineProfile(&host)),
      scheme_([this](const QByteArray& page) { return hold_.Reader(page); }),
      view_(new QWebEngineView(&host)),
      hold_(host, *view_,
            LargePageHold::Loads{[this] { return scheme_.Url(); }, [this] { return !requested_.empty(); }}),
      scroll_(*view_, [this] { StartLoad(); }),
      watchdog_(*view_, [this]() -> std::optional<QUrl> {
          if (requested_.empty()) return std::nullopt;
          return requested_.back();
      }) {
    host.setAutoFillBackground(true);
    host.setBackgroundRole(QPalette::Base);
    host.setFocusPolicy(Qt::StrongFocus);
    profile_->installUrlSchemeHandler(PageScheme::Name, &scheme_);
    profile_->setUrlRequestInterceptor(&gate_);
    auto* page = new ViewPage(profile_, view_, dialogs);
    view_->setPage(page);
    host.setFocusProxy(view_);
    QObject::connect(page, &QWebEnginePage::loadingChanged, view_,
                     [this](const QWebEngineLoadingInfo& info) { LoadingChanged(info); });
    // The contents' size of a frame the engine has drawn: the first one of a
    // large document's own is its first screen.
    QObject::connect(page, &QWebEnginePage::contentsSizeChanged, view_, [this](const QSizeF&) { hold_.FrameDrawn(); });
    QObject::connect(page, &QWebEnginePage::urlChanged, view_, [this, &dialogs](const QUrl& url) {
        if (!Asked(url)) return;
        dialogs.NewPage();
        watchdog_.Stop();
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view_,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         if (const std::optional<QUrl> kept = watchdog_.ProcessEnded()) {
                             LoadAfterHungPage(*kept);
                             return;
                         }
                         ReportPageProcessEnd(status, exitCode);
                         Idle();
                     });
}

HtmlEngine::~HtmlEngine() {
    delete view_;  // with its page, before the profile
    delete profile_;
}

void HtmlEngine::Load(const QUrl& url) {
    if (requested_.empty()) refused_ = 0;
    requested_.push_back(url);
    busy_ = true;
    view_->load(url);
    watchdog_.Watch();
}

void HtmlEngine::Show(QByteArray page, const std::string& file) {
    const bool wasBusy = busy_;
    scheme_.Serve(std::move(page), file);
    // A document before it that is still loading is not waited for.
    hold_.Begin(scheme_.Page().size());
    busy_ = true;
    scroll_.Next(file, wasBusy);
}

void HtmlEngine::StartLoad() {
    scroll_.Loading(scheme_.Prefix());
    Load(scheme_.Url());
}

// The hung page's process has ended: the load it kept out is made again, in
// a fresh process; a written document under an address of its own, so that
// what the engine still reports of the load that gave up is not taken for it.
void HtmlEngine::LoadAfterHungPage(const QUrl& load) {
    if (load != scheme_.Url()) {
        Load(load);
        return;
    }
    scheme_.Readdress();
    StartLoad();
}

void HtmlEngine::LoadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) watchdog_.PageLoaded();
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // A navigation that the page or the user started replaces ours.
        if (!Asked(info.url())) Idle();
        return;
    }
    if (!requested_.empty() && info.url() == requested_.back()) Idle();
}

bool HtmlEngine::Asked(const QUrl& url) const {
    return std::find(requested_.begin(), requested_.end(), url) != requested_.end();
}

void HtmlEngine::Idle() {
    const bool asked = !requested_.empty();
    requested_.clear();
    busy_ = false;
    watchdog_.Stop();
    hold_.End();
    if (asked && refused_ > 0 && !onRefused_) {
        std::cerr << ProgramName << ": The page asked for " << refused_ << (refused_ == 1 ? " address" : " addresses")
                  << " of the network, not loaded: pages load nothing from the network unless the program is "
                     "started with --network"
                  << std::endl;
    }
}

void HtmlEngine::Refused(const std::string& url) {
    ++refused_;
    if (onRefused_) onRefused_(url);
}
