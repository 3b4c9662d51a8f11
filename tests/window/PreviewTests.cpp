// The preview window (workbench --preview): the page alone, filling the
// window; rendered at start, on every change of the file and on F5, each
// time from the file as it is; an error in a bar above the last good page,
// held back while the file is still being written; the scroll position kept;
// the files of the template's folder, and nothing else.
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QWebEngineFindTextResult>
#include <QTimer>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/PreviewForm.h"
#include "app/StoredDescription.h"
#include "rtl/SysUtils.h"
#include "tests/support/CapturedStderr.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TemplateSite.h"
#include "tests/window/WindowTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Longer than the watcher's delay and the hold of an error together.
constexpr int Quiet = 1000;

const char* const kGood =
    "<!--good-->\n<html><body><p id=\"marker\">good</p><div id=\"TSPLAYAREAA\">A</div></body></html>\n";

class Preview : public testing::Test {
protected:
    void SetUp() override {
        path = (scratch.path / "t.htm").string();
        Write(kGood);
        Open();
    }
    void TearDown() override {
        delete PreviewForm;
        PreviewForm = nullptr;
    }
    void Open() {
        Application->CreateForm(PreviewForm);
        PreviewForm->OpenTemplate(Utf8ToWide(path));
        PreviewForm->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(*PreviewForm)));
        ASSERT_TRUE(WaitUntil([&] { return Marker() == "good"; })) << "no render at start";
    }
    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    static std::string Marker() {
        if (!WaitIdle(*PreviewForm->WebBrowser1)) return "(busy)";
        return RunScript(*PreviewForm->WebBrowser1,
                         "(function(){ var m = document.getElementById('marker'); return m ? m.textContent : ''; })()")
            .toString()
            .toStdString();
    }
    static bool BarShown() { return PreviewForm->ErrorBar1->Visible() && WidgetOf(*PreviewForm->ErrorBar1)->isVisible(); }
    // A key as the user presses it, in the page.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : WindowOf(*PreviewForm);
        QTest::keyClick(target, key, modifiers);
    }
    static void PressF5() { Press(Qt::Key_F5); }
    // A click of the mouse's left button at a point of the page.
    static void ClickPage(QPoint at) {
        QWidget* view = WebViewOf(*PreviewForm->WebBrowser1);
        QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, Qt::NoModifier, at);
    }

    ErrorBoxRecorder errors;
    ScopedLocale utf8{"C.UTF-8"};
    ScratchFolder scratch;
    std::string path;
};

TEST_F(Preview, ItsDescriptionGivesAWindowThatIsAllPage) {
    QWidget* window = WindowOf(*PreviewForm);
    QWidget* client = ClientOf(*PreviewForm);
    // The program's title, which is the test's own here.
    const std::string title = "t.htm \xE2\x80\x94 " + ProgramTitle();
    EXPECT_EQ(PreviewForm->Caption(), title);
    EXPECT_EQ(window->windowTitle(), QString::fromStdString(title));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_FALSE(PreviewForm->ErrorBar1->Visible());
    // A comfortable size, whole on the screen (the offscreen one is smaller).
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << "the window is not whole on the screen";
    EXPECT_EQ(window->frameGeometry().width(), std::min(1024, screen.width()));
    EXPECT_EQ(window->frameGeometry().height(), std::min(768, screen.height()));
    // The view fills the window and follows its size.
    for (const QSize size : {QSize(640, 480), QSize(900, 300)}) {
        window->resize(size);
        ASSERT_TRUE(WaitUntil([&] { return client->size() == size; }));
        EXPECT_EQ(WidgetOf(*PreviewForm->WebBrowser1)->geometry(), QRect(QPoint(0, 0), size));
    }
    // The bar takes its height from the top, the view keeps the rest.
    PreviewForm->ErrorBar1->ShowError(u"t.htm, line 1, column 2: why", u"<p>", 1);
    const QRect bar = WidgetOf(*PreviewForm->ErrorBar1)->geometry();
    EXPECT_EQ(bar.topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar.width(), 900);
    EXPECT_GT(bar.height(), 20);
    EXPECT_EQ(WidgetOf(*PreviewForm->WebBrowser1)->geometry(), QRect(0, bar.height(), 900, 300 - bar.height()));
    PreviewForm->ErrorBar1->Clear();
    EXPECT_EQ(WidgetOf(*PreviewForm->WebBrowser1)->geometry(), QRect(0, 0, 900, 300));
}

