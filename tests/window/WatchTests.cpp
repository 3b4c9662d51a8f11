// The template watched (workbench --watch): a real file written in place,
// replaced by a file renamed over it, removed and made again, and written
// several times in a burst; each settled change renders once, as Button1
// does but from the file, with its error in one line of the log; a change
// while Button1's error box is up renders once, after it; the page keeps its
// scroll position.
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "tests/window/WindowTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Longer than the watcher's delay, so that nothing more is on its way.
constexpr int Quiet = 800;

class Watch : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        path = (dir / "t.htm").string();
        Write(1);
        Form2->XML->SetFileName(Utf8ToWide(path));
        Form2->WatchTemplate();
        ASSERT_TRUE(WaitUntil([&] { return Log().size() == 2; })) << "no render at start";
        EXPECT_EQ(Log().back(), "rev 1");
    }
    static std::string Text(int revision) {
        return "<!--rev " + std::to_string(revision) + "-->\n<html><body><div id=\"TSPLAYAREAA\"/></body></html>\n";
    }
    void Write(int revision) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << Text(revision); }
    // As editors save: a new file next to it, renamed over it.
    void RenameOver(int revision) const {
        const std::string temporary = (dir / ".t.htm.swp").string();
        std::ofstream(temporary, std::ios::binary) << Text(revision);
        ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
    }
    std::vector<std::string> Log() const { return LinesOf(*Form2->Memo1->Lines()); }
    // Waits until the log shows revision, then for a quiet while; the lines
    // that the renders added meanwhile.
    std::vector<std::string> RendersUntil(int revision) {
        const std::size_t before = Log().size();
        const std::string line = "rev " + std::to_string(revision);
        EXPECT_TRUE(WaitUntil([&] { return Log().back() == line; }, 30000)) << "no render of " << line;
        QTest::qWait(Quiet);
        const std::vector<std::string> log = Log();
        return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    }

    ScopedLocale utf8{"C.UTF-8"};
    ScratchFolder scratch;
    const fs::path& dir = scratch.path;
    std::string path;
};

TEST_F(Watch, EachWayOfSavingRendersOnce) {
    EXPECT_EQ(Form2->TemplateWatch->Delay(), 200);
    Write(2);
    EXPECT_EQ(RendersUntil(2), std::vector<std::string>{"rev 2"});
    RenameOver(3);
    EXPECT_EQ(RendersUntil(3), std::vector<std::string>{"rev 3"});
    RenameOver(4);  // the watch follows the file renamed over the first one
    EXPECT_EQ(RendersUntil(4), std::vector<std::string>{"rev 4"});
    fs::remove(path);
    QCoreApplication::processEvents();
    Write(5);
    EXPECT_EQ(RendersUntil(5), std::vector<std::string>{"rev 5"});
    Write(6);
    EXPECT_EQ(RendersUntil(6), std::vector<std::string>{"rev 6"});
    EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
    EXPECT_FALSE(Form2->XML->Active());
    ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
    EXPECT_EQ(RunScript(*Form2->WebBrowser1, "document.querySelectorAll('#TSPLAYAREAA table').length").toInt(), 1);
}

TEST_F(Watch, ABurstOfWritesRendersOnce) {
    // The writes are quick when each follows the one before within well
    // under the watcher's delay; a machine too busy for that tries again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int first = 10 + attempt * 10;
        Clock::duration longest{};
        Clock::time_point last = Clock::now();
        for (int revision = first; revision < first + 6; ++revision) {
            if (revision % 2) RenameOver(revision); else Write(revision);
            QTest::qWait(25);  // the watcher sees each write on its own
            longest = std::max(longest, Clock::now() - last);
            last = Clock::now();
        }
        const std::vector<std::string> renders = RendersUntil(first + 5);
        if (longest > std::chrono::milliseconds(120)) continue;
        EXPECT_EQ(renders, std::vector<std::string>{"rev " + std::to_string(first + 5)});
        return;
    }
    FAIL() << "the machine never made six writes within 120 ms of each other";
}

TEST_F(Watch, OtherFilesOfTheFolderRenderNothing) {
    const std::size_t before = Log().size();
    std::ofstream(dir / "other.htm") << "x";
    fs::rename(dir / "other.htm", dir / "moved.htm");
    fs::remove(dir / "moved.htm");
    QTest::qWait(Quiet);
    EXPECT_EQ(Log().size(), before);
}

