#include "vcl/HtmlEngine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "rtl/SysUtils.h"
#include "vcl/FindBar.h"
#include "vcl/PageDialogLog.h"
#include "vcl/ScreenStage.h"
#include "vcl/ViewCommands.h"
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

// The frame that the render puts into a play area (a centring div, holding
// a table of height 100%) fills the area, as the engine lays it out in
// quirks mode: in standards mode (a page with a document type, as XHTML
// always is) a percentage height counts only against a height of the block
// around it, and the centring div is as tall as its content. The rule is
// adopted, not written into the page: the page's DOM and style sheets stay
// as the page says them.
QWebEngineScript FullHeightFrames() {
    QWebEngineScript script;
    script.setName(QStringLiteral("full-height frames"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"((function () {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync('[id^="TSPLAYAREA"] > div[align="center" i] { height: 100%; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
})();)"));
    return script;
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
      scheme_([this](const QByteArray& page) { return hold_.Reader(page); },
              [this](const QByteArray& path, TServedFolder::TOutcome outcome) {
                  if (!onFileUsed_) return;
                  TPageFileUse use;
                  use.path = path.toStdString();
                  use.outcome = outcome == TServedFolder::TOutcome::Served    ? TPageFileUse::Served
                                : outcome == TServedFolder::TOutcome::Missing ? TPageFileUse::Missing
                                                                              : TPageFileUse::Refused;
                  onFileUsed_(use);
              }),
      view_(new QWebEngineView(&host)),
      stage_(new ScreenStage(host, *view_)),
      hold_(host, *stage_, *view_,
            LargePageHold::Loads{[this] { return scheme_.Url(); }, [this] { return !requested_.empty(); }}),
      scroll_(*view_, [this] { StartLoad(); }),
      watchdog_(*view_, [this]() -> std::optional<QUrl> {
          if (requested_.empty()) return std::nullopt;
          return requested_.back();
      }) {
    commands_ = new ViewCommands(*view_);
    findBar_ = new FindBar(*view_);
    host.setAutoFillBackground(true);
    host.setBackgroundRole(QPalette::Base);
    host.setFocusPolicy(Qt::StrongFocus);
    profile_->installUrlSchemeHandler(PageScheme::Name, &scheme_);
    profile_->setUrlRequestInterceptor(&gate_);
    // A page's generic font families are the ones Chromium itself gives
    // it on Linux, which the system's font configuration then finds: the
    // page looks as it does in a browser.
    QWebEngineSettings* settings = profile_->settings();
    settings->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Times New Roman"));
    settings->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Times New Roman"));
    settings->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Arial"));
    settings->setFontFamily(QWebEngineSettings::FixedFont, QStringLiteral("Monospace"));
    settings->setFontFamily(QWebEngineSettings::CursiveFont, QStringLiteral("Comic Sans MS"));
    settings->setFontFamily(QWebEngineSettings::FantasyFont, QStringLiteral("Impact"));
    auto* page = new ViewPage(profile_, view_, dialogs);
    // The engine would ask the folder for an icon the page never named.
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    page->scripts().insert(FullHeightFrames());
    page->SetOnScriptMessage(
        [this](bool error, const QString& text, int line, const QUrl& source) { ScriptMessage(error, text, line, source); });
    page->SetOnNavigation(
        [this](const QUrl& url, bool mainFrame, bool linkClicked) { return Navigation(url, mainFrame, linkClicked); });
    view_->setPage(page);
    // The zoom stays as it was set, whatever page comes; the page's own
    // script of the program runs on it.
    QObject::connect(page, &QWebEnginePage::loadFinished, view_, [this](bool) {
        if (view_->zoomFactor() != zoom_) view_->setZoomFactor(zoom_);
        if (!pageScript_.isEmpty()) view_->page()->runJavaScript(pageScript_, QWebEngineScript::ApplicationWorld);
    });
    stage_->SetOnScaleChanged([this](double scale) {
        zoom_ = scale;
        if (onScaleChanged_) onScaleChanged_(scale);
    });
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
    TellRefused(true);
    delete view_;  // with its page, before the profile
    delete profile_;
}

void HtmlEngine::Load(const QUrl& url) {
    if (requested_.empty()) {
        // The page before goes: what it asked for after its load is said.
        TellRefused(true);
        refused_ = told_ = 0;
    }
    requested_.push_back(url);
    lastStarted_ = false;
    busy_ = true;
    view_->load(url);
    watchdog_.Watch();
}

void HtmlEngine::Show(QByteArray page, const std::string& file) {
    const bool wasBusy = busy_;
    // The zoom as the user left it, a Ctrl+wheel's among them; with a
    // screen, the view takes the size that lays the page out at the screen
    // at that zoom.
    zoom_ = view_->zoomFactor();
    if (stage_->Screen() && zoom_ != stage_->Scale()) stage_->SetScale(zoom_);
    scheme_.Serve(std::move(page), file);
    // A document before it that is still loading is not waited for.
    hold_.Begin(scheme_.Page().size(), scroll_.Keeps(file));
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
        if (!requested_.empty() && info.url() == requested_.back()) lastStarted_ = true;
        return;
    }
    if (requested_.empty()) return;
    if (info.url() == requested_.back()) {
        Idle();
        return;
    }
    // A load asked for while the one before it was ending its own is lost
    // by the engine, which never starts it: asked for again once that one
    // has ended, so that the page given last is always shown.
    if (!lastStarted_ && Asked(info.url())) view_->load(requested_.back());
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
    if (asked) TellRefused(false);
}