// Without a screen the page fills the window, below the bar where one is
// shown: the engine's view takes all of that room, the page is laid out at
// its size, its colour reaches the far corner, and the caption names no
// scale.
TEST_F(Preview, WithoutAScreenThePageFillsTheWindowBelowTheBar) {
    Write("<html><body style=\"margin: 0; background: rgb(10, 120, 200)\"><p id=\"marker\">filled</p></body></html>\n");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "filled"; }));
    QWidget* window = WindowOf(*PreviewForm);
    QWidget* view = WebViewOf(*PreviewForm->WebBrowser1);
    const struct {
        QSize size;
        bool bar;
    } cases[] = {{QSize(640, 480), false}, {QSize(900, 300), true}, {QSize(1000, 700), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + (c.bar ? " bar" : ""));
        window->resize(c.size);
        if (c.bar)
            PreviewForm->ErrorBar1->ShowError(u"t.htm, line 1, column 2: why", u"<p>", 1);
        else
            PreviewForm->ErrorBar1->Clear();
        ASSERT_TRUE(WaitUntil([&] { return ClientOf(*PreviewForm)->size() == c.size; }));
        const int top = c.bar ? WidgetOf(*PreviewForm->ErrorBar1)->height() : 0;
        const QSize room(c.size.width(), c.size.height() - top);
        EXPECT_EQ(QRect(view->mapTo(window, QPoint(0, 0)), view->size()), QRect(QPoint(0, top), room));
        const std::string laidOut = std::to_string(room.width()) + "x" + std::to_string(room.height());
        EXPECT_TRUE(WaitUntil([&] {
            return RunScript(*PreviewForm->WebBrowser1, "window.innerWidth + 'x' + window.innerHeight").toString() ==
                   QString::fromStdString(laidOut);
        })) << "the page is not laid out at " << laidOut;
        EXPECT_TRUE(WaitUntil([&] {
            const QImage shot = window->grab().toImage();
            return shot.pixelColor(c.size.width() - 2, c.size.height() - 2) == QColor(10, 120, 200) &&
                   shot.pixelColor(2, top + 2) == QColor(10, 120, 200);
        }, 30000)) << "the page does not reach the window's corners";
        EXPECT_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 1.0);
        EXPECT_EQ(PreviewForm->Caption(), "t.htm \xE2\x80\x94 " + ProgramTitle());
    }
}

TEST_F(Preview, AFileDroppedOnTheWindowIsPreviewedInPlaceOfTheTemplate) {
    const std::string other = (scratch.path / "other.htm").string();
    std::ofstream(other) << "<html><body><p id=\"marker\">other</p></body></html>";
    // On the page itself, where the engine would otherwise open the file.
    QWidget* view = WebViewOf(*PreviewForm->WebBrowser1);
    QWidget* target = view->childAt(view->rect().center());
    const DropResult result = Drop(target ? target : view, *Files({other}));
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.action, Qt::CopyAction);
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "other"; }));
    EXPECT_EQ(PreviewForm->Caption(), "other.htm \xE2\x80\x94 " + ProgramTitle());
    EXPECT_EQ(view->property("url").toUrl().scheme().toStdString(), "workbench") << "the engine opened the file itself";
    EXPECT_TRUE(fs::exists(other)) << "a drop is a copy";
    // The dropped file is watched from now on; the first template no more.
    Write("<html><body><p id=\"marker\">first again</p></body></html>");
    std::ofstream(other, std::ios::trunc) << "<html><body><p id=\"marker\">other, saved</p></body></html>";
    EXPECT_TRUE(WaitUntil([&] { return Marker() == "other, saved"; }));
    EXPECT_TRUE(errors.calls.empty());

    // Anything but one file is refused in the error box, and the preview
    // stays as it was.
    Drop(target ? target : view, *Files({other, path}));
    ASSERT_TRUE(WaitUntil([&] { return !errors.calls.empty(); }));
    EXPECT_EQ(errors.calls.front().text, "2 files were dropped; drop one template file on the window.");
    EXPECT_EQ(PreviewForm->Caption(), "other.htm \xE2\x80\x94 " + ProgramTitle());
    EXPECT_EQ(Marker(), "other, saved");
}

TEST_F(Preview, ItsDocumentObjectHasTheMainWindowsSettingsAndNothingElseOfIt) {
    // Made as the main window's is, before the template is named.
    TPreviewForm fresh(Application);
    EXPECT_EQ(fresh.XML->FileName(), u"D:\\Works\\Project\\Tamsoly\\\u663E\u793A\u6A21\u7248\\\u6A21\u677F3.htm");
    EXPECT_EQ(fresh.XML->DOMVendorDesc(), u"MSXML");
    EXPECT_TRUE(static_cast<bool>(fresh.XML->BeforeNodeChange()));
    EXPECT_FALSE(fresh.XML->Active());
    // The main window's demo leaves its own document with the demo's tree;
    // the preview goes on rendering the template.
    Application->CreateForm(Form2);
    Form2->Button3Click(Form2);
    PressF5();
    EXPECT_TRUE(WaitUntil([&] { return Marker() == "good"; }));
    Write("<html><body><p id=\"marker\">changed</p></body></html>");
    EXPECT_TRUE(WaitUntil([&] { return Marker() == "changed"; }));
    EXPECT_FALSE(Form2->XML->FileName() == PreviewForm->XML->FileName());
    delete Form2;
    Form2 = nullptr;
}

