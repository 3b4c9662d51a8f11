// The preview laid out for a screen (--screen WxH): the page at the
// screen's size, whole in the window and scaled to fit, the caption naming
// the size and the scale; the zoom keys and Ctrl+0, at which the preview
// shows the pixels of --run screenshot; and F2's outlines of the play
// areas, drawn over the page without changing its layout.
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>

#include "app/PreviewForm.h"
#include "rtl/SysUtils.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScratchFolder.h"
#include "tests/window/WindowTestSupport.h"

namespace {

// Four quarters of known colours, and two play areas of known boxes.
const char* const kQuarters =
    "<html><head><style>html, body { margin: 0; height: 100%; overflow: hidden; background: #fff; }\n"
    ".q { position: absolute; width: 50%; height: 50%; }</style></head><body>\n"
    "<div id=\"q1\" class=\"q\" style=\"left: 0; top: 0; background: #ff0000\"></div>\n"
    "<div id=\"q2\" class=\"q\" style=\"left: 50%; top: 0; background: #00ff00\"></div>\n"
    "<div id=\"q3\" class=\"q\" style=\"left: 0; top: 50%; background: #0000ff\"></div>\n"
    "<div id=\"q4\" class=\"q\" style=\"left: 50%; top: 50%; background: #ffff00\"></div>\n"
    "<div id=\"TSPLAYAREAScoreBoard\" style=\"position: absolute; left: 200px; top: 300px; width: 1114px; "
    "height: 90px\"></div>\n"
    "<div id=\"TSPLAYAREATicker\" style=\"position: absolute; left: 0; top: 900px; width: 1920px; height: "
    "120px\"></div>\n"
    "</body></html>\n";

// Whether two colours are the same but for a little rounding of the scale.
bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
           std::abs(a.blue() - b.blue()) <= 24;
}

class ScreenPreview : public testing::Test {
protected:
    void SetUp() override {
        path = (scratch.path / "q.htm").string();
        std::ofstream(path, std::ios::binary) << kQuarters;
        Application->CreateForm(PreviewForm);
        PreviewForm->SetScreen({1920, 1080});
        PreviewForm->OpenTemplate(Utf8ToWide(path));
        window = WindowOf(*PreviewForm);
        PreviewForm->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // A window of 1280×1024, its frame included, as large as the screen.
        const QSize frame = window->frameGeometry().size() - window->size();
        window->move(0, 0);
        window->resize(QSize(1280, 1024) - frame);
        ASSERT_TRUE(WaitUntil([&] { return window->frameGeometry().size() == QSize(1280, 1024); }, 5000))
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        ASSERT_TRUE(WaitUntil([&] {
            return WaitIdle(*PreviewForm->WebBrowser1) &&
                   RunScript(*PreviewForm->WebBrowser1, "String(!!document.getElementById('q4'))").toString() ==
                       "true";
        })) << "no render at start";
    }
    void TearDown() override {
        delete PreviewForm;
        PreviewForm = nullptr;
    }
    static std::string Viewport() {
        return RunScript(*PreviewForm->WebBrowser1, "window.innerWidth + 'x' + window.innerHeight")
            .toString()
            .toStdString();
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : WindowOf(*PreviewForm);
        QTest::keyClick(target, key, modifiers);
    }
    // F5, and a wait until its render has been handed to the view and the
    // view has loaded it (the render runs on a thread of its own).
    static bool RenderAgain() {
        const unsigned begun = PreviewForm->Renderer().Begun();
        Press(Qt::Key_F5);
        return WaitUntil([&] {
            return PreviewForm->Renderer().Begun() > begun && !PreviewForm->Renderer().Busy() &&
                   WaitIdle(*PreviewForm->WebBrowser1);
        });
    }
    // The view's place in the window.
    static QRect ViewRect() {
        QWidget* view = WebViewOf(*PreviewForm->WebBrowser1);
        return QRect(view->mapTo(WindowOf(*PreviewForm), QPoint(0, 0)), view->size());
    }
    // The window's pixel at a point of the page, in CSS pixels, as the view
    // shows it now.
    QColor PagePixel(const QImage& shot, double x, double y) const {
        const QRect view = ViewRect();
        const double scale = PreviewForm->WebBrowser1->ZoomFactor();
        return shot.pixelColor(view.left() + static_cast<int>(x * scale), view.top() + static_cast<int>(y * scale));
    }

    ErrorBoxRecorder errors;
    ScopedLocale utf8{"C.UTF-8"};
    ScratchFolder scratch;
    std::string path;
    QWidget* window = nullptr;
};

