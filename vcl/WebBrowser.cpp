#include "vcl/WebBrowser.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <iostream>
#include <optional>
#include <new>
#include <vector>

#include "rtl/CodePage.h"
#include "rtl/SysUtils.h"
#include "vcl/Handlers.h"
#include "vcl/HungPageWatchdog.h"
#include "vcl/LargePageHold.h"
#include "vcl/NativeControl.h"
#include "vcl/PageScheme.h"
#include "vcl/QtText.h"
#include "vcl/ScrollKeeper.h"
#include "vcl/WrittenPage.h"
#include "vcl/core/FormBinder.h"

namespace {

class HtmlDocument;

enum class PageDialog { Alert, Confirm, Prompt };

// The line of the dialog log for one dialog: the text on one line, cut when
// it is long.
QString DialogLine(PageDialog kind, const QString& text) {
    const QString shown = QString::fromStdU16String(OneLine(Utf16Of(text), TWebBrowser::MaxDialogText));
    switch (kind) {
        case PageDialog::Alert: return QStringLiteral("Page alert: ") + shown;
        case PageDialog::Confirm: return QStringLiteral("Page confirm: %1 (answered Cancel)").arg(shown);
        case PageDialog::Prompt: return QStringLiteral("Page prompt: %1 (answered Cancel)").arg(shown);
    }
    return shown;
}

// The view's page. Its script dialogs never open a window: each is reported
// and answered at once, as a click on Cancel would (confirm gives false,
// prompt null).
class ViewPage : public QWebEnginePage {
public:
    using DialogShown = std::function<void(PageDialog kind, const QString& text)>;
    ViewPage(QWebEngineProfile* profile, QObject* parent, DialogShown shown)
        : QWebEnginePage(profile, parent), shown_(std::move(shown)) {}

protected:
    void javaScriptAlert(const QUrl&, const QString& text) override { shown_(PageDialog::Alert, text); }
    bool javaScriptConfirm(const QUrl&, const QString& text) override {
        // The engine asks this way too before it leaves a page that asked to
        // be kept (beforeunload); a page is always let go, so that the next
        // document the program writes replaces it.
        if (text == LeavePageQuestion()) return true;
        shown_(PageDialog::Confirm, text);
        return false;
    }
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override {
        shown_(PageDialog::Prompt, text);
        return false;
    }

private:
    static QString LeavePageQuestion() {
        return QCoreApplication::translate(
            "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
    }

    DialogShown shown_;
};

}  // namespace

// The written documents' scheme must be known to the engine before the
// toolkit starts, and so must the shared contexts; the engine's sandbox
// cannot run as root.
void PrepareHtmlEngine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    PageScheme::Register();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

namespace {


}  // namespace

struct TWebBrowser::Impl : IWebBrowser2, std::enable_shared_from_this<Impl> {
    QPointer<QWidget> container;
    QWebEngineProfile* profile = nullptr;
    QWebEngineView* view = nullptr;
    // A large document's first screen first, and its picture.
    std::unique_ptr<LargePageHold> hold;
    // Serves the document shown and its folder's files; alive until the
    // profile is gone.
    std::unique_ptr<PageScheme> scheme;

    std::shared_ptr<IHTMLDocument2> document;
    // A document of the same file as the one shown opens where that one was
    // scrolled to.
    std::unique_ptr<ScrollKeeper> scroll;
    // Ends a page's process that keeps the next load out.
    std::unique_ptr<HungPageWatchdog> watchdog;
    // The loads this object asked for since the engine was last idle, the
    // one it waits for last.
    std::vector<QUrl> requested;
    bool busy = false;
    TStrings* dialogLog = nullptr;
    // The script dialogs of the document that the program last gave the view,
    // from the moment the view shows it, counted up to one past what is
    // logged. A page that goes elsewhere by itself keeps its count.
    int dialogs = 0;

    bool Connected() const { return view != nullptr; }
    QByteArray WrittenDocument() const { return scheme ? scheme->Page() : QByteArray(); }