TEST_F(Preview, RendersOnEveryChangeAndOnF5FromTheFileAsItIs) {
    Write("<html><body><p id=\"marker\">second</p></body></html>");
    EXPECT_TRUE(WaitUntil([&] { return Marker() == "second"; }));
    // A style sheet the page uses is watched too: saved alone, it goes into
    // the live page, whose script's state stays.
    fs::path css = scratch.path / "s.css";
    std::ofstream(css) << "body { background: rgb(1, 2, 3); }";
    Write("<html><head><link rel=\"stylesheet\" href=\"s.css\"/></head><body><p id=\"marker\">third</p></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "third"; }));
    const auto background = [] {
        return RunScript(*PreviewForm->WebBrowser1, "getComputedStyle(document.body).backgroundColor")
            .toString()
            .toStdString();
    };
    EXPECT_EQ(background(), "rgb(1, 2, 3)");
    RunScript(*PreviewForm->WebBrowser1, "window.kept = 'yes'");
    std::ofstream(css, std::ios::trunc) << "body { background: rgb(4, 5, 6); }";
    EXPECT_TRUE(WaitUntil([&] { return background() == "rgb(4, 5, 6)"; }));
    EXPECT_EQ(RunScript(*PreviewForm->WebBrowser1, "window.kept").toString(), QStringLiteral("yes"))
        << "the page was loaded again";
    // F5 renders the file again: a new page.
    PressF5();
    EXPECT_TRUE(WaitUntil([&] {
        return WaitIdle(*PreviewForm->WebBrowser1) &&
               RunScript(*PreviewForm->WebBrowser1, "String(window.kept)").toString() == QStringLiteral("undefined");
    }));
    EXPECT_EQ(background(), "rgb(4, 5, 6)");
    EXPECT_TRUE(errors.calls.empty());
}

TEST_F(Preview, ATreeThatAFailedRenderLeftOpenIsDroppedFirst) {
    // The play area is framed, then the div without an id fails: the tree
    // with its frame stays open.
    Write("<html><body><div id=\"TSPLAYAREAA\">A</div><div>no id</div></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return BarShown(); }, 30000));
    EXPECT_TRUE(PreviewForm->Renderer().Document().Active());
    // Rendered again, from the file as it is now: one frame, not two.
    Write("<html><body><p id=\"marker\">mended</p><div id=\"TSPLAYAREAA\">A</div></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "mended"; }));
    EXPECT_EQ(RunScript(*PreviewForm->WebBrowser1, "document.querySelectorAll('#TSPLAYAREAA table').length").toInt(), 1);
    EXPECT_FALSE(BarShown());
    EXPECT_FALSE(PreviewForm->Renderer().Document().Active());
}

// Saved in place, then its folder removed and made again with the file,
// over and over: every save shows.
TEST_F(Preview, FollowsTheTemplateThroughItsFolderRemovedAndMadeAgain) {
    const fs::path site = scratch.path / "site";
    fs::create_directories(site);
    path = (site / "t.htm").string();
    Write(kGood);
    PreviewForm->OpenTemplate(Utf8ToWide(path));
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "good"; }));
    auto page = [](int n) { return "<html><body><p id=\"marker\">v" + std::to_string(n) + "</p></body></html>"; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Write(page(2 * round));
        EXPECT_TRUE(WaitUntil([&] { return Marker() == "v" + std::to_string(2 * round); }));
        fs::remove_all(site);
        QTest::qWait(round == 1 ? Quiet : 0);
        fs::create_directories(site);
        Write(page(2 * round + 1));
        EXPECT_TRUE(WaitUntil([&] { return Marker() == "v" + std::to_string(2 * round + 1); }));
    }
}

TEST_F(Preview, AFileStillBeingWrittenIsNotReported) {
    // Written in two parts 400 ms apart: the first part alone fails, and is
    // not shown, since the file changes again.
    const std::string whole = "<html><body><p id=\"marker\">whole</p></body></html>";
    bool barSeen = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << whole.substr(0, 20) << std::flush;
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(10);
            barSeen = barSeen || BarShown();
        }
        out << whole.substr(20) << std::flush;
    }
    for (int i = 0; i < Quiet / 10; ++i) {
        QTest::qWait(10);
        barSeen = barSeen || BarShown();
    }
    EXPECT_EQ(Marker(), "whole");
    EXPECT_FALSE(barSeen) << "the half-written file was reported";
    // The same first part left as it is is reported.
    Write(whole.substr(0, 20));
    EXPECT_TRUE(WaitUntil([&] { return BarShown(); }, 30000));
}

TEST_F(Preview, TheScrollPositionIsKeptOnEveryRenderOfTheTemplate) {
    const auto page = [](const char* marker) {
        return std::string("<html><body style=\"margin: 0\"><p id=\"marker\">") + marker +
               "</p><p style=\"width: 5000px; height: 5000px\"></p></body></html>";
    };
    Write(page("big"));
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "big"; }));
    RunScript(*PreviewForm->WebBrowser1, "window.scrollTo(1234, 2345)");
    QWebEnginePage* engine = WebViewOf(*PreviewForm->WebBrowser1)->page();
    ASSERT_TRUE(WaitUntil([&] { return engine->scrollPosition() == QPointF(1234, 2345); }));
    const auto position = [] {
        return RunScript(*PreviewForm->WebBrowser1, "window.scrollX + ',' + window.scrollY").toString().toStdString();
    };
    Write(page("saved"));
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "saved"; }));
    EXPECT_EQ(position(), "1234,2345");
    PressF5();
    ASSERT_TRUE(WaitIdle(*PreviewForm->WebBrowser1));
    EXPECT_EQ(position(), "1234,2345");
    // Another template starts at the top.
    const std::string other = (scratch.path / "other.htm").string();
    std::ofstream(other) << page("other");
    PreviewForm->OpenTemplate(Utf8ToWide(other));
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "other"; }));
    EXPECT_EQ(position(), "0,0");
    EXPECT_EQ(PreviewForm->Caption(), "other.htm \xE2\x80\x94 " + ProgramTitle());
}

