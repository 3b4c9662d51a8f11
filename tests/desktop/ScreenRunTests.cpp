// --run areas and --run screenshot as a build runs them: a process of its
// own with no display at all (DISPLAY unset, the toolkit's platform set to
// X), a fresh user's folders that it leaves as they were, its lines or its
// picture on stdout or in -o's file; a picture of the network loaded only
// with --network; and the picture beside Chromium's own headless screenshot
// of the same page, where Chromium is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/desktop/DesktopSupport.h"
#include "tests/desktop/LoopbackServer.h"

namespace {

using namespace desktop;

// A template of known boxes: two areas on one line, one whose start tag
// takes two lines, one in a table, one inside another (framed with it,
// not listed), one hidden, a name given twice, and widths that follow the
// screen.
const char* const kBoxes =
    "<html><head><style>\n"
    "body { margin: 0; } div { box-sizing: border-box; }\n"
    "</style></head><body>\n"
    "<div id=\"TSPLAYAREAScoreBoard\" style=\"position: absolute; left: 100px; top: 40px; width: 1114px; "
    "height: 90px\"><div id=\"TSPLAYAREAInner\"></div></div>\n"
    "  <div id=\"TSPLAYAREAClock\" style=\"position: absolute; left: 50%; top: 0; width: 25%; height: 30px\"></div>"
    "<div id=\"TSPLAYAREALogo\" style=\"position: absolute; right: 0; top: 0; width: 10%; height: 10%\"></div>\n"
    "<div\n"
    "     id=\"TSPLAYAREATicker\" style=\"position: absolute; left: 0; bottom: 0; width: 100%; height: 60px\"></div>\n"
    "<div id=\"TSPLAYAREAHidden\" style=\"display: none\"></div>\n"
    "<div id=\"TSPLAYAREAClock\" style=\"position: absolute; left: 10.4px; top: 200.6px; width: 33.5px; "
    "height: 20px\"></div>\n"
    "</body></html>\n";

// Four quarters of known colours: the top left from a style sheet of the
// folder, the bottom right a picture of the folder, the top right painted
// by a script after the load's end, and a line of text.
const char* const kQuarters =
    "<html><head><link rel=\"stylesheet\" href=\"q.css\"/><style>\n"
    "html, body { margin: 0; height: 100%; overflow: hidden; background: #ffffff; }\n"
    ".q { position: absolute; width: 50%; height: 50%; }\n"
    "img { display: block; width: 100%; height: 100%; }\n"
    "p { position: absolute; left: 20px; top: 20px; margin: 0; font: 20px sans-serif; color: #000; }\n"
    "</style><script>\n"
    "window.addEventListener('load', function () {\n"
    "  setTimeout(function () { document.getElementById('q2').style.background = '#00ff00'; }, 30);\n"
    "});\n"
    "</script></head><body>\n"
    "<div id=\"q1\" class=\"q\" style=\"left: 0; top: 0\"></div>\n"
    "<div id=\"q2\" class=\"q\" style=\"left: 50%; top: 0; background: #808080\"></div>\n"
    "<div id=\"q3\" class=\"q\" style=\"left: 0; top: 50%; background: #0000ff\"></div>\n"
    "<div id=\"q4\" class=\"q\" style=\"left: 50%; top: 50%\"><img src=\"yellow.png\"/></div>\n"
    "<p id=\"text\">Match day 2 : 1</p>\n"
    "</body></html>\n";

class ScreenRun : public testing::Test {
protected:
    void SetUp() override {
        folder = user.Home() / "site";
        fs::create_directories(folder);
    }
    // The program with no display of any kind, in the template's folder.
    int Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> env = user.Environment("C.UTF-8", true);
        env.push_back("QT_QPA_PLATFORM=xcb");
        std::vector<std::string> argv = {WORKBENCH_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Process program(argv, env, user.Out(), user.Err());
        EXPECT_TRUE(WaitFor([&] { return program.Ended(); }));
        return program.Status();
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    void WriteQuarters() const {
        Write("q.htm", kQuarters);
        Write("q.css", "#q1 { background: #ff0000; }\n");
        QImage yellow(8, 8, QImage::Format_RGB32);
        yellow.fill(QColor(0xff, 0xff, 0x00));
        ASSERT_TRUE(yellow.save(QString::fromStdString((folder / "yellow.png").string())));
    }
    // What is in the user's folders but the site.
    std::vector<std::string> LeftBesideTheSite() const {
        std::vector<std::string> left;
        for (const std::string& path : user.Left())
            if (path.rfind("home/site", 0) != 0 && path != "home") left.push_back(path);
        return left;
    }

    FreshUser user;
    fs::path folder;
};

// Whether two colours differ by at most tolerance in each channel.
bool Near(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(ScreenRun, AreasGivesEachPlayAreaItsPlaceInTheTemplateAndItsBoxAtTheScreen) {
    Write("boxes.htm", kBoxes);
    const std::string path = (folder / "boxes.htm").string();
    EXPECT_EQ(Describe(Run({"--run", "areas", path})), "exit status 0") << ReadFile(user.Err());
    EXPECT_EQ(ReadFile(user.Out()),
              "ScoreBoard\t4\t1\t100\t40\t1114\t90\n"
              "Clock\t5\t3\t960\t0\t480\t30\n"
              "Logo\t5\t107\t1728\t0\t192\t108\n"
              "Ticker\t6\t1\t0\t1020\t1920\t60\n"
              "Hidden\t8\t1\t0\t0\t0\t0\n"
              "Clock\t9\t1\t10\t201\t34\t20\n");
    EXPECT_EQ(ReadFile(user.Err()), "");
    // On a portrait screen the ScoreBoard is wider than the page, which
    // then scrolls: its scroll bar takes 15 pixels of the height.
    EXPECT_EQ(Describe(Run({"--run", "areas", "--screen", "1080x1920", path})), "exit status 0");
    EXPECT_EQ(ReadFile(user.Out()),
              "ScoreBoard\t4\t1\t100\t40\t1114\t90\n"
              "Clock\t5\t3\t540\t0\t270\t30\n"
              "Logo\t5\t107\t972\t0\t108\t191\n"
              "Ticker\t6\t1\t0\t1845\t1080\t60\n"
              "Hidden\t8\t1\t0\t0\t0\t0\n"
              "Clock\t9\t1\t10\t201\t34\t20\n");
    EXPECT_EQ(LeftBesideTheSite(), std::vector<std::string>{});
}

TEST_F(ScreenRun, AScreenshotHasThePagesColoursOnceItHasLoadedAndItsScriptsRan) {
    WriteQuarters();
    const std::string path = (folder / "q.htm").string();
    struct Case {
        std::vector<std::string> screen;
        int width, height;
    } const cases[] = {{{}, 1920, 1080}, {{"--screen", "1366x768"}, 1366, 768}, {{"--screen", "300x500"}, 300, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> arguments = {"--run", "screenshot"};
        arguments.insert(arguments.end(), c.screen.begin(), c.screen.end());
        arguments.push_back(path);
        ASSERT_EQ(Describe(Run(arguments)), "exit status 0") << ReadFile(user.Err());
        EXPECT_EQ(ReadFile(user.Err()), "");
        QImage shot;
        ASSERT_TRUE(shot.loadFromData(QByteArray::fromStdString(ReadFile(user.Out())), "PNG"));
        EXPECT_EQ(shot.size(), QSize(c.width, c.height));
        const int w = c.width, h = c.height;
        EXPECT_TRUE(Near(shot.pixelColor(w / 4, h / 4 + 40), QColor(0xff, 0, 0))) << "the style sheet";
        EXPECT_TRUE(Near(shot.pixelColor(w * 3 / 4, h / 4), QColor(0, 0xff, 0))) << "the script after the load";
        EXPECT_TRUE(Near(shot.pixelColor(w / 4, h * 3 / 4), QColor(0, 0, 0xff)));
        EXPECT_TRUE(Near(shot.pixelColor(w * 3 / 4, h * 3 / 4), QColor(0xff, 0xff, 0))) << "the picture";
        EXPECT_TRUE(Near(shot.pixelColor(w - 1, h - 1), QColor(0xff, 0xff, 0)));
        // The text, dark on the red.
        int dark = 0;
        for (int x = 20; x < 160 && x < w; ++x)
            for (int y = 20; y < 46; ++y)
                if (shot.pixelColor(x, y).red() < 100) ++dark;
        EXPECT_GT(dark, 100) << "no text";
    }
    // -o writes the same picture, and nothing else is left anywhere.
    const std::string picture = ReadFile(user.Out());
    const std::string file = (folder / "q.png").string();
    ASSERT_EQ(Describe(Run({"--run", "screenshot", "--screen", "300x500", "-o", file, path})), "exit status 0");
    EXPECT_EQ(ReadFile(user.Out()), "");
    QImage fromStdout, fromFile;
    ASSERT_TRUE(fromStdout.loadFromData(QByteArray::fromStdString(picture), "PNG"));
    ASSERT_TRUE(fromFile.load(QString::fromStdString(file), "PNG"));
    EXPECT_EQ(fromFile.convertToFormat(QImage::Format_RGB32), fromStdout.convertToFormat(QImage::Format_RGB32));
    // -o naming the template is refused, the template left as it is.
    ASSERT_EQ(Describe(Run({"--run", "screenshot", "-o", path, path})), "exit status 1");
    EXPECT_EQ(ReadFile(user.Err()), "workbench: The output file \"" + path +
                                        "\" is the template itself: the picture would take its place; give "
                                        "another file.\n");
    EXPECT_EQ(ReadFile(path), kQuarters);
    EXPECT_EQ(LeftBesideTheSite(), std::vector<std::string>{});
    std::vector<std::string> site;
    for (const auto& entry : fs::directory_iterator(folder)) site.push_back(entry.path().filename().string());
    std::sort(site.begin(), site.end());
    EXPECT_EQ(site, (std::vector<std::string>{"q.css", "q.htm", "q.png", "yellow.png"}));
}

TEST_F(ScreenRun, ATemplateThatDoesNotRenderGivesItsDiagnosticAndNoPicture) {
    Write("bad.htm", "<html><body>\n<p>2 : 1</b></body></html>\n");
    const std::string path = (folder / "bad.htm").string();
    // The diagnostic and the box's text, as --run render tells them.
    ASSERT_EQ(Describe(Run({"--run", "render", path})), "exit status 1");
    const std::string told = ReadFile(user.Err());
    ASSERT_EQ(told.rfind(path + ":2:", 0), 0u) << told;
    const std::string kept = (folder / "kept.png").string();
    Write("kept.png", "as it was");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } const cases[] = {
        {"areas", {"--run", "areas", path}},
        {"a screenshot on stdout", {"--run", "screenshot", path}},
        {"a screenshot into a new file", {"--run", "screenshot", "-o", (folder / "new.png").string(), path}},
        {"a screenshot over a file", {"--run", "screenshot", "-o", kept, path}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Run(c.arguments)), "exit status 1");
        EXPECT_EQ(ReadFile(user.Out()), "");
        EXPECT_EQ(ReadFile(user.Err()), told);
        EXPECT_FALSE(fs::exists(folder / "new.png"));
        EXPECT_EQ(ReadFile(kept), "as it was");
    }
    EXPECT_EQ(LeftBesideTheSite(), std::vector<std::string>{});
}

// The screenshot follows the preview's rule for the network: a picture of
// the network is not loaded, the run still makes its picture, and one line
// says what was not loaded; with --network the picture is loaded.
TEST_F(ScreenRun, APictureOfTheNetworkIsLoadedOnlyWithNetwork) {
    QImage magenta(8, 8, QImage::Format_RGB32);
    magenta.fill(QColor(0xff, 0, 0xff));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && magenta.save(&buffer, "PNG"));
    const LoopbackServer server("image/png", png.toStdString());
    ASSERT_GT(server.Port(), 0);
    Write("net.htm", "<html><head><style>html, body { margin: 0; background: #ffffff; }\n"
                     "img { display: block; width: 400px; height: 300px; }</style></head><body>\n"
                     "<img src=\"http://127.0.0.1:" + std::to_string(server.Port()) + "/pic.png\"/>\n"
                     "</body></html>\n");
    const struct {
        bool network;
        const char* err;
    } cases[] = {
        {false, "workbench: The page asked for 1 address of the network, not loaded: pages load nothing from the "
                "network unless the program is started with --network\n"},
        {true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.network ? "with --network" : "by default");
        std::vector<std::string> arguments = {"--run", "screenshot", "--screen", "800x600",
                                              (folder / "net.htm").string()};
        if (c.network) arguments.insert(arguments.begin(), "--network");
        const int before = server.Connections();
        ASSERT_EQ(Describe(Run(arguments)), "exit status 0") << ReadFile(user.Err());
        EXPECT_EQ(ReadFile(user.Err()), c.err);
        EXPECT_EQ(server.Connections() > before, c.network) << "the server saw " << server.Connections() - before;
        QImage shot;
        ASSERT_TRUE(shot.loadFromData(QByteArray::fromStdString(ReadFile(user.Out())), "PNG"));
        ASSERT_EQ(shot.size(), QSize(800, 600));
        int shown = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (Near(shot.pixelColor(x, y), QColor(0xff, 0, 0xff))) ++shown;
        if (c.network)
            EXPECT_EQ(shown, 400 * 300) << "the picture is not all there";
        else
            EXPECT_EQ(shown, 0) << "the picture shows";
        EXPECT_TRUE(Near(shot.pixelColor(600, 450), QColor(0xff, 0xff, 0xff))) << "the page's own background";
    }
    EXPECT_EQ(LeftBesideTheSite(), std::vector<std::string>{});
}

// The picture beside Chromium's own headless screenshot of the page that
// --run render makes (with the view's rule for the frames), at the same
// size: at most 1% of the pixels may differ
// by more than a small tolerance (the two engines' text is drawn apart).
TEST_F(ScreenRun, TheScreenshotIsChromiumsHeadlessScreenshotOfThePage) {
    const char* chromium = nullptr;
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(candidate, X_OK) == 0) chromium = candidate;
    if (!chromium) GTEST_SKIP() << "Chromium is not installed (the Debian package chromium)";
    WriteQuarters();
    std::ifstream in(std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm", std::ios::binary);
    Write("sample.htm", std::string((std::istreambuf_iterator<char>(in)), {}));
    for (const char* name : {"q", "sample"}) {
        for (const auto& [width, height] : {std::pair(1920, 1080), std::pair(1080, 1920)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height));
            const std::string path = (folder / (std::string(name) + ".htm")).string();
            const std::string page = (folder / (std::string(name) + "-page.html")).string();
            const std::string ours = (folder / "ours.png").string(), theirs = (folder / "theirs.png").string();
            const std::string screen = std::to_string(width) + "x" + std::to_string(height);
            ASSERT_EQ(Describe(Run({"--run", "render", "-o", page, path})), "exit status 0");
            // The view adopts one rule of its own for the render's frames,
            // which fill their play areas; Chromium gets it in the page.
            std::string markup = ReadFile(page);
            const std::size_t head = markup.find("<head>");
            ASSERT_NE(head, std::string::npos);
            markup.insert(head + 6, "<style>[id^=\"TSPLAYAREA\"] > div[align=\"center\" i] { height: 100%; }</style>");
            std::ofstream(page, std::ios::binary | std::ios::trunc) << markup;
            ASSERT_EQ(Describe(Run({"--run", "screenshot", "--screen", screen, "-o", ours, path})), "exit status 0")
                << ReadFile(user.Err());
            std::vector<std::string> env = user.Environment("C.UTF-8", true);
            std::vector<std::string> argv = {chromium, "--headless", "--disable-gpu", "--hide-scrollbars",
                                             "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                             "--screenshot=" + theirs, "file://" + page};
            if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
            Process browser(argv, env, user.Out(), user.Err());
            ASSERT_TRUE(WaitFor([&] { return browser.Ended(); }));
            ASSERT_EQ(Describe(browser.Status()), "exit status 0") << ReadFile(user.Err());
            QImage a, b;
            ASSERT_TRUE(a.load(QString::fromStdString(ours), "PNG"));
            ASSERT_TRUE(b.load(QString::fromStdString(theirs), "PNG"));
            ASSERT_EQ(a.size(), b.size());
            long differ = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (!Near(a.pixelColor(x, y), b.pixelColor(x, y), 24)) ++differ;
            const double share = static_cast<double>(differ) / (static_cast<double>(a.width()) * a.height());
            EXPECT_LE(share, 0.01) << differ << " pixels differ";
            RecordProperty(std::string(name) + "-" + screen + "-differ", std::to_string(differ));
        }
    }
}

}  // namespace
