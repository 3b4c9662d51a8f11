// The preview's render on a thread of its own: parse, framing and the
// writing of the page run there, on a document object and tree memory of
// the worker's own, so that the window's thread only hands the page to the
// HTML view. A newer render supersedes one under way: that one is stopped
// where it stands, its result dropped, never handed over; a render asked for
// while one runs begins once it has ended, from the file as it is then.
// Nothing here needs a window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/PageProblems.h"
#include "rtl/System.h"
#include "template/RenderReport.h"
#include "template/TemplateFile.h"
#include "xmldom/XMLDoc.h"

// What one render made: the page and what the preview needs to tell of its
// problems, or the report of its error.
struct TRenderedPage {
    // The Render call it answers.
    unsigned id = 0;
    TTemplateFile shown;
    std::optional<TRenderErrorReport> failed;
    // The page when it did not fail, and the file it stands for.
    AnsiString markup;
    std::string file;
    // A new page's problems, made for it (TPageProblems::NewPage).
    TPageProblems problems;
};

class TRenderWorker {
public:
    // Hands an action to the owner's thread, from any thread; it runs there
    // later, in the order handed.
    using TPost = std::function<void(std::function<void()>)>;
    // Takes a render's result on the owner's thread: only the result of the
    // latest Render, and only while the worker lives.
    using TDone = std::function<void(TRenderedPage& page)>;

    TRenderWorker(TPost post, TDone done);
    // Stops the render under way and waits for its thread to end.
    ~TRenderWorker();
    TRenderWorker(const TRenderWorker&) = delete;
    TRenderWorker& operator=(const TRenderWorker&) = delete;

    // Renders the template shown from its file, on a document object with
    // the settings of settings (its options, its parse options and its DOM
    // vendor), as the preview renders: a tree that a failed render left
    // open is dropped first, the leading comment goes nowhere. The render
    // runs in the code page of the calling thread's locale. Returns the
    // render's id, which its result carries. Call on the owner's thread.
    unsigned Render(const TTemplateFile& shown, const TXMLDocument& settings);

    // A render asked for has not handed its result over yet.
    bool Busy() const;
    // The renders begun on the worker's thread so far (superseded ones
    // that never began not counted).
    unsigned Begun() const;

    // Runs on the worker's thread as each render begins, with its id: for
    // tests, which hold a render there to change what it reads meanwhile.
    void SetOnBegin(std::function<void(unsigned id)> onBegin);

    // The worker's document object, for tests; read it only while no render
    // is under way (Busy() false).
    TXMLDocument& Document();

private:
    struct Request;
    struct Shared;
    void Run();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