// A page above 1 MiB keeps its scroll position from the first frame of a
// render again on: the view never shows its top meanwhile.
TEST_F(Preview, ALargePageKeepsItsScrollPositionFromTheFirstFrameOn) {
    const auto page = [](const char* marker) {
        std::string text = std::string("<html><body style=\"margin: 0\"><p id=\"marker\" style=\"margin: 0\">") + marker +
                           "</p><p style=\"margin: 0; height: 3000px; background: rgb(255, 0, 0)\"></p>"
                           "<p style=\"margin: 0; height: 20000px; background: rgb(0, 0, 255)\"></p>\n";
        while (text.size() < (3u << 20) / 2) text += "<p>" + std::string(1000, 'x') + "</p>\n";
        return text + "</body></html>\n";
    };
    Write(page("big"));
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "big"; }));
    RunScript(*PreviewForm->WebBrowser1, "window.scrollTo(0, 10000)");
    QWebEnginePage* engine = WebViewOf(*PreviewForm->WebBrowser1)->page();
    ASSERT_TRUE(WaitUntil([&] { return engine->scrollPosition() == QPointF(0, 10000); }));
    QWidget* view = WidgetOf(*PreviewForm->WebBrowser1);
    const auto centre = [&] { return view->grab().toImage().pixelColor(view->rect().center()); };
    ASSERT_TRUE(WaitUntil([&] { return centre() == QColor(0, 0, 255); })) << centre().name().toStdString();

    for (const char* marker : {"saved", "saved again"}) {
        SCOPED_TRACE(marker);
        const unsigned begun = PreviewForm->Renderer().Begun();
        Write(page(marker));
        // Every frame until the page has loaded, and a while after.
        int frames = 0, top = 0;
        bool handedOver = false;
        const auto look = [&] {
            ++frames;
            if (centre() == QColor(255, 0, 0)) ++top;
        };
        ASSERT_TRUE(WaitUntil([&] {
            look();
            handedOver = handedOver || (PreviewForm->Renderer().Begun() > begun && !PreviewForm->Renderer().Busy());
            return handedOver && !PreviewForm->WebBrowser1->Busy();
        }));
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(10);
            look();
        }
        EXPECT_EQ(top, 0) << top << " of " << frames << " frames showed the top of the page";
        EXPECT_EQ(Marker(), marker);
        EXPECT_EQ(RunScript(*PreviewForm->WebBrowser1, "window.scrollY").toInt(), 10000);
        EXPECT_TRUE(WaitUntil([&] { return centre() == QColor(0, 0, 255); })) << centre().name().toStdString();
    }
}

// A style sheet saved alone reaches the view without the page ever drawn
// without it: the new sheet is loaded before the old one goes. The sheet is
// large (a megabyte of rules), so that its load takes frames.
TEST_F(Preview, AStyleSheetSavedAloneNeverLeavesThePageUnstyled) {
    const fs::path css = scratch.path / "s.css";
    std::string rules;
    for (int i = 0; rules.size() < (1u << 20); ++i) rules += ".unused" + std::to_string(i) + " { color: red; }\n";
    const auto sheet = [&](const char* colour) { return std::string("body { background: ") + colour + "; }\n" + rules; };
    std::ofstream(css) << sheet("rgb(0, 0, 255)");
    Write("<html><head><link rel=\"stylesheet\" href=\"s.css\"/></head><body><p id=\"marker\">styled</p></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "styled"; }));
    QWidget* view = WidgetOf(*PreviewForm->WebBrowser1);
    const auto centre = [&] { return view->grab().toImage().pixelColor(view->rect().center()); };
    ASSERT_TRUE(WaitUntil([&] { return centre() == QColor(0, 0, 255); })) << centre().name().toStdString();
    const struct {
        const char* css;
        QColor want;
    } saves[] = {{"rgb(0, 255, 0)", QColor(0, 255, 0)}, {"rgb(255, 0, 255)", QColor(255, 0, 255)}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.css);
        std::ofstream(css, std::ios::trunc) << sheet(save.css);
        const QColor want = save.want;
        int frames = 0, unstyled = 0;
        EXPECT_TRUE(WaitUntil([&] {
            const QColor now = centre();
            ++frames;
            if (now == QColor(255, 255, 255)) ++unstyled;
            return now == want;
        })) << centre().name().toStdString();
        EXPECT_EQ(unstyled, 0) << unstyled << " of " << frames << " frames showed the page without its sheet";
    }
}