TEST_F(Watch, AChangeWhileTheErrorBoxIsUpRendersOnceAfterItCloses) {
    // The box's own loop runs the toolkit's events and timers, as the real
    // box does, while the file changes twice.
    std::vector<std::string> seenInTheBox;
    int boxes = 0;
    const TErrorBox previous = SetErrorBox([&](const AnsiString&, const AnsiString&) {
        if (++boxes > 1) return;
        for (int revision : {21, 22}) {
            Write(revision);
            QEventLoop loop;
            QTimer::singleShot(Quiet, &loop, &QEventLoop::quit);
            loop.exec();
        }
        seenInTheBox = Log();
    });
    const std::size_t before = Log().size();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "<html><p>unclosed</html>";
    ASSERT_TRUE(WaitUntil([&] { return Log().size() == before + 1; }, 30000)) << "no line for the error";
    const std::vector<std::string> logged = Log();
    Click(*Form2->Button1);
    EXPECT_EQ(RendersUntil(22), std::vector<std::string>{"rev 22"});
    SetErrorBox(previous);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(seenInTheBox, logged) << "a render ran inside the error box";
}

TEST_F(Watch, ARenderErrorGoesToTheLogAsOneLineAndTheNextChangeReadsTheFile) {
    struct Case {
        const char* name;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"not well-formed", "<!--x-->\n<html>\n<p>broken</b>\n</html>\n",
         "t.htm:3:14: error: Opening and ending tag mismatch: p line 3 and b"},
        // Named where the div without an id stands.
        {"a div without an id", "<html><body><div id=\"TSPLAYAREAA\"/><div>no id</div></body></html>",
         "t.htm:1:36: error: a div without an id attribute; play areas are found by their id"},
        {"missing", "", "t.htm: error: "},
    };
    int revision = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Log().size();
        if (c.text.empty())
            fs::remove(path);
        else
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        ASSERT_TRUE(WaitUntil([&] { return Log().size() > before; }, 30000)) << "no line for the error";
        QTest::qWait(Quiet);
        const std::vector<std::string> log = Log();
        ASSERT_EQ(log.size(), before + 1) << "not one line";
        if (c.text.empty())
            EXPECT_EQ(log.back().rfind(c.line, 0), 0u) << log.back();
        else
            EXPECT_EQ(log.back(), c.line);
        EXPECT_TRUE(errors.calls.empty()) << errors.calls.front().text;
        EXPECT_FALSE(Form2->XML->Active()) << "the failed render's tree is still open";
        // The next change renders the file: one frame, not one more.
        Write(++revision);
        EXPECT_EQ(RendersUntil(revision), std::vector<std::string>{"rev " + std::to_string(revision)});
        ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
        EXPECT_EQ(RunScript(*Form2->WebBrowser1, "document.querySelectorAll('#TSPLAYAREAA table').length").toInt(), 1);
    }
}

TEST_F(Watch, AFileSavedInPartsIsNotReportedHalfWritten) {
    const std::string whole = Text(50);
    const std::size_t before = Log().size();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << whole.substr(0, 30) << std::flush;
        QTest::qWait(400);
        out << whole.substr(30) << std::flush;
    }
    EXPECT_EQ(RendersUntil(50), std::vector<std::string>{"rev 50"});
    EXPECT_EQ(Log().size(), before + 1) << "the half-written file was reported: " << Log()[before];
}

TEST_F(Watch, APressOfButton1KeepsTheErrorBoxAndTheStateTable) {
    // A div without an id, after a play area: the press fails with the
    // document open, as the state table says; the next press works on that
    // tree and frames the play area once more.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<html><body><div id=\"TSPLAYAREAA\"/><div>no id</div></body></html>";
    QTest::qWait(Quiet);
    errors.calls.clear();
    Form2->XML->SetActive(false);
    Click(*Form2->Button1);
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0].text, "Could not convert variant of type (Null) into type (String)");
    EXPECT_TRUE(Form2->XML->Active());
    Click(*Form2->Button1);
    EXPECT_EQ(errors.calls.size(), 2u);
    ASSERT_TRUE(Form2->XML->Active());
    const std::string tree = Form2->XML->AnsiXML();
    std::size_t frames = 0;
    for (std::size_t at = tree.find("<table"); at != std::string::npos; at = tree.find("<table", at + 1)) ++frames;
    EXPECT_EQ(frames, 2u) << tree;
}