    void Start(QWidget* host) {
        container = host;
        host->setAutoFillBackground(true);
        host->setBackgroundRole(QPalette::Base);
        host->setFocusPolicy(Qt::StrongFocus);
        // An off-the-record profile keeps cache, cookies and storage in
        // memory only.
        profile = new QWebEngineProfile(host);
        std::weak_ptr<Impl> self = weak_from_this();
        scheme = std::make_unique<PageScheme>([self](const QByteArray& page) -> QIODevice* {
            auto impl = self.lock();
            return impl ? impl->hold->Reader(page) : new WrittenPage(page, false, nullptr);
        });
        profile->installUrlSchemeHandler(PageScheme::Name, scheme.get());
        view = new QWebEngineView(host);
        auto* page = new ViewPage(profile, view, [self](PageDialog kind, const QString& text) {
            if (auto impl = self.lock()) impl->DialogShown(kind, text);
        });
        view->setPage(page);
        hold = std::make_unique<LargePageHold>(
            *host, *view,
            LargePageHold::Loads{[this] { return scheme->Url(); }, [this] { return !requested.empty(); }});
        host->setFocusProxy(view);
        QObject::connect(page, &QWebEnginePage::loadingChanged, view, [self](const QWebEngineLoadingInfo& info) {
            if (auto impl = self.lock()) impl->LoadingChanged(info);
        });
        // The contents' size of a frame the engine has drawn: the first one
        // of a large document's own is its first screen.
        QObject::connect(page, &QWebEnginePage::contentsSizeChanged, view, [self](const QSizeF&) {
            if (auto impl = self.lock()) impl->hold->FrameDrawn();
        });
        QObject::connect(page, &QWebEnginePage::urlChanged, view, [self](const QUrl& url) {
            auto impl = self.lock();
            if (impl && std::find(impl->requested.begin(), impl->requested.end(), url) != impl->requested.end()) {
                impl->dialogs = 0;
                impl->watchdog->Stop();
            }
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view,
                         [self](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                             auto impl = self.lock();
                             if (const std::optional<QUrl> kept = impl ? impl->watchdog->ProcessEnded() : std::nullopt) {
                                 impl->LoadAfterHungPage(*kept);
                                 return;
                             }
                             ReportPageProcessEnd(status, exitCode);
                             if (impl) impl->Idle();
                         });
        scroll = std::make_unique<ScrollKeeper>(*view, [this] { StartLoad(); });
        watchdog = std::make_unique<HungPageWatchdog>(*view, [this]() -> std::optional<QUrl> {
            if (requested.empty()) return std::nullopt;
            return requested.back();
        });
    }

    // The engine's page process ended before its time: the view shows
    // nothing until it is given the next document. Said on stderr, since it
    // is an error of the engine and not of the command that is running.
    static void ReportPageProcessEnd(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
        const char* how = nullptr;
        switch (status) {
            case QWebEnginePage::NormalTerminationStatus: return;
            case QWebEnginePage::AbnormalTerminationStatus: how = "ended abnormally"; break;
            case QWebEnginePage::CrashedTerminationStatus: how = "crashed"; break;
            case QWebEnginePage::KilledTerminationStatus: how = "was killed"; break;
        }
        std::cerr << ProgramTitle() << ": The HTML view's page process " << (how ? how : "ended")
                  << " (exit code " << exitCode << "); the view stays empty until it is given the next page"
                  << std::endl;
    }

    void DialogShown(PageDialog kind, const QString& text) {
        if (!dialogLog || dialogs > TWebBrowser::MaxLoggedDialogs) return;
        ++dialogs;
        const QString line = dialogs <= TWebBrowser::MaxLoggedDialogs
                                 ? DialogLine(kind, text)
                                 : QStringLiteral("Page dialogs: more than %1 from this page; the rest are not shown")
                                       .arg(TWebBrowser::MaxLoggedDialogs);
        TStrings* log = dialogLog;
        CallHandler([log, &line] { log->Add(FromQt(line)); });
    }

    void Disconnect() {
        document.reset();
        if (view) {
            delete view;  // with its page, before the profile
            view = nullptr;
        }
        delete profile;
        profile = nullptr;
        watchdog.reset();
        scroll.reset();
        hold.reset();
        scheme.reset();
    }

    // Loads a document that the program gives the view.
    void Load(const QUrl& url) {
        requested.push_back(url);
        busy = true;
        view->load(url);
        watchdog->Watch();
    }

    // The hung page's process has ended: the load it kept out is made again,
    // in a fresh process; a written document under an address of its own,
    // so that what the engine still reports of the load that gave up is not
    // taken for it.
    void LoadAfterHungPage(const QUrl& hungLoad) {
        if (hungLoad != scheme->Url()) {
            Load(hungLoad);
            return;
        }
        scheme->Readdress();
        StartLoad();
    }

    void LoadingChanged(const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) watchdog->PageLoaded();
        const bool ours = std::find(requested.begin(), requested.end(), info.url()) != requested.end();
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            // A navigation that the page or the user started replaces ours.
            if (!ours) Idle();
            return;
        }
        if (!requested.empty() && info.url() == requested.back()) Idle();
    }