// A style sheet saved while the page is busy in a script, and the preview
// closed before the page could take the new sheet: the swap asked of the
// page is never answered, and nothing of it runs as the view goes.
TEST_F(Preview, ClosedWhileASheetWaitsForABusyPageItEndsCleanly) {
    const fs::path css = scratch.path / "s.css";
    std::ofstream(css) << "body { background: rgb(0, 0, 255); }";
    Write("<html><head><link rel=\"stylesheet\" href=\"s.css\"/></head><body><p id=\"marker\">styled</p></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "styled"; }));
    PreviewForm->WebBrowser1->RunPageScript("setTimeout(function () { var t = Date.now(); while (Date.now() - t < 3000) {} }, 0)",
                                            nullptr);
    QTest::qWait(100);
    const unsigned begun = PreviewForm->Renderer().Begun();
    std::ofstream(css, std::ios::trunc) << "body { background: rgb(0, 255, 0); }";
    // The change is seen, and no render comes of it: a swap was asked.
    QTest::qWait(300);
    EXPECT_EQ(PreviewForm->Renderer().Begun(), begun);
    delete PreviewForm;
    PreviewForm = nullptr;
}

TEST_F(Preview, ThePageReadsTheFilesOfItsFolderAndNothingElse) {
    TemplateSite site;
    PreviewForm->OpenTemplate(Utf8ToWide(site.file.string()));
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "first"; }));
    TWebBrowser& view = *PreviewForm->WebBrowser1;
    const auto script = [&](const char* text) { return RunScript(view, text).toString().toStdString(); };
    EXPECT_EQ(script("getComputedStyle(document.body).backgroundColor"), TemplateSite::PageColour);
    EXPECT_TRUE(WaitUntil([&] { return RunScript(view, "document.getElementById('pic').naturalWidth").toInt() == 4; }))
        << "the picture beside the template did not load";
    ASSERT_TRUE(WaitUntil([&] { return RunScript(view, "typeof window.probeResult").toString() == "object"; }));
    EXPECT_EQ(script("window.probeResult.inside"), "INSIDE");
    EXPECT_EQ(script("window.probeResult.deeper"), "DEEPER");
    EXPECT_EQ(script("window.probeResult.leaks"), "") << "read from outside the folder";
    // As the README says: the engine's fetch takes no address of the
    // program's scheme, XMLHttpRequest does.
    EXPECT_EQ(script("window.probeResult.fetched"), "refused");
}

// The sample template with a typo saved over its last good page: the bar
// names the place and marks the column; the screenshot is kept.
TEST_F(Preview, ScreenshotOfTheErrorBar) {
    std::ifstream in(std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm", std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), {});
    ASSERT_NE(sample.find("1 Away</span>"), std::string::npos);
    const std::string file = (scratch.path / "\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm").string();
    std::ofstream(file, std::ios::binary) << sample;
    PreviewForm->OpenTemplate(Utf8ToWide(file));
    ASSERT_TRUE(WaitUntil([&] { return WaitIdle(*PreviewForm->WebBrowser1) &&
                                       RunScript(*PreviewForm->WebBrowser1, "document.title").toString() ==
                                           "Display template 3"; }));
    std::string typo = sample;
    typo.replace(typo.find("1 Away</span>"), 13, "1 Away</spam>");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << typo;
    ASSERT_TRUE(WaitUntil([&] { return BarShown(); }, 30000));
    EXPECT_EQ(WideToUtf8(PreviewForm->ErrorBar1->Heading()),
              "\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm, line 21, column 50: Opening and ending tag mismatch: span line 21 and spam");
    EXPECT_EQ(WideToUtf8(PreviewForm->ErrorBar1->Line()), "        <span class=\"note\">Home 2 : 1 Away</spam>");
    QWidget* window = WindowOf(*PreviewForm);
    window->resize(900, 420);
    ASSERT_TRUE(WaitUntil([&] { return ClientOf(*PreviewForm)->size() == QSize(900, 420); }));
    // The page painted below the bar.
    QWidget* page = WebViewOf(*PreviewForm->WebBrowser1);
    EXPECT_TRUE(WaitUntil([&] {
        const QImage image = page->grab().toImage();
        return image.pixelColor(image.width() - 5, image.height() - 5) == QColor(0xF4, 0xF4, 0xEE);
    }, 30000)) << "the page is not painted";
    RecordProperty("screenshot", SaveScreenshot(window->grab(), "preview-error-bar.png"));
}

// A div without an id is named where it stands, every such div: the first
// in the bar's heading with its line and mark, the others below it.
TEST_F(Preview, EveryDivWithoutAnIdIsNamedWhereItStands) {
    Write("<html><body>\n  <div>one</div>\n  <p><div>two</div></p>\n</body></html>\n");
    ASSERT_TRUE(WaitUntil([&] { return BarShown(); }, 30000));
    EXPECT_EQ(WideToUtf8(PreviewForm->ErrorBar1->Heading()),
              "t.htm, line 2, column 3: a div without an id attribute; play areas are found by their id");
    EXPECT_EQ(WideToUtf8(PreviewForm->ErrorBar1->Line()), "  <div>one</div>");
    EXPECT_EQ(PreviewForm->ErrorBar1->MarkIndex(), 2);
    ASSERT_EQ(PreviewForm->ErrorBar1->Problems().size(), 1u);
    EXPECT_EQ(WideToUtf8(PreviewForm->ErrorBar1->Problems()[0]),
              "t.htm:3:6: error: a div without an id attribute; play areas are found by their id");

    // Of 25 such divs, one a line, the first 20 are named, in the bar and on
    // stderr, and the others nowhere.
    CapturedStderr err;
    std::string text = "<html><body>\n";
    std::vector<std::string> named;
    for (int i = 0; i < 25; ++i) {
        text += "  <div>" + std::to_string(i) + "</div>\n";
        if (i < 20)
            named.push_back("t.htm:" + std::to_string(i + 2) +
                            ":3: error: a div without an id attribute; play areas are found by their id");
    }
    Write(text + "</body></html>\n");
    ASSERT_TRUE(WaitUntil([&] { return PreviewForm->ErrorBar1->Problems().size() != 1; }, 30000));
    EXPECT_EQ(WideToUtf8(PreviewForm->ErrorBar1->Heading()),
              "t.htm, line 2, column 3: a div without an id attribute; play areas are found by their id");
    std::vector<std::string> listed;
    for (const WideString& p : PreviewForm->ErrorBar1->Problems()) listed.push_back(WideToUtf8(p));
    EXPECT_EQ(listed, std::vector<std::string>(named.begin() + 1, named.end()));
    std::vector<std::string> told;
    std::istringstream lines(err.Text());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("t.htm:", 0) == 0) told.push_back(line);
    EXPECT_EQ(told, named);
}