TEST_F(ScreenPreview, TheWholeScreenShowsScaledToFitTheWindowAndCentred) {
    EXPECT_EQ(Viewport(), "1920x1080");
    const double scale = PreviewForm->WebBrowser1->ZoomFactor();
    const QSize room = ClientOf(*PreviewForm)->size();
    EXPECT_NEAR(scale, std::min(room.width() / 1920.0, room.height() / 1080.0), 0.001);
    EXPECT_EQ(PreviewForm->Caption(), "q.htm \xE2\x80\x94 1920\xC3\x97" "1080 at 66% \xE2\x80\x94 " + ProgramTitle());
    // Whole in the window, in its middle from top to bottom.
    const QRect view = ViewRect();
    EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(view)) << view.x() << "," << view.y() << " "
                                                                       << view.width() << "x" << view.height();
    EXPECT_EQ(view.width(), room.width());
    EXPECT_NEAR(view.top(), (room.height() - view.height()) / 2, 1);
    // All four quarters in the window's pixels, and its own colour around.
    QImage shot;
    const QColor red(0xff, 0, 0), green(0, 0xff, 0), blue(0, 0, 0xff), yellow(0xff, 0xff, 0);
    ASSERT_TRUE(WaitUntil([&] {
        shot = window->grab().toImage();
        return Near(PagePixel(shot, 480, 270), red) && Near(PagePixel(shot, 1440, 270), green) &&
               Near(PagePixel(shot, 480, 810), blue) && Near(PagePixel(shot, 1440, 810), yellow);
    }, 30000)) << "the four quarters are not all shown";
    // The quarters' far corners are in the window too.
    EXPECT_TRUE(Near(PagePixel(shot, 4, 4), red));
    EXPECT_TRUE(Near(PagePixel(shot, 1915, 1075), yellow));
    const QColor around = shot.pixelColor(640, view.top() / 2);
    EXPECT_FALSE(Near(around, red) || Near(around, green));
    EXPECT_FALSE(Near(shot.pixelColor(640, view.bottom() + (room.height() - view.bottom()) / 2), blue));
    RecordProperty("screenshot", SaveScreenshot(window->grab(), "preview-screen-1920x1080.png"));
}

TEST_F(ScreenPreview, CtrlZeroShowsTheScreenAtOneHundredPercentAndTheZoomKeysScaleIt) {
    Press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 1.0);
    EXPECT_EQ(PreviewForm->Caption(), "q.htm \xE2\x80\x94 1920\xC3\x97" "1080 at 100% \xE2\x80\x94 " + ProgramTitle());
    EXPECT_EQ(WebViewOf(*PreviewForm->WebBrowser1)->size(), QSize(1920, 1080));
    ASSERT_TRUE(WaitUntil([&] { return Viewport() == "1920x1080"; })) << Viewport();
    Press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 0.9);
    EXPECT_EQ(PreviewForm->Caption(), "q.htm \xE2\x80\x94 1920\xC3\x97" "1080 at 90% \xE2\x80\x94 " + ProgramTitle());
    EXPECT_EQ(WebViewOf(*PreviewForm->WebBrowser1)->size(), QSize(1728, 972));
    ASSERT_TRUE(WaitUntil([&] { return Viewport() == "1920x1080"; })) << Viewport();
    // A Ctrl+wheel over the page scales the screen too, by a tenth a notch.
    QWidget* view = WebViewOf(*PreviewForm->WebBrowser1);
    QWidget* drawn = view->focusProxy() ? view->focusProxy() : view;
    const QPointF at(100, 100);
    QWheelEvent wheel(at, drawn->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(drawn, &wheel);
    EXPECT_NEAR(PreviewForm->WebBrowser1->ZoomFactor(), 0.9 / 1.1, 1e-9);
    EXPECT_EQ(PreviewForm->Caption(), "q.htm \xE2\x80\x94 1920\xC3\x97" "1080 at 82% \xE2\x80\x94 " + ProgramTitle());
    ASSERT_TRUE(WaitUntil([&] { return Viewport() == "1920x1080"; })) << Viewport();
    Press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 0.8);
    Press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 0.9);
    // A render keeps the scale, and the layout at the screen.
    ASSERT_TRUE(RenderAgain());
    EXPECT_DOUBLE_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 0.9);
    EXPECT_EQ(Viewport(), "1920x1080");
}

