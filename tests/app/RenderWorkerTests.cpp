// The preview's render on a thread of its own: the page it hands over is the
// one a render on the calling thread makes; a newer render supersedes one
// under way, whose result is never handed over; a render asked for while one
// is under way begins once that one has ended, from the file as it is then;
// nothing is handed over once the worker has gone.
#include "app/RenderWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "rtl/CodePage.h"
#include "template/TemplateRender.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace std::chrono_literals;

// The owner's thread: what the worker posts waits here until the test runs it.
class Owner {
public:
    TRenderWorker::TPost Post() {
        return [this](std::function<void()> action) {
            const std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back(std::move(action));
            wake_.notify_all();
        };
    }
    // Runs what was posted until done says so, or ten seconds have passed.
    bool RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            std::function<void()> action;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!wake_.wait_until(lock, until, [&] { return !posted_.empty(); })) return false;
                action = std::move(posted_.front());
                posted_.pop_front();
            }
            action();
        }
        return true;
    }
    // Runs what is posted now and what comes within a while.
    void RunFor(std::chrono::milliseconds time) {
        const auto until = std::chrono::steady_clock::now() + time;
        for (;;) {
            std::function<void()> action;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!wake_.wait_until(lock, until, [&] { return !posted_.empty(); })) return;
                action = std::move(posted_.front());
                posted_.pop_front();
            }
            action();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
};

// A gate a render waits at as it begins, until the test opens it.
class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        reached_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return open_; });
    }
    bool Reached() {
        std::unique_lock<std::mutex> lock(mutex_);
        return wake_.wait_for(lock, 10s, [&] { return reached_; });
    }
    void Open() {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool reached_ = false;
    bool open_ = false;
};

std::string Revision(int n) {
    return "<!--rev " + std::to_string(n) + "-->\n<html><body><p id=\"marker\">rev " + std::to_string(n) +
           "</p><div id=\"TSPLAYAREAA\">A</div></body></html>\n";
}

class RenderWorker : public testing::Test {
protected:
    void SetUp() override {
        path = (scratch.path / "t.htm").string();
        Write(Revision(1));
    }
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    TTemplateFile Shown() const { return TTemplateFile(Utf8ToWide(path)); }
    // The page that a render on this thread makes of the file as it is.
    AnsiString PageHere() const {
        TXMLDocument xml;
        xml.SetFileName(Shown().FileName());
        TStringList log;
        AnsiString page;
        EXPECT_FALSE(RenderTemplateFile(xml, log, [&](const AnsiString& markup, const std::string&) { page = markup; }));
        return page;
    }

    ScopedLocale utf8{"C.UTF-8"};
    ScratchFolder scratch;
    std::string path;
    Owner owner;
    std::vector<TRenderedPage> handed;
    TXMLDocument settings;
};

TEST_F(RenderWorker, HandsOverThePageARenderHereMakesAndTheReportOfAnError) {
    TRenderWorker worker(owner.Post(), [&](TRenderedPage& page) { handed.push_back(std::move(page)); });
    const struct {
        const char* name;
        std::string text;
        const char* diagnostic;  // empty: the page
    } cases[] = {
        {"a page", Revision(2), ""},
        {"not well-formed", "<html>\n<p>broken</b>\n</html>\n",
         "t.htm:2:14: error: Opening and ending tag mismatch: p line 2 and b"},
        {"a div without an id", "<html><body><div id=\"TSPLAYAREAA\"/><div>no id</div></body></html>",
         "t.htm:1:36: error: a div without an id attribute; play areas are found by their id"},
        {"a page after the errors", Revision(3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        handed.clear();
        const unsigned id = worker.Render(Shown(), settings);
        EXPECT_TRUE(worker.Busy());
        ASSERT_TRUE(owner.RunUntil([&] { return !handed.empty(); })) << "nothing handed over";
        EXPECT_FALSE(worker.Busy());
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].id, id);
        if (*c.diagnostic) {
            ASSERT_TRUE(handed[0].failed);
            EXPECT_EQ(handed[0].failed->diagnostic, c.diagnostic);
        } else {
            ASSERT_FALSE(handed[0].failed) << handed[0].failed->diagnostic;
            EXPECT_EQ(handed[0].markup, PageHere());
            EXPECT_EQ(handed[0].file, path);
        }
    }
    // A tree that the failed render left open was dropped before the next:
    // its play area framed once.
    EXPECT_FALSE(worker.Document().Active());
    EXPECT_EQ(handed[0].markup.find("<table"), handed[0].markup.rfind("<table"));
}

TEST_F(RenderWorker, ANewerRenderSupersedesOneUnderWayAndBeginsFromTheFileAsItIsThen) {
    Gate gate;
    TRenderWorker worker(owner.Post(), [&](TRenderedPage& page) { handed.push_back(std::move(page)); });
    worker.SetOnBegin([&](unsigned id) {
        if (id == 1) gate.Wait();
    });
    worker.Render(Shown(), settings);
    ASSERT_TRUE(gate.Reached());
    // Two more while the first is under way, and the file changed after both.
    worker.Render(Shown(), settings);
    const unsigned last = worker.Render(Shown(), settings);
    Write(Revision(4));
    gate.Open();
    ASSERT_TRUE(owner.RunUntil([&] { return !handed.empty(); }));
    owner.RunFor(300ms);
    ASSERT_EQ(handed.size(), 1u) << "a superseded render was handed over";
    EXPECT_EQ(handed[0].id, last);
    ASSERT_FALSE(handed[0].failed);
    EXPECT_NE(handed[0].markup.find("rev 4"), std::string::npos);
    // The first and the last began; the one between never did.
    EXPECT_EQ(worker.Begun(), 2u);
}

TEST_F(RenderWorker, NothingIsHandedOverOnceTheWorkerHasGone) {
    Gate gate;
    {
        TRenderWorker worker(owner.Post(), [&](TRenderedPage& page) { handed.push_back(std::move(page)); });
        worker.SetOnBegin([&](unsigned) { gate.Wait(); });
        worker.Render(Shown(), settings);
        ASSERT_TRUE(gate.Reached());
        gate.Open();
        // Whether the render ended before the worker goes or is stopped by
        // its going, what it posted finds no one.
    }
    owner.RunFor(200ms);
    EXPECT_TRUE(handed.empty());
}

}  // namespace