// The bar with three problems of a page, each with its file and line, and
// its text selected with the mouse and copied.
TEST_F(Preview, ScreenshotOfTheBarWithThreeProblems) {
    std::ofstream(scratch.path / "app.js") << "var fine = 1;\nundefinedFunction();\n";
    Write("<html><body style=\"background: rgb(244, 244, 238)\">\n"
          "  <p id=\"marker\">problems</p>\n"
          "  <img src=\"lgoo.png\"/>\n"
          "  <script src=\"app.js\"></script>\n"
          "  <script>console.warn('the score is not set');</script>\n"
          "</body></html>\n");
    ASSERT_TRUE(WaitUntil([&] { return PreviewForm->ErrorBar1->Problems().size() == 3; }, 30000))
        << PreviewForm->ErrorBar1->Problems().size() << " problems";
    std::vector<std::string> problems;
    for (const WideString& p : PreviewForm->ErrorBar1->Problems()) problems.push_back(WideToUtf8(p));
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "app.js:2: error: Uncaught ReferenceError: undefinedFunction is not defined",
                            "t.htm:3:13: warning: lgoo.png: no such file in the template's folder",
                            "t.htm:5: warning: the score is not set",
                        }));
    EXPECT_TRUE(BarShown());
    QWidget* window = WindowOf(*PreviewForm);
    window->resize(900, 420);
    ASSERT_TRUE(WaitUntil([&] { return ClientOf(*PreviewForm)->size() == QSize(900, 420); }));
    RecordProperty("screenshot", SaveScreenshot(window->grab(), "preview-problems.png"));
    // Selected with the mouse, the bar's text is copied by Ctrl+C.
    auto* list = WidgetOf(*PreviewForm->ErrorBar1)->findChildren<QLabel*>().back();
    ASSERT_TRUE(list->isVisible());
    // Their count above them, then each, newest last.
    QString listed = QStringLiteral("3 problems:");
    for (const WideString& p : PreviewForm->ErrorBar1->Problems())
        listed += QLatin1Char('\n') + QString::fromStdU16String(p);
    EXPECT_EQ(list->text().toStdString(), listed.toStdString());
    list->setSelection(0, 10);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : WindowOf(*PreviewForm);
    QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), list->text().left(10));
    EXPECT_TRUE(WaitUntil([&] { return Marker() == "problems"; })) << "the page went";
}

TEST_F(Preview, APageWhoseScriptNeverEndsIsReplacedAllTheSame) {
    Write("<html><body><p id=\"marker\">hung</p>"
          "<script>setTimeout(function () { for (;;) {} }, 300);</script></body></html>");
    QWebEnginePage* engine = WebViewOf(*PreviewForm->WebBrowser1)->page();
    ASSERT_TRUE(WaitUntil([&] {
        return WrittenDocumentOf(*PreviewForm->WebBrowser1).contains("hung") && !PreviewForm->WebBrowser1->Busy();
    }));
    const QUrl hung = engine->url();
    QTest::qWait(1000);
    Write(kGood);
    // Its process ended, the next page is shown in a fresh one.
    ASSERT_TRUE(WaitUntil([&] { return engine->url() != hung && !PreviewForm->WebBrowser1->Busy(); }, 60000))
        << "the page that never ends kept the next one out";
    EXPECT_EQ(Marker(), "good");
    EXPECT_FALSE(BarShown());
}