    void Idle() {
        requested.clear();
        busy = false;
        if (watchdog) watchdog->Stop();
        if (hold) hold->End();
    }

    // Has the engine show a written document, given in UTF-8, which stands
    // for documentFile (none: empty).
    void Show(QByteArray markup, const std::string& documentFile) {
        const bool wasBusy = busy;
        scheme->Serve(std::move(markup), documentFile);
        // A document before it that is still loading is not waited for.
        hold->Begin(scheme->Page().size());
        busy = true;
        scroll->Next(documentFile, wasBusy);
    }

    void StartLoad() {
        scroll->Loading(scheme->Prefix());
        Load(scheme->Url());
    }

    HRESULT Navigate(const WideString& url, const OleVariant& flags, const OleVariant& targetFrameName,
                     const OleVariant& postData, const OleVariant& headers) override;
    HRESULT get_Document(IDispatchPtr& result) override {
        ClearErrorInfo();
        if (!Connected()) return RPC_E_DISCONNECTED;
        result = document;
        return S_OK;
    }
    HRESULT GetProperty(DISPID id, OleVariant& value) override {
        if (id != DISPID_DOCUMENT) return DISP_E_MEMBERNOTFOUND;
        IDispatchPtr doc;
        const HRESULT hr = get_Document(doc);
        if (SUCCEEDED(hr)) value = OleVariant(doc);
        return hr;
    }
};

namespace {

// A written document. Text written as UTF-8 is kept as it came, ready for
// the engine; once a wide text is written too the document is kept in UTF-16.
class HtmlDocument : public IHTMLDocument2, public IHTMLDocumentUtf8, public IHTMLDocumentFile {
public:
    explicit HtmlDocument(std::weak_ptr<TWebBrowser::Impl> browser) : browser_(std::move(browser)) {}