TEST_F(ScreenPreview, AResizedWindowFitsTheScreenAgain) {
    window->resize(800, 900);
    ASSERT_TRUE(WaitUntil([&] { return ClientOf(*PreviewForm)->size() == QSize(800, 900); }));
    EXPECT_NEAR(PreviewForm->WebBrowser1->ZoomFactor(), 800.0 / 1920, 0.001);
    EXPECT_EQ(PreviewForm->Caption(), "q.htm \xE2\x80\x94 1920\xC3\x97" "1080 at 42% \xE2\x80\x94 " + ProgramTitle());
    ASSERT_TRUE(WaitUntil([&] { return Viewport() == "1920x1080"; })) << Viewport();
}

TEST_F(ScreenPreview, FTwoOutlinesEveryPlayAreaWithItsNameAndSizeWithoutChangingTheLayout) {
    auto layout = [] {
        return RunScript(*PreviewForm->WebBrowser1,
                         "(function () { var r = document.getElementById('TSPLAYAREAScoreBoard')"
                         ".getBoundingClientRect(); return [document.documentElement.scrollWidth,"
                         " document.documentElement.scrollHeight, r.left, r.top, r.width, r.height,"
                         " document.body.children.length].join(','); })()")
            .toString()
            .toStdString();
    };
    Press(Qt::Key_0, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return Viewport() == "1920x1080"; }));
    const std::string before = layout();
    EXPECT_EQ(before, "1920,1080,200,300,1114,90,6");
    const QColor outline(0xe0, 0x21, 0x8a);
    // The ScoreBoard's left edge, below its label, where the page draws its
    // frame's border on the red quarter.
    auto edge = [&] { return PagePixel(window->grab().toImage(), 201, 380); };
    ASSERT_TRUE(WaitUntil([&] { return Near(PagePixel(window->grab().toImage(), 150, 380), QColor(0xff, 0, 0)); },
                          30000));
    const QColor page = edge();
    ASSERT_FALSE(Near(page, outline));
    Press(Qt::Key_F2);
    EXPECT_TRUE(PreviewForm->AreaOutlinesShown());
    ASSERT_TRUE(WaitUntil([&] { return Near(edge(), outline); }, 30000)) << "no outline";
    EXPECT_EQ(layout(), before);
    // Its label, white text on the outline's colour, at its top left.
    const QImage shot = window->grab().toImage();
    int white = 0, labelled = 0;
    for (int x = 204; x < 330; ++x)
        for (int y = 302; y < 318; ++y) {
            const QColor c = PagePixel(shot, x, y);
            if (Near(c, outline)) ++labelled;
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++white;
        }
    EXPECT_GT(labelled, 200);
    EXPECT_GT(white, 40);
    RecordProperty("screenshot", SaveScreenshot(window->grab(), "preview-area-outlines.png"));
    // Again after a render.
    ASSERT_TRUE(RenderAgain());
    ASSERT_TRUE(WaitUntil([&] { return Near(edge(), outline); }, 30000)) << "no outline after the render";
    // The Ticker's too.
    EXPECT_TRUE(WaitUntil([&] { return Near(PagePixel(window->grab().toImage(), 1, 1000), outline); }, 30000));
    Press(Qt::Key_F2);
    EXPECT_FALSE(PreviewForm->AreaOutlinesShown());
    ASSERT_TRUE(WaitUntil([&] { return Near(edge(), page); }, 30000)) << "the outline stays";
    EXPECT_EQ(layout(), before);
    ASSERT_TRUE(RenderAgain());
    QTest::qWait(300);
    EXPECT_TRUE(Near(edge(), page)) << "the outline is back after a render";
}

// Blocks of known colours at known places, and a play area, framed.
const char* const kBlocks =
    "<html><head><style>html, body { margin: 0; height: 100%; overflow: hidden; background: #ffffff; }\n"
    "div { position: absolute; }</style></head><body>\n"
    "<div id=\"b1\" style=\"left: 40px; top: 30px; width: 200px; height: 150px; background: #ff0000\"></div>\n"
    "<div id=\"b2\" style=\"left: 300px; top: 60px; width: 100px; height: 300px; background: #0000ff\"></div>\n"
    "<div id=\"b3\" style=\"left: 500px; top: 400px; width: 260px; height: 160px; background: #00c000\"></div>\n"
    "<div id=\"TSPLAYAREAScore\" style=\"left: 60px; top: 420px; width: 300px; height: 120px; "
    "background: #ffff00\"></div>\n"
    "</body></html>\n";

