/*
 * Offers the web view through COM-style interfaces: Impl answers the IWebBrowser2 calls, and the
 * HtmlEngine it owns loads and shows the pages. Navigate puts a new document object in place; a
 * caller fetches it with get_Document or GetProperty, writes to it one or more times, and close
 * hands the gathered text to the engine as UTF-8. A document serves only until the next successful
 * Navigate or the end of the control, and its calls fail after that. Most of the control's own
 * methods pass straight to the engine.
 */
#include "vcl/WebBrowser.h"

#include <QByteArray>
#include <QStringView>
#include <QUrl>
#include <memory>
#include <new>
#include <string>

#include "rtl/CodePage.h"
#include "vcl/HtmlEngine.h"
#include "vcl/NativeControl.h"
#include "vcl/PageDialogLog.h"
#include "vcl/core/FormBinder.h"

void PrepareHtmlEngine(bool network) { HtmlEngine::Prepare(network); }

// Held by shared pointer, so an interface pointer that a caller keeps can outlive the control; its
// calls then give RPC_E_DISCONNECTED instead of reaching a deleted engine. dialogs is declared
// before engine because members are destroyed in reverse order and the log must outlive the
// engine's page.
struct TWebBrowser::Impl : IWebBrowser2, std::enable_shared_from_this<Impl> {
    PageDialogLog dialogs{TWebBrowser::MaxLoggedDialogs, TWebBrowser::MaxDialogText};
    // The engine, while the control lives.
    std::unique_ptr<HtmlEngine> engine;
    std::shared_ptr<IHTMLDocument2> document;

    bool Connected() const { return engine != nullptr; }

    void Disconnect() {
        document.reset();
        engine.reset();
    }