// Saves that keep coming 50 ms apart, well within the watchers' 200 ms: the
// first of them renders at once, while they go on (a wait for the file to
// stay as it is would render nothing until they stopped), and the last one
// shows. The same for a file the page uses.
TEST_F(Preview, TheFirstSaveRendersAtOnceWhileMoreKeepComing) {
    const fs::path script = scratch.path / "d.js";
    std::ofstream(script) << "var d = 0;";
    Write("<html><body><p id=\"marker\">uses</p><script src=\"d.js\"></script></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "uses"; }));
    ASSERT_TRUE(WaitUntil([&] { return PreviewForm->PageFilesWatch->Files().size() == 1; }))
        << "the page's script is not watched";
    const struct {
        const char* name;
        std::function<void(int)> save;
        std::string last;  // what the page shows after the last save
    } cases[] = {
        {"the template",
         [&](int n) { Write("<html><body><p id=\"marker\">t" + std::to_string(n) + "</p>"
                            "<script src=\"d.js\"></script></body></html>"); },
         "t19"},
        {"a file the page uses",
         [&](int n) {
             std::ofstream(script, std::ios::trunc)
                 << "document.getElementById('marker').textContent = 's" << n << "';";
         },
         "s19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned before = PreviewForm->Renderer().Begun();
        unsigned duringTheSaves = before;
        for (int n = 0; n < 20; ++n) {
            c.save(n);
            QTest::qWait(50);
            if (n < 19) duringTheSaves = PreviewForm->Renderer().Begun();
        }
        EXPECT_GT(duringTheSaves, before) << "no render began while the saves kept coming";
        EXPECT_TRUE(WaitUntil([&] { return Marker() == c.last; })) << Marker();
        EXPECT_FALSE(BarShown());
    }
    EXPECT_TRUE(errors.calls.empty());
}

// A link of the page, clicked, goes where a browser would take it: another
// file of the folder shows as a browser shows it, and Back returns to the
// template; an anchor scrolls. A link to a missing file is a problem, told
// in the bar and on stderr, and the page stays: no engine error page.
TEST_F(Preview, ALinkGoesWhereABrowserWouldTakeIt) {
    std::ofstream(scratch.path / "notes.txt") << "plain notes";
    std::ofstream(scratch.path / "pic.png", std::ios::binary) << TemplateSite::RedPng();
    const struct {
        const char* href;
        const char* shows;  // true in the view once it shows where the link led
        bool stays;         // the page stays as it was, not rendered again
        const char* told;   // the problem told, if any
    } cases[] = {
        {"notes.txt", "document.body.innerText.trim() === 'plain notes'", false, nullptr},
        {"pic.png", "document.images.length === 1 && document.images[0].naturalWidth === 4", false, nullptr},
        {"#far", "Math.abs(window.scrollY - document.getElementById('far').offsetTop) < 2", true, nullptr},
        {"gone.txt", nullptr, true, "t.htm:2:10: warning: gone.txt: no such file in the template's folder"},
        {"gone.htm", nullptr, true, "t.htm:2:10: warning: gone.htm: no such file in the template's folder"},
    };
    CapturedStderr err;
    TWebBrowser& view = *PreviewForm->WebBrowser1;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        const std::string marker = "round " + std::to_string(++round);
        Write("<html><body style=\"margin: 0\"><p id=\"marker\">" + marker + "</p>\n<a href=\"" + c.href +
              "\" style=\"display: block; position: fixed; left: 0; top: 100px; width: 200px; height: 200px\">link</a>"
              "<p id=\"far\" style=\"margin: 3000px 0\">far</p></body></html>\n");
        ASSERT_TRUE(WaitUntil([&] { return Marker() == marker; }));
        RunScript(view, "window.kept = 'yes'");
        const unsigned begun = PreviewForm->Renderer().Begun();
        const QUrl page = WebViewOf(view)->url();
        QSignalSpy ended(WebViewOf(view)->page(), &QWebEnginePage::loadFinished);
        ClickPage(QPoint(100, 200));
        if (c.shows) {
            EXPECT_TRUE(WaitUntil([&] { return RunScript(view, c.shows).toBool(); })) << PageHtml(view);
        }
        if (c.told) {
            EXPECT_TRUE(WaitUntil([&] {
                const auto& told = PreviewForm->ErrorBar1->Problems();
                return std::find(told.begin(), told.end(), Utf8ToWide(c.told)) != told.end();
            })) << "not in the bar";
            EXPECT_TRUE(BarShown());
            EXPECT_NE(err.Text().find(std::string(c.told) + "\n"), std::string::npos) << "not on stderr";
            // The engine has ended the navigation that the click began.
            EXPECT_TRUE(WaitUntil([&] { return ended.count() > 0; }));
        } else {
            EXPECT_FALSE(BarShown());
        }
        if (c.stays) {
            EXPECT_EQ(RunScript(view, "String(window.kept)").toString().toStdString(), "yes") << "the page went";
            EXPECT_EQ(Marker(), marker);
            EXPECT_EQ(WebViewOf(view)->url().adjusted(QUrl::RemoveFragment).toString().toStdString(),
                      page.toString().toStdString());
            EXPECT_EQ(PreviewForm->Renderer().Begun(), begun) << "rendered again";
        } else {
            Press(Qt::Key_Left, Qt::AltModifier);
            EXPECT_TRUE(WaitUntil([&] { return Marker() == marker; })) << "Back did not return to the template";
        }
    }
}

}  // namespace