TEST_F(Watch, ThePageKeepsItsScrollPositionAndAnotherTemplateStartsAtTheTop) {
    const auto page = [](int revision) {
        return "<!--rev " + std::to_string(revision) +
               "-->\n<html><body style=\"margin: 0\"><p style=\"width: 4000px; height: 4000px\">big</p></body></html>\n";
    };
    std::ofstream(path, std::ios::binary | std::ios::trunc) << page(60);
    EXPECT_EQ(RendersUntil(60), std::vector<std::string>{"rev 60"});
    ASSERT_TRUE(WaitIdle(*Form2->WebBrowser1));
    RunScript(*Form2->WebBrowser1, "window.scrollTo(700, 900)");
    QWebEnginePage* engine = WebViewOf(*Form2->WebBrowser1)->page();
    ASSERT_TRUE(WaitUntil([&] { return engine->scrollPosition() == QPointF(700, 900); }));
    const auto position = [] {
        EXPECT_TRUE(WaitIdle(*Form2->WebBrowser1));
        return RunScript(*Form2->WebBrowser1, "window.scrollX + ',' + window.scrollY").toString().toStdString();
    };
    std::ofstream(path, std::ios::binary | std::ios::trunc) << page(61);
    EXPECT_EQ(RendersUntil(61), std::vector<std::string>{"rev 61"});
    EXPECT_EQ(position(), "700,900");
    Click(*Form2->Button1);
    EXPECT_EQ(position(), "700,900");
    const std::string other = (dir / "other.htm").string();
    std::ofstream(other) << page(62);
    Form2->FormDropFiles(Form2, TDroppedItems{{Utf8ToWide(other)}, {}});
    EXPECT_EQ(Log().back(), "rev 62");
    EXPECT_EQ(position(), "0,0");
}

// The template's folder removed with all it holds and made again, at once or
// one folder after the other: while it is gone the nearest folder above it
// that exists is watched, and once it is back the template is watched again;
// each save renders once.
TEST_F(Watch, AFolderRemovedAndMadeAgainIsWatchedAgain) {
    const fs::path deep = dir / "a" / "b";
    fs::create_directories(deep);
    path = (deep / "t.htm").string();
    Write(40);
    Form2->XML->SetFileName(Utf8ToWide(path));
    Form2->WatchTemplate();
    EXPECT_EQ(RendersUntil(40), std::vector<std::string>{"rev 40"});
    int revision = 41;
    for (const bool stepByStep : {false, true}) {
        SCOPED_TRACE(stepByStep ? "made again one folder after the other" : "made again at once");
        fs::remove_all(dir / "a");
        QTest::qWait(1000);
        if (stepByStep) {
            fs::create_directory(dir / "a");
            QTest::qWait(Quiet);
            fs::create_directory(deep);
            QTest::qWait(Quiet);
        } else {
            fs::create_directories(deep);
        }
        for (int save = 0; save < 3; ++save, ++revision) {
            if (save == 1) RenameOver(revision); else Write(revision);
            EXPECT_EQ(RendersUntil(revision), std::vector<std::string>{"rev " + std::to_string(revision)});
        }
    }
    // The renders while the template was gone said so in the log, and
    // nothing else.
    EXPECT_TRUE(errors.calls.empty());
    int told = 0;
    for (const std::string& line : Log()) {
        if (line == "Memo1" || line.rfind("rev ", 0) == 0) continue;
        ++told;
        EXPECT_EQ(line.rfind("t.htm: error: ", 0), 0u) << line;
        EXPECT_NE(line.find("cannot find the file"), std::string::npos) << line;
    }
    EXPECT_GT(told, 0);
}

// Saved in place, then its own folder removed and made again with the
// file, over and over, at once or after a pause: every save renders.
TEST_F(Watch, InPlaceSavesAndItsFolderRemovedAndMadeAgainAsOftenAsThatHappens) {
    const fs::path site = dir / "site";
    fs::create_directories(site);
    path = (site / "t.htm").string();
    Write(50);
    Form2->XML->SetFileName(Utf8ToWide(path));
    Form2->WatchTemplate();
    EXPECT_EQ(RendersUntil(50), std::vector<std::string>{"rev 50"});
    int revision = 51;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Write(revision);
        EXPECT_EQ(RendersUntil(revision), std::vector<std::string>{"rev " + std::to_string(revision)});
        ++revision;
        fs::remove_all(site);
        if (round % 2) QTest::qWait(Quiet);
        fs::create_directories(site);
        Write(revision);
        EXPECT_EQ(RendersUntil(revision).back(), "rev " + std::to_string(revision));
        ++revision;
    }
}

TEST_F(Watch, ADroppedFileIsWatchedInstead) {
    const std::string other = (dir / "other.htm").string();
    std::ofstream(other) << Text(30);
    Form2->FormDropFiles(Form2, TDroppedItems{{Utf8ToWide(other)}, {}});
    EXPECT_EQ(Log().back(), "rev 30");
    EXPECT_EQ(Form2->TemplateWatch->FileName(), other);
    std::ofstream(other, std::ios::trunc) << Text(31);
    EXPECT_EQ(RendersUntil(31), std::vector<std::string>{"rev 31"});
    Write(32);
    QTest::qWait(Quiet);
    EXPECT_EQ(Log().back(), "rev 31") << "the first template is no longer watched";
}

}  // namespace
