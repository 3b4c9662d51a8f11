#include "app/RenderWorker.h"

#include <locale.h>

#include "rtl/Classes.h"
#include "rtl/CodePage.h"
#include "template/TemplateRender.h"
#include "xmldom/StopSignal.h"

struct TRenderWorker::Request {
    unsigned id = 0;
    TTemplateFile shown;
    TXMLDocOptions options{};
    TParseOptions parseOptions{};
    WideString vendor;
    // The owner's locale at the call, which the render's code page follows.
    locale_t locale = static_cast<locale_t>(0);
};

// What the owner's thread and the worker's share. The owner's side (latest,
// done, busy) is touched on the owner's thread only; the rest under mutex.
struct TRenderWorker::Shared {
    TPost post;
    TDone done;
    unsigned latest = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> waiting;
    bool ending = false;
    // The render under way is to stop.
    std::atomic<bool> stop{false};
    std::atomic<unsigned> begun{0};
    std::atomic<unsigned> handedOver{0};
    std::function<void(unsigned)> onBegin;
    std::unique_ptr<TXMLDocument> xml = std::make_unique<TXMLDocument>();
};

TRenderWorker::TRenderWorker(TPost post, TDone done) : shared_(std::make_shared<Shared>()) {
    shared_->post = std::move(post);
    shared_->done = std::move(done);
    thread_ = std::thread([this] { Run(); });
}

TRenderWorker::~TRenderWorker() {
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->ending = true;
        shared_->stop = true;
        if (shared_->waiting && shared_->waiting->locale) freelocale(shared_->waiting->locale);
        shared_->waiting.reset();
    }
    shared_->wake.notify_all();
    thread_.join();
    // A result already handed to the owner's thread finds no one to take it.
    shared_->done = nullptr;
}

unsigned TRenderWorker::Render(const TTemplateFile& shown, const TXMLDocument& settings) {
    Request request;
    request.id = ++shared_->latest;
    request.shown = shown;
    request.options = settings.Options();
    request.parseOptions = settings.ParseOptions();
    request.vendor = settings.DOMVendorDesc();
    request.locale = duplocale(uselocale(static_cast<locale_t>(0)));
    {
        const std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->waiting && shared_->waiting->locale) freelocale(shared_->waiting->locale);
        shared_->waiting = std::move(request);
        // The one under way is of no use any more.
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    return shared_->latest;
}

bool TRenderWorker::Busy() const { return shared_->handedOver.load() != shared_->latest; }

unsigned TRenderWorker::Begun() const { return shared_->begun.load(); }

void TRenderWorker::SetOnBegin(std::function<void(unsigned id)> onBegin) {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->onBegin = std::move(onBegin);
}

TXMLDocument& TRenderWorker::Document() { return *shared_->xml; }

void TRenderWorker::Run() {
    Shared& shared = *shared_;
    for (;;) {
        Request request;
        std::function<void(unsigned)> onBegin;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.wake.wait(lock, [&] { return shared.ending || shared.waiting; });
            if (shared.ending) return;
            request = std::move(*shared.waiting);
            shared.waiting.reset();
            shared.stop = false;
            onBegin = shared.onBegin;
        }
        ++shared.begun;
        if (onBegin) onBegin(request.id);

        auto page = std::make_shared<TRenderedPage>();
        page->id = request.id;
        page->shown = request.shown;
        {
            const locale_t before = uselocale(request.locale ? request.locale : LC_GLOBAL_LOCALE);
            const TStopSignalWatch watch(shared.stop);
            TXMLDocument& xml = *shared.xml;
            try {
                if (xml.Options() != request.options) xml.SetOptions(request.options);
                if (xml.ParseOptions() != request.parseOptions) xml.SetParseOptions(request.parseOptions);
                if (xml.DOMVendorDesc() != request.vendor) xml.SetDOMVendorDesc(request.vendor);
                if (xml.FileName() != request.shown.FileName()) {
                    DropTreeFromFile(xml);
                    xml.SetFileName(request.shown.FileName());
                }
                // The leading comment goes nowhere: the preview has no log.
                TStringList comment;
                page->failed = RenderTemplateFile(
                    xml, comment,
                    [&](const AnsiString& markup, const std::string& file) {
                        page->markup = markup;
                        page->file = file;
                    },
                    TStaleTree::Drop);
                if (!page->failed && !TStopSignalWatch::Raised())
                    page->problems.NewPage(request.shown,
                                           CodeSetIsUtf8() ? page->markup : WideToUtf8(AnsiToWide(page->markup)));
            } catch (...) {
                // Settings the document would not take: told as the render's error.
                page->failed = DescribeRenderError(std::current_exception(), request.shown);
            }
            uselocale(before);
            if (request.locale) freelocale(request.locale);
        }
        // A stopped render has a newer one after it: nothing of it is told.
        if (shared.stop) continue;
        std::shared_ptr<Shared> keep = shared_;
        shared.post([keep, page] {
            if (page->id != keep->latest || !keep->done) return;
            keep->handedOver = page->id;
            keep->done(*page);
        });
    }
}