namespace {

// The items of the page's context menu, each with whether it may be chosen;
// picks the item named pick, if any, before the menu closes.
std::vector<std::pair<std::string, bool>> ContextMenu(QWebEngineView& view, const QString& pick = QString()) {
    std::vector<std::pair<std::string, bool>> items;
    QTimer::singleShot(0, &view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            items.emplace_back(action->text().toStdString(), action->isEnabled());
            if (action->text() == pick) chosen = action;
        }
        menu->close();
        if (chosen) chosen->trigger();
    });
    emit view.customContextMenuRequested(view.rect().center());
    return items;
}

}  // namespace

TEST_F(Preview, TheContextMenuOffersWhatThePageCanDoAndDoesIt) {
    QWebEngineView& view = *WebViewOf(*PreviewForm->WebBrowser1);
    using Items = std::vector<std::pair<std::string, bool>>;
    // Nowhere to go back or forward to yet, and nothing selected to copy.
    EXPECT_EQ(ContextMenu(view), (Items{{"Back", false},
                                        {"Forward", false},
                                        {"Reload", true},
                                        {"Copy", false},
                                        {"Select all", true},
                                        {"Open in browser", true}}));
    ContextMenu(view, QStringLiteral("Select all"));
    ASSERT_TRUE(WaitUntil([&] { return view.page()->hasSelection(); })) << "Select all selected nothing";
    QApplication::clipboard()->clear();
    const Items items = ContextMenu(view, QStringLiteral("Copy"));
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3], (std::pair<std::string, bool>{"Copy", true}));
    EXPECT_TRUE(WaitUntil([] { return QApplication::clipboard()->text().contains(QStringLiteral("good")); }))
        << "Copy copied \"" << QApplication::clipboard()->text().toStdString() << "\"";
    // Reload renders the template again: a new page.
    RunScript(*PreviewForm->WebBrowser1, "window.kept = 'yes'");
    const unsigned begun = PreviewForm->Renderer().Begun();
    ContextMenu(view, QStringLiteral("Reload"));
    EXPECT_TRUE(WaitUntil([&] {
        return PreviewForm->Renderer().Begun() > begun && WaitIdle(*PreviewForm->WebBrowser1) &&
               RunScript(*PreviewForm->WebBrowser1, "String(window.kept)").toString() == QStringLiteral("undefined");
    })) << "Reload rendered nothing";
    // Once a link has led to another template, Back and Forward move
    // between the two.
    std::ofstream(scratch.path / "second.htm") << "<html><body><p id=\"marker\">second.htm</p></body></html>";
    Write("<html><body><p id=\"marker\">t.htm</p><a href=\"second.htm\" style=\"display: block; position: fixed; "
          "left: 0; top: 100px; width: 200px; height: 200px\">second</a></body></html>");
    ASSERT_TRUE(WaitUntil([&] { return Marker() == "t.htm"; }));
    const struct {
        const char* pick;  // none: the link
        std::string shown;  // the template then shown, in the page and the caption
        Items moves;  // Back and Forward in the menu then
    } steps[] = {
        {nullptr, "second.htm", {{"Back", true}, {"Forward", false}}},
        {"Back", "t.htm", {{"Back", false}, {"Forward", true}}},
        {"Forward", "second.htm", {{"Back", true}, {"Forward", false}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pick ? step.pick : "the link");
        if (step.pick)
            ContextMenu(view, QString::fromLatin1(step.pick));
        else
            ClickPage(QPoint(100, 200));
        EXPECT_TRUE(WaitUntil([&] { return Marker() == step.shown; }));
        EXPECT_EQ(PreviewForm->Caption(), step.shown + " \xE2\x80\x94 " + ProgramTitle());
        Items menu = ContextMenu(view);
        menu.resize(2);
        EXPECT_EQ(menu, step.moves);
    }
}

TEST_F(Preview, CtrlFFindsTextInThePageAndEscapeEndsIt) {
    QWebEngineView& view = *WebViewOf(*PreviewForm->WebBrowser1);
    std::vector<int> matches;
    QObject::connect(view.page(), &QWebEnginePage::findTextFinished, &view,
                     [&](const QWebEngineFindTextResult& result) { matches.push_back(result.numberOfMatches()); });
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : WindowOf(*PreviewForm), Qt::Key_F,
                    Qt::ControlModifier);
    QLineEdit* bar = nullptr;
    for (QLineEdit* edit : WindowOf(*PreviewForm)->findChildren<QLineEdit*>())
        if (edit->isVisible()) bar = edit;
    ASSERT_NE(bar, nullptr) << "Ctrl+F showed no find bar";
    EXPECT_TRUE(bar->hasFocus());
    QTest::keyClicks(bar, QStringLiteral("goo"));
    ASSERT_TRUE(WaitUntil([&] { return !matches.empty() && matches.back() == 1; }))
        << "the page's one \"good\" was not found: " << (matches.empty() ? -1 : matches.back());
    QTest::keyClicks(bar, QStringLiteral("x"));
    EXPECT_TRUE(WaitUntil([&] { return matches.back() == 0; })) << "\"goox\" was found";
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->hasFocus());
}