    HRESULT Navigate(const WideString& url, const OleVariant& flags, const OleVariant& targetFrameName,
                     const OleVariant& postData, const OleVariant& headers) override;
    HRESULT get_Document(IDispatchPtr& result) override {
        ClearErrorInfo();
        if (!Connected()) return RPC_E_DISCONNECTED;
        // Before the first Navigate this is S_OK with an empty pointer, so success alone does not
        // mean that there is a document.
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
    // The browser holds the document, so a strong pointer back would close a cycle of ownership.
    explicit HtmlDocument(std::weak_ptr<TWebBrowser::Impl> browser) : browser_(std::move(browser)) {}

    HRESULT write(const SafeArray* psarray) override {
        ClearErrorInfo();
        auto browser = Shown();
        if (!browser) return RPC_E_DISCONNECTED;
        if (!psarray) return E_INVALIDARG;
        // Every element must be a text before one is taken, so that a write
        // that fails adds nothing; the texts are read where they lie.
        std::size_t size = 0;
        // An array with no elements passes this loop with size 0 and still reaches Open, so it
        // starts an empty document that close will show.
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
            // At most one of text_ and bytes_ holds text. After WriteUtf8 of "ab" and a write of
            // "c", text_ is "abc" and bytes_ is empty.
            if (!bytes_.isEmpty()) {
                text_ = Utf8ToWide(std::string_view(bytes_.constData(), static_cast<std::size_t>(bytes_.size())));
                bytes_.clear();
            }
            // Room for all the pieces is taken at once, so that running out of memory shows before
            // the first is appended and not halfway through.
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
        // Each call is checked by itself and before Open: a character whose bytes are split
        // between two calls is refused, and the document stays as it was.
        if (!IsUtf8(text)) {
            SetErrorInfo(u"The document takes UTF-8 only");
            return E_INVALIDARG;
        }
        try {
            Open();
            // A document that already holds wide text stays in UTF-16, which keeps the pieces in
            // the order they were written.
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
            // Open does not clear the path, so it may be set before the first write as well as
            // between writes; the last one set before close counts.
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
        // A close with nothing written since the last one succeeds, leaves the view alone and
        // keeps a path already set.
        if (!open_) return S_OK;
        // Reset before the engine is called, so that after a failure the next write starts a new
        // document instead of adding to this one.
        open_ = false;
        try {
            // Text that came only as UTF-8 is moved to the engine without conversion; wide text is
            // converted here, once for the whole document.
            browser->engine->Show(text_.empty() ? std::move(bytes_) : QStringView(text_).toUtf8(), file_);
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
        // Three cases end a document: Impl is gone, the control was destroyed while a caller still
        // holds Impl, or a later Navigate put another document in its place.
        if (!browser || !browser->Connected() || browser->document.get() != this) {
            SetErrorInfo(u"The document is no longer shown in the view");
            return nullptr;
        }
        return browser;
    }

    // The first write after a close starts a new document.
    void Open() {
        // Later writes find open_ set and add to what is there.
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
    // An address needs its scheme: "about:blank" passes, "page.html" is relative and refused. This
    // comes before the document is replaced, so a refused address leaves the present one usable.
    if (!address.isValid() || address.isRelative()) return E_INVALIDARG;
    // Replaced before the load begins, so the old document refuses writes from here on.
    // weak_from_this works because the constructor makes Impl with make_shared.
    document = std::make_shared<HtmlDocument>(weak_from_this());
    engine->Load(address);
    return S_OK;
}

TWebBrowser::TWebBrowser(TComponent* owner)
    : TControl(owner, std::make_unique<NativeControl>(new QWidget)), impl_(std::make_shared<Impl>()) {
    // Made in the body because the engine is built on the control's widget, which exists only once
    // TControl is constructed.
    impl_->engine = std::make_unique<HtmlEngine>(*WidgetOf(*this), impl_->dialogs);
}

// Callers may still hold Impl, so its end cannot be relied on to delete the engine. It goes here,
// while the base control is still whole.
TWebBrowser::~TWebBrowser() { impl_->Disconnect(); }

IWebBrowser2Ptr TWebBrowser::ControlInterface() const { return impl_; }

IDispatch& TWebBrowser::DefaultDispatch() const { return *impl_; }

// The engine exists from the constructor to the destructor, so this and the methods below use it
// without a test; the reference must not be kept beyond the control.
HtmlEngine& TWebBrowser::Engine() const { return *impl_->engine; }

bool TWebBrowser::Busy() const { return impl_->engine->Busy(); }

void TWebBrowser::SetDialogLog(TStrings* lines) { impl_->dialogs.SetLines(lines); }

void TWebBrowser::SetOnNetworkRefused(std::function<void(const std::string& url)> handler) {
    impl_->engine->SetOnNetworkRefused(std::move(handler));
}

void TWebBrowser::SetOnFileUsed(std::function<void(const TPageFileUse&)> handler) {
    impl_->engine->SetOnFileUsed(std::move(handler));
}

void TWebBrowser::SetOnScriptMessage(std::function<void(const TPageScriptMessage&)> handler) {
    impl_->engine->SetOnScriptMessage(std::move(handler));
}

void TWebBrowser::SetOnLinkFollowed(std::function<bool(const TPageLink&)> handler) {
    impl_->engine->SetOnLinkFollowed(std::move(handler));
}

void TWebBrowser::SetCommands(TViewCommands commands) { impl_->engine->SetCommands(std::move(commands)); }

void TWebBrowser::ShowFindBar() { impl_->engine->OpenFindBar(); }

double TWebBrowser::ZoomFactor() const { return impl_->engine->ZoomFactor(); }

void TWebBrowser::SetZoomFactor(double factor) { impl_->engine->SetZoomFactor(factor); }

void TWebBrowser::SetScreen(int width, int height) { impl_->engine->SetScreen(width, height); }

void TWebBrowser::FitScreen() { impl_->engine->FitScreen(); }

void TWebBrowser::SetOnScaleChanged(std::function<void(double scale)> handler) {
    impl_->engine->SetOnScaleChanged(std::move(handler));
}

void TWebBrowser::SetPageScript(const std::string& script) {
    impl_->engine->SetPageScript(QString::fromStdString(script));
}

void TWebBrowser::RunPageScript(const std::string& script, std::function<void(const std::string& result)> done) {
    impl_->engine->RunPageScript(QString::fromStdString(script), [done = std::move(done)](const QVariant& result) {
        // The script's result arrives as text: a number 3 comes as "3", while undefined or an
        // object, which QVariant does not turn into a string, comes as an empty one.
        if (done) done(result.toString().toStdString());
    });
}

void TWebBrowser::FindText(const WideString& text, bool backward) { impl_->engine->FindText(text, backward); }

void TWebBrowser::SwapStyleSheet(const std::string& path, std::function<void(int swapped)> done) {
    impl_->engine->SwapStyleSheet(path, std::move(done));
}

const TComponentClass& RegisterWebBrowserClass() {
    // The static runs the registration on the first call only; later calls return the same class.
    // The base class is registered on the way, as its address is needed here.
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