void HtmlEngine::TellRefused(bool afterLoad) {
    const int count = refused_ - told_;
    if (count <= 0) return;
    std::cerr << ProgramName << ": The page asked for " << count << (told_ > 0 ? " more" : "")
              << (count == 1 ? " address" : " addresses") << " of the network" << (afterLoad ? " after its load" : "")
              << ", not loaded: pages load nothing from the network unless the program is started with --network"
              << std::endl;
    told_ = refused_;
}

void HtmlEngine::ScriptMessage(bool error, const QString& text, int line, const QUrl& source) {
    if (!onScriptMessage_) return;
    TPageScriptMessage message;
    message.error = error;
    message.text = text.toStdString();
    message.line = line;
    if (scheme_.IsPage(source))
        message.page = true;
    else if (const std::optional<QByteArray> path = scheme_.FolderPath(source))
        message.path = path->toStdString();
    else
        message.path = source.toString().toStdString();
    onScriptMessage_(message);
}

bool HtmlEngine::Navigation(const QUrl& url, bool mainFrame, bool linkClicked) {
    if (!onLink_ || Asked(url)) return true;
    // A frame of the page shows what the page and its folder hold, and
    // nothing of the network: an engine's error page in its place would be
    // all it got.
    if (!mainFrame) {
        const QString scheme = url.scheme();
        if (scheme == QLatin1String(PageScheme::Name) || scheme == QLatin1String("about") ||
            scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
            return true;
        if (!NetworkGate::Allowed()) Refused(url.toString(QUrl::FullyEncoded).toStdString());
        return NetworkGate::Allowed() && scheme != QLatin1String("file");
    }
    // Within the page itself: an anchor, which scrolls.
    if (scheme_.IsPage(url.adjusted(QUrl::RemoveFragment))) return true;
    TPageLink link;
    if (const std::optional<QByteArray> path = scheme_.FolderPath(url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery))) {
        link.kind = TPageLink::FolderFile;
        link.path = path->toStdString();
        link.missing = scheme_.Outcome(*path) != TServedFolder::TOutcome::Served;
        return onLink_(link) && !link.missing;
    }
    // Nothing outside the folder is ever loaded in the view: a link the
    // user clicked goes to the handler, and anything else (a form, a
    // script) stays where it is.
    if (linkClicked) {
        link.kind = TPageLink::Outside;
        link.url = url.toString(QUrl::FullyEncoded).toStdString();
        onLink_(link);
    } else if (url.scheme() != QLatin1String(PageScheme::Name) && !NetworkGate::Allowed()) {
        Refused(url.toString(QUrl::FullyEncoded).toStdString());
    }
    return false;
}

void HtmlEngine::SetCommands(TViewCommands commands) { commands_->Set(std::move(commands)); }

void HtmlEngine::OpenFindBar() { findBar_->Open(); }

void HtmlEngine::SetZoomFactor(double factor) {
    zoom_ = std::clamp(factor, 0.25, 5.0);
    if (stage_->Screen()) stage_->SetScale(zoom_);
    else view_->setZoomFactor(zoom_);
}

void HtmlEngine::SetScreen(int width, int height) {
    if (width > 0 && height > 0) {
        stage_->SetScreen(QSize(width, height));
        zoom_ = stage_->Scale();
    } else {
        stage_->SetScreen(std::nullopt);
        view_->setZoomFactor(zoom_);
    }
}

void HtmlEngine::FitScreen() { stage_->Fit(); }

void HtmlEngine::SetPageScript(const QString& script) {
    pageScript_ = script;
    if (!script.isEmpty()) view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void HtmlEngine::RunPageScript(const QString& script, std::function<void(const QVariant&)> done) {
    view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [done](const QVariant& result) {
        if (done) done(result);
    });
}

void HtmlEngine::FindText(const std::u16string& text, bool backward) {
    view_->findText(QString::fromStdU16String(text), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void HtmlEngine::SwapStyleSheet(const std::string& path, std::function<void(int swapped)> done) {
    // Each link to the file, by a relative address or a root-relative one,
    // gets a twin with an address of its own beside it; once the twin has
    // loaded, the old link goes.
    const QString script = QStringLiteral(R"((function (prefix, path, serial) {
  var swapped = 0;
  document.querySelectorAll('link[rel~="stylesheet"]').forEach(function (old) {
    var at = new URL(old.href, location.href);
    var name = decodeURIComponent(at.pathname);
    if (name !== prefix + path && name !== '/' + path) return;
    var twin = old.cloneNode(false);
    at.search = '?v=' + serial;
    twin.href = at.href;
    twin.addEventListener('load', function () { old.remove(); }, {once: true});
    twin.addEventListener('error', function () { old.remove(); }, {once: true});
    old.after(twin);
    ++swapped;
  });
  return swapped;
})(%1, %2, %3))")
                               .arg(QString::fromLatin1("'" + scheme_.Prefix() + "'"),
                                    QStringLiteral("decodeURIComponent('%1')")
                                        .arg(QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding())),
                                    QString::number(++swaps_));
    view_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [done](const QVariant& result) {
        // No answer: the page went before the script ran (the view goes),
        // and there is no one to tell.
        if (done && result.isValid()) done(result.toInt());
    });
}

void HtmlEngine::Refused(const std::string& url) {
    if (onRefused_)
        onRefused_(url);
    else
        ++refused_;
}