    HRESULT write(const SafeArray* psarray) override {
        ClearErrorInfo();
        auto browser = Shown();
        if (!browser) return RPC_E_DISCONNECTED;
        if (!psarray) return E_INVALIDARG;
        // Every element must be a text before one is taken, so that a write
        // that fails adds nothing; the texts are read where they lie.
        std::size_t size = 0;
        for (int i = psarray->LowerBound(); i <= psarray->UpperBound(); ++i) {
            const OleVariant* element = psarray->ElementAt(i);
            if (!element || element->VarType() != varOleStr) {
                SetErrorInfo(u"The document takes texts only");
                return DISP_E_TYPEMISMATCH;
            }
            size += element->OleStrValue().size();
        }
        try {
            Open();
            if (!bytes_.isEmpty()) {
                text_ = Utf8ToWide(std::string_view(bytes_.constData(), static_cast<std::size_t>(bytes_.size())));
                bytes_.clear();
            }
            text_.reserve(text_.size() + size);
            for (int i = psarray->LowerBound(); i <= psarray->UpperBound(); ++i)
                text_ += psarray->ElementAt(i)->OleStrValue();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT WriteUtf8(std::string_view text) override {
        ClearErrorInfo();
        auto browser = Shown();
        if (!browser) return RPC_E_DISCONNECTED;
        if (!IsUtf8(text)) {
            SetErrorInfo(u"The document takes UTF-8 only");
            return E_INVALIDARG;
        }
        try {
            Open();
            if (!text_.empty()) text_ += Utf8ToWide(text);
            else bytes_.append(text.data(), static_cast<qsizetype>(text.size()));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT SetDocumentFile(const std::string& path) override {
        ClearErrorInfo();
        if (!Shown()) return RPC_E_DISCONNECTED;
        try {
            file_ = path;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT close() override {
        ClearErrorInfo();
        auto browser = Shown();
        if (!browser) return RPC_E_DISCONNECTED;
        if (!open_) return S_OK;
        open_ = false;
        try {
            browser->Show(text_.empty() ? std::move(bytes_) : QStringView(text_).toUtf8(), file_);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        text_ = WideString();
        bytes_ = QByteArray();
        file_.clear();
        return S_OK;
    }

    HRESULT GetProperty(DISPID, OleVariant&) override { return DISP_E_MEMBERNOTFOUND; }

private:
    // The view, when it still shows this document.
    std::shared_ptr<TWebBrowser::Impl> Shown() const {
        auto browser = browser_.lock();
        if (!browser || !browser->Connected() || browser->document.get() != this) {
            SetErrorInfo(u"The document is no longer shown in the view");
            return nullptr;
        }
        return browser;
    }

    // The first write after a close starts a new document.
    void Open() {
        if (open_) return;
        text_.clear();
        bytes_.clear();
        open_ = true;
    }

    std::weak_ptr<TWebBrowser::Impl> browser_;
    bool open_ = false;
    // The document written so far: in UTF-16 once a wide text is in it, in
    // UTF-8 while all of it came so.
    WideString text_;
    QByteArray bytes_;
    // The file that the document written until the next close stands for.
    std::string file_;
};

}  // namespace

HRESULT TWebBrowser::Impl::Navigate(const WideString& url, const OleVariant& flags, const OleVariant& targetFrameName,
                                    const OleVariant& postData, const OleVariant& headers) {
    ClearErrorInfo();
    if (!Connected()) return RPC_E_DISCONNECTED;
    if (!flags.IsMissing() || !targetFrameName.IsMissing() || !postData.IsMissing() || !headers.IsMissing()) {
        SetErrorInfo(u"The view takes no flags, target frame, post data or headers");
        return E_NOTIMPL;
    }
    const QUrl address(QString::fromStdU16String(url), QUrl::StrictMode);
    if (!address.isValid() || address.isRelative()) return E_INVALIDARG;
    document = std::make_shared<HtmlDocument>(weak_from_this());
    Load(address);
    return S_OK;
}

QWebEngineView* WebViewOf(const TWebBrowser& browser) {
    return browser.ControlInterface() ? static_cast<TWebBrowser::Impl&>(*browser.ControlInterface()).view : nullptr;
}

QByteArray WrittenDocumentOf(const TWebBrowser& browser) {
    return browser.ControlInterface() ? static_cast<TWebBrowser::Impl&>(*browser.ControlInterface()).WrittenDocument()
                                      : QByteArray();
}

TWebBrowser::TWebBrowser(TComponent* owner)
    : TControl(owner, std::make_unique<NativeControl>(new QWidget)), impl_(std::make_shared<Impl>()) {
    impl_->Start(WidgetOf(*this));
}

TWebBrowser::~TWebBrowser() { impl_->Disconnect(); }

IWebBrowser2Ptr TWebBrowser::ControlInterface() const { return impl_; }

IDispatch& TWebBrowser::DefaultDispatch() const { return *impl_; }

bool TWebBrowser::Busy() const { return impl_->busy; }

void TWebBrowser::SetDialogLog(TStrings* lines) { impl_->dialogLog = lines; }

const TComponentClass& RegisterWebBrowserClass() {
    static TComponentClass& registered = []() -> TComponentClass& {
        TComponentClass& browser =
            RegisterComponentClass("TWebBrowser", &RegisterControlClass(), ControlFactory<TWebBrowser>());
        // The browser control's persisted state: read, so that a malformed
        // one is an error, and left alone, since the view keeps no state of
        // its own between runs.
        browser.Property("ControlData", [](TComponent&, const TStreamValue& v, const TReader& r) { r.Binary(v); });
        return browser;
    }();
    return registered;
}