// --run screenshot at a screen gives the pixels of the preview at that
// screen at 100%: the blocks' colours at their places and the play area's
// frame in both, and the two pictures the same but for a few pixels of the
// frame's text.
TEST_F(ScreenPreview, TheRunsScreenshotIsThePreviewAtOneHundredPercent) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kBlocks;
    PreviewForm->SetScreen({800, 600});
    Press(Qt::Key_0, Qt::ControlModifier);
    ASSERT_TRUE(RenderAgain());
    ASSERT_TRUE(WaitUntil([&] {
        return RunScript(*PreviewForm->WebBrowser1, "String(!!document.getElementById('b3'))").toString() == "true" &&
               Viewport() == "800x600";
    })) << Viewport();
    EXPECT_EQ(PreviewForm->WebBrowser1->ZoomFactor(), 1.0);
    EXPECT_EQ(ViewRect().size(), QSize(800, 600));

    const ProgramRun run = RunProgram({WORKBENCH_PROGRAM, "--run", "screenshot", "--screen", "800x600", path},
                                      {.env = WithSanitizerSettings({"PATH=/usr/bin:/bin", "HOME=" + scratch.path.string(), "LANG=C.UTF-8"})});
    ASSERT_EQ(run.status, "exit status 0") << run.err;
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(QByteArray::fromStdString(run.out), "PNG"));
    ASSERT_EQ(shot.size(), QSize(800, 600));
    shot = shot.convertToFormat(QImage::Format_RGB32);

    const struct {
        int x, y;
        QColor colour;
    } known[] = {{140, 105, QColor(0xff, 0, 0)},   {350, 210, QColor(0, 0, 0xff)}, {630, 480, QColor(0, 0xc0, 0)},
                 {200, 440, QColor(0xff, 0xff, 0)}, {780, 10, QColor(0xff, 0xff, 0xff)}};
    QImage preview;
    ASSERT_TRUE(WaitUntil([&] {
        preview = window->grab().toImage().copy(ViewRect()).convertToFormat(QImage::Format_RGB32);
        return std::all_of(std::begin(known), std::end(known),
                           [&](const auto& k) { return Near(preview.pixelColor(k.x, k.y), k.colour); });
    }, 30000)) << "the preview does not show the blocks";
    for (const auto& k : known)
        EXPECT_TRUE(Near(shot.pixelColor(k.x, k.y), k.colour)) << "the screenshot at " << k.x << "," << k.y;
    // The play area framed in both: its frame's border and name, dark on
    // the yellow.
    const auto dark = [](const QImage& image) {
        int count = 0;
        for (int y = 420; y < 540; ++y)
            for (int x = 60; x < 360; ++x)
                if (qGray(image.pixel(x, y)) < 100) ++count;
        return count;
    };
    EXPECT_GT(dark(preview), 100) << "the preview's play area is not framed";
    EXPECT_GT(dark(shot), 100) << "the screenshot's play area is not framed";
    ASSERT_EQ(preview.size(), shot.size());
    long differ = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!Near(preview.pixelColor(x, y), shot.pixelColor(x, y))) ++differ;
    RecordProperty("differ", std::to_string(differ));
    EXPECT_LE(differ, 100) << differ << " pixels differ";
}

}  // namespace

namespace {

// The sample template at a 1920×1080 screen in a 1280×1024 window, its
// play areas outlined: the picture of the README.
TEST(ScreenPreviewOfTheSample, ScreenshotWithItsAreasOutlined) {
    ErrorBoxRecorder errors;
    ScopedLocale utf8{"C.UTF-8"};
    Application->CreateForm(PreviewForm);
    PreviewForm->SetScreen({1920, 1080});
    PreviewForm->OpenTemplate(Utf8ToWide(std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm"));
    QWidget* window = WindowOf(*PreviewForm);
    PreviewForm->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QSize frame = window->frameGeometry().size() - window->size();
    window->resize(QSize(1280, 1024) - frame);
    ASSERT_TRUE(WaitUntil([&] {
        return WaitIdle(*PreviewForm->WebBrowser1) &&
               RunScript(*PreviewForm->WebBrowser1, "document.title").toString() == "Display template 3";
    }));
    EXPECT_EQ(PreviewForm->Caption(), "\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm \xE2\x80\x94 1920\xC3\x97" "1080 at 66% \xE2\x80\x94 " +
                                          ProgramTitle());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F2);
    // The ScoreBoard's label stands where the page has its area.
    const std::string label = RunScript(*PreviewForm->WebBrowser1,
                                        "(function () { var r = document.getElementById('TSPLAYAREAScoreBoard')"
                                        ".getBoundingClientRect(); return Math.round(r.width) + 'x' +"
                                        " Math.round(r.height); })()")
                                  .toString()
                                  .toStdString();
    EXPECT_EQ(label, "1107x90");
    QTest::qWait(500);
    RecordProperty("screenshot", SaveScreenshot(window->grab(), "preview-sample-areas.png"));
    delete PreviewForm;
    PreviewForm = nullptr;
}

}  // namespace
