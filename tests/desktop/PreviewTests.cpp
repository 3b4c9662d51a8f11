// The preview and the watched main window as a template author uses them,
// on the program itself under the suite's X server: the page fills the
// preview and follows its size; the template's style sheet and picture
// show, and nothing outside its folder is read; an error shows in a bar and
// the focus stays with the editor; F5 renders again; the scroll position is
// kept on a save; the desktop entry's "Open with" opens the preview. What is
// on the screen is read from its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/desktop/LiveProgram.h"
#include "tests/desktop/LoopbackServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TemplateSite.h"

namespace {

using namespace desktop;

TEST_F(Live, ThePreviewIsAllPageWholeOnTheScreenAndFollowsItsSize) {
    TemplateSite site;
    Start({"--preview", site.file.string()}, PreviewTitle);
    // 1024x768 in the middle of the 1280x1024 screen, no frame drawn here.
    EXPECT_EQ(x->Place(*window), std::make_optional(std::make_pair(128, 128)));
    EXPECT_EQ(x->Size(*window), std::make_optional(std::make_pair(1024, 768)));
    // The program's icon: its width and height, then its pixels.
    const std::vector<uint32_t> icon = x->Values32(*window, "_NET_WM_ICON", 2);
    ASSERT_EQ(icon.size(), 2u) << "no icon";
    EXPECT_GE(icon[0], 16u);
    EXPECT_EQ(icon[0], icon[1]);
    // The style sheet's colour up to the far corner, the picture beside the
    // template, and the page's word that it read its folder's files and
    // nothing else.
    EXPECT_TRUE(Shows(1020, 764, Rgb(TemplateSite::PageColour))) << At(1020, 764);
    EXPECT_TRUE(Shows(400, 200, Red)) << "no picture: " << At(400, 200);
    EXPECT_TRUE(Shows(60, 708, Rgb(TemplateSite::AllRefused))) << "something leaked, or its own files were not read: "
                                                                   << At(60, 708);
    // Made smaller, as a user drags the frame: the page follows.
    x->Resize(*window, 700, 500);
    EXPECT_TRUE(Shows(60, 440, Rgb(TemplateSite::AllRefused))) << At(60, 440);
    EXPECT_TRUE(Shows(696, 496, Rgb(TemplateSite::PageColour))) << At(696, 496);
}

TEST_F(Live, ThePreviewIsMadeSmallerOnASmallerScreen) {
    XServer small("800x600");
    ASSERT_FALSE(small.Display().empty());
    TemplateSite site;
    Start({"--preview", site.file.string()}, PreviewTitle, &small);
    EXPECT_EQ(x->Place(*window), std::make_optional(std::make_pair(0, 0)));
    EXPECT_EQ(x->Size(*window), std::make_optional(std::make_pair(800, 600)));
    EXPECT_TRUE(Shows(796, 596, Rgb(TemplateSite::PageColour))) << At(796, 596);
    x->Close(*window);
    ASSERT_TRUE(WaitFor([&] { return program->Ended(); }));
    EXPECT_EQ(Describe(program->Status()), "exit status 0") << ReadFile(user.Err());
}

TEST_F(Live, AnErrorShowsInABarAboveThePageAndTheFocusStaysWithTheEditor) {
    TemplateSite site;
    Start({"--preview", site.file.string()}, PreviewTitle);
    ASSERT_TRUE(Shows(1020, 764, Rgb(TemplateSite::PageColour))) << At(1020, 764);
    // The editor the author saves in has the keyboard.
    const xcb_window_t editor = x->MakeWindow(0, 0, 120, 100, "editor");
    x->SetFocus(editor);
    ASSERT_EQ(x->Focus(), editor);
    TemplateSite::Write(site.file, "<!--x-->\n<html>\n<body>\n<p>broken</b>\n</body>\n</html>\n");
    EXPECT_TRUE(Shows(500, 6, BarFace)) << "no bar: " << At(500, 6);
    // The last good page below it, no box, and the focus where it was.
    EXPECT_TRUE(Near(x->Pixel(*window, 1020, 764), Rgb(TemplateSite::PageColour))) << At(1020, 764);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(x->CountShown("workbench"), 0) << "an error box";
    EXPECT_EQ(x->Focus(), editor) << "the focus was taken";
    // Mended: the bar goes.
    site.WriteTemplate("mended");
    EXPECT_TRUE(Shows(500, 6, Rgb(TemplateSite::PageColour))) << "the bar stayed: " << At(500, 6);
    EXPECT_EQ(x->Focus(), editor);
}

// A style sheet saved alone is swapped into the live page, whose script
// goes on counting; F5 renders the template again, which starts the page
// and its count anew.
TEST_F(Live, AStyleSheetSavedAloneShowsInTheLivePageAndF5RendersAgain) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "t.htm", css = folder.path / "s.css";
    std::ofstream(css) << "body { background: rgb(10, 120, 200); margin: 0; }";
    // The count in the red of a box at the top right, 0 to 250.
    std::ofstream(file) << "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><link rel=\"stylesheet\" href=\"s.css\"/>"
                           "</head><body><div id=\"count\" style=\"position: fixed; right: 0; top: 0; width: 60px; "
                           "height: 60px; background: rgb(0, 0, 0)\"></div><script><![CDATA[\n"
                           "var n = 0; setInterval(function () { n = Math.min(n + 10, 250);\n"
                           "  document.getElementById('count').style.background = 'rgb(' + n + ', 0, 0)'; }, 100);\n"
                           "]]></script></body></html>\n";
    Start({"--preview", file.string()}, PreviewTitle);
    const auto count = [&] { return static_cast<int>((x->Pixel(*window, 1000, 30).value_or(0) >> 16) & 0xFF); };
    ASSERT_TRUE(Shows(500, 700, Rgb("rgb(10, 120, 200)"))) << At(500, 700);
    ASSERT_TRUE(WaitFor([&] { return count() >= 100; })) << "the page's script does not count";
    std::ofstream(css, std::ios::trunc) << "body { background: rgb(200, 120, 10); margin: 0; }";
    EXPECT_TRUE(Shows(500, 700, Rgb("rgb(200, 120, 10)"), 5s)) << At(500, 700);
    EXPECT_GE(count(), 100) << "the page was loaded again";
    // F5: the page anew, its count from the start.
    ASSERT_TRUE(WaitFor([&] { return count() == 250; }));
    x->SetFocus(*window);
    x->MovePointer(128 + 512, 128 + 400);
    ASSERT_TRUE(x->PressKey(0xFFC2)) << "no key has F5";
    EXPECT_TRUE(WaitFor([&] { return count() < 250; }, 10s)) << "F5 rendered nothing";
    EXPECT_TRUE(Shows(500, 700, Rgb("rgb(200, 120, 10)"))) << At(500, 700);
}

// A page bigger than any window, which shows where it is scrolled to in a
// box at its top right (red for the tenths of pixels across, green for those
// down), and its version in the box below.
std::string ScrolledPage(int version) {
    return "<!--scrolled-->\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body style=\"margin: 0; background: rgb(240, 240, 240)\">\n"
           "<p style=\"width: 3000px; height: 3000px; margin: 0\">big</p>\n"
           "<div id=\"where\" style=\"position: fixed; right: 20px; top: 0; width: 60px; height: 60px\"></div>\n"
           "<div id=\"version\" style=\"position: fixed; right: 20px; top: 60px; width: 60px; height: 60px; "
           "background: rgb(0, 0, " + std::to_string(version) + ")\"></div>\n"
           "<script>\n"
           "function show() {\n"
           "  document.getElementById('where').style.background = 'rgb(' + Math.round(window.scrollX / 10) % 256 +\n"
           "    ', ' + Math.round(window.scrollY / 10) % 256 + ', 77)';\n"
           "}\n"
           "window.addEventListener('scroll', show);\n"
           "window.addEventListener('load', show);\n"
           "show();\n"
           "</script>\n"
           "</body></html>\n";
}

// Scrolls the page under the screen's point x, y with the wheel, down and
// right, saves a new version of the template, and reads where the new
// version is scrolled to; where is the box's place in the window.
void ExpectTheScrollKept(XClient& x, xcb_window_t window, int screenX, int screenY, int whereX, int whereY,
                         const std::filesystem::path& file) {
    auto where = [&] { return x.Pixel(window, whereX, whereY).value_or(0); };
    auto version = [&] { return x.Pixel(window, whereX, whereY + 60).value_or(0); };
    ASSERT_TRUE(WaitFor([&] { return version() == 1; })) << Hex(version());
    x.MovePointer(screenX, screenY);
    for (int i = 0; i < 6; ++i) x.ClickButton(5);
    for (int i = 0; i < 4; ++i) x.ClickButton(7);
    // Still once the wheel's smooth scrolling has come to its end.
    uint32_t scrolled = 0;
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t now = where();
        std::this_thread::sleep_for(300ms);
        scrolled = now;
        return now == where() && (now >> 16) > 0 && ((now >> 8) & 0xFF) > 0;
    })) << "the wheel did not scroll both ways: " << Hex(where());
    TemplateSite::Write(file, ScrolledPage(2));
    ASSERT_TRUE(WaitFor([&] { return version() == 2; })) << "the save did not render: " << Hex(version());
    // The new version is put where the old one was scrolled to.
    EXPECT_TRUE(WaitFor([&] { return where() == scrolled; }, 10s))
        << "the scroll position was not kept: " << Hex(where()) << ", not " << Hex(scrolled);
}

TEST_F(Live, TheScrollPositionIsKeptOnASave) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "t.htm";
    TemplateSite::Write(file, ScrolledPage(1));
    Start({"--preview", file.string()}, PreviewTitle);
    // The boxes stand left of the vertical scroll bar.
    ExpectTheScrollKept(*x, *window, 128 + 500, 128 + 400, 1024 - 50, 30, file);
}

TEST_F(Live, UnderWatchTheScrollPositionIsKeptAndAnErrorGoesToTheLogWithoutABox) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "t.htm";
    TemplateSite::Write(file, ScrolledPage(1));
    Start({"--watch", file.string()}, "Form2");
    // The view is 265x185 at 480, 288 in the window, which stands at 64, 237.
    ExpectTheScrollKept(*x, *window, 64 + 480 + 100, 237 + 288 + 100, 480 + 265 - 50, 288 + 30, file);

    const xcb_window_t editor = x->MakeWindow(0, 0, 60, 60, "editor");
    x->SetFocus(editor);
    TemplateSite::Write(file, "<html><p>broken</html>");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(x->CountShown("workbench"), 0) << "an error box";
    EXPECT_EQ(x->Focus(), editor) << "the focus was taken";
    // The next save renders.
    TemplateSite::Write(file, ScrolledPage(3));
    EXPECT_TRUE(WaitFor([&] { return x->Pixel(*window, 480 + 265 - 50, 288 + 90) == 3u; }))
        << Hex(x->Pixel(*window, 480 + 265 - 50, 288 + 90));
}

// A template whose render takes seconds: elements at the bound of their
// attributes, each of which the parser checks against the others.
std::string SlowTemplate(const std::string& background) {
    std::string attributes;
    for (int k = 0; k < 9990; ++k) attributes += " a" + std::to_string(k) + "=\"" + std::to_string(k) + "\"";
    std::string page = "<html><body style=\"margin: 0; background: " + background + "\">";
    for (int i = 0; i < 40; ++i) page += "<div id=\"TSPLAYAREA" + std::to_string(i) + "\"" + attributes + ">x</div>\n";
    return page + "</body></html>\n";
}

// While a template renders, the window answers a key (Ctrl+F shows the find
// bar), a resize (the page fills the window made larger), F5 (which renders again, and
// the window still answers Escape) and its close (the program ends): each
// before the render could have ended, as the render of the same template
// alone takes (--run render), and while the page before it is still shown.
TEST_F(Live, TheWindowAnswersWhileATemplateRenders) {
    using Clock = std::chrono::steady_clock;
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "t.htm", slow = folder.path / "slow.htm";
    const uint32_t before = Rgb("rgb(10, 120, 200)");
    TemplateSite::Write(file, "<html><body style=\"margin: 0; background: rgb(10, 120, 200)\"><p>x</p></body></html>\n");
    TemplateSite::Write(slow, SlowTemplate("rgb(200, 120, 10)"));
    // The render alone, as long as it takes.
    const Clock::time_point renderStart = Clock::now();
    const std::string command = std::string(WORKBENCH_PROGRAM) + " --run render -o " + (folder.path / "slow.html").string() +
                                " " + slow.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto renderTime = Clock::now() - renderStart;
    ASSERT_GT(renderTime, 1s) << "the template renders too fast to tell anything";
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };

    Start({"--preview", file.string()}, PreviewTitle);
    ASSERT_TRUE(Shows(500, 300, before)) << At(500, 300);
    x->SetFocus(*window);
    x->MovePointer(128 + 512, 128 + 300);
    const auto pageBefore = [&] { return Near(x->Pixel(*window, 300, 200), before); };

    TemplateSite::Write(file, ReadFile(slow));
    const Clock::time_point saved = Clock::now();
    ASSERT_TRUE(x->PressKeys({0xFFE3, 'f'})) << "no keys for Ctrl+F";
    // The find bar at the bottom right.
    EXPECT_TRUE(WaitFor([&] { return !Near(x->Pixel(*window, 1000, 757), before); }, 10s)) << "no find bar";
    const auto key = Clock::now() - saved;
    EXPECT_TRUE(pageBefore()) << "the render had ended";

    // Made larger: the page fills what the window gained.
    x->Resize(*window, 1100, 850);
    EXPECT_TRUE(WaitFor([&] { return Near(x->Pixel(*window, 1090, 840), before) && pageBefore(); }, 10s))
        << "the page did not follow the size: " << At(1090, 840);
    const auto resize = Clock::now() - saved;

    const Clock::time_point f5 = Clock::now();
    ASSERT_TRUE(x->PressKey(0xFFC2)) << "no key has F5";
    ASSERT_TRUE(x->PressKey(0xFF1B)) << "no key has Escape";
    EXPECT_TRUE(WaitFor([&] { return Near(x->Pixel(*window, 1000, 757), before); }, 10s))
        << "the find bar stayed after F5 and Escape: " << At(1000, 757);
    const auto escape = Clock::now() - f5;
    EXPECT_TRUE(pageBefore()) << "the render had ended";

    const Clock::time_point close = Clock::now();
    x->Close(*window);
    ASSERT_TRUE(WaitFor([&] { return program->Ended(); }, 30s)) << "the program did not end";
    const auto ended = Clock::now() - close;
    EXPECT_EQ(Describe(program->Status()), "exit status 0") << ReadFile(user.Err());
    ExpectOnlyDiagnostics(ReadFile(user.Err()));

    std::cout << "render alone " << ms(renderTime) << " ms; after the save: the find bar " << ms(key)
              << " ms, the resize " << ms(resize) << " ms; after F5 Escape " << ms(escape) << " ms; the close "
              << ms(ended) << " ms" << std::endl;
    EXPECT_LT(key, renderTime);
    EXPECT_LT(resize, renderTime);
    EXPECT_LT(escape, renderTime);
    EXPECT_LT(ended, renderTime);
}

TEST_F(Live, TheDesktopEntryOpensTheFileInThePreview) {
    // The entry's command, with the program in its place and the file for
    // its %f, as a file manager's "Open with" runs it.
    std::ifstream in(std::string(WORKBENCH_SOURCE_DIR) + "/app/workbench.desktop.in");
    std::string exec;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    ASSERT_FALSE(exec.empty()) << "the entry has no Exec";
    TemplateSite site;
    std::vector<std::string> arguments;
    std::istringstream words(exec);
    for (std::string word; words >> word;) {
        if (word == "@WORKBENCH_EXEC@") continue;  // the program
        arguments.push_back(word == "%f" ? site.file.string() : word);
    }
    Start(arguments, PreviewTitle);
    EXPECT_TRUE(Shows(1020, 764, Rgb(TemplateSite::PageColour))) << At(1020, 764);
}

// Both windows open whole on the screen, frame included, under a window
// manager that draws one: on a small screen, and at twice the scale on a
// screen that the main window's stored size does not fit.
TEST_F(Live, BothWindowsOpenWholeOnTheScreenUnderAWindowManager) {
    const struct {
        const char* screen;
        const char* scale;
    } screens[] = {{"1366x768", "1"}, {"1600x1000", "2"}};
    for (const auto& s : screens) {
        SCOPED_TRACE(std::string(s.screen) + " at scale " + s.scale);
        XServer own(s.screen);
        ASSERT_FALSE(own.Display().empty()) << "no X server";
        const WindowManager manager(own.Display(), user.Home());
        ASSERT_TRUE(manager.Started()) << "openbox is missing; scripts/setup installs it";
        XClient screen(own.Display());
        ASSERT_TRUE(WaitFor([&] { return screen.WindowManagerRuns(); }, 30s)) << "the window manager did not start";
        const auto [width, height] = screen.ScreenSize();
        TemplateSite site;
        for (const bool preview : {true, false}) {
            SCOPED_TRACE(preview ? "the preview" : "the main window");
            const std::string title = preview ? PreviewTitle : "Form2";
            std::vector<std::string> arguments;
            if (preview) arguments = {"--preview", site.file.string()};
            Start(arguments, title, &own, {std::string("QT_SCALE_FACTOR=") + s.scale});
            std::optional<XClient::Rect> frame;
            auto whole = [&] {
                frame = x->Frame(*window);
                return frame && frame->x >= 0 && frame->y >= 0 &&
                       frame->x + frame->width <= width && frame->y + frame->height <= height &&
                       frame->height > x->Size(*window).value_or(std::make_pair(0, 0)).second;
            };
            EXPECT_TRUE(WaitFor(whole, 10s) || whole())
                << "the frame is at " << (frame ? frame->x : -1) << "," << (frame ? frame->y : -1) << ", "
                << (frame ? frame->width : -1) << "x" << (frame ? frame->height : -1) << " on a " << width << "x"
                << height << " screen";
            x->Close(*window);
            ASSERT_TRUE(WaitFor([&] { return program->Ended(); }));
            EXPECT_EQ(Describe(program->Status()), "exit status 0");
        }
    }
}

// Each way a page has to reach the network, each to a server of its own on
// the loopback: what the page says for it in its head, its body, a script
// run at once and one run after the load has ended (HOST stands for the
// server's host and port); whether its refusal is told (a preconnection
// asks for no address); and where the engine reaches the server when it is
// let (it has no FTP, makes no preconnection to the loopback, and the
// preview follows no navigation of its page).
struct Way {
    enum Reach { Everywhere, InTheMainWindow, Nowhere };
    const char* name;
    const char* head = "";
    const char* body = "";
    const char* atOnce = "";
    const char* later = "";
    bool told = true;
    Reach reach = Everywhere;
};
const Way kWays[] = {
    {.name = "css", .head = "<link rel=\"stylesheet\" href=\"http://HOST/css\"/>"},
    {.name = "preconnect",
     .head = "<link rel=\"preconnect\" href=\"http://HOST/\"/>",
     .told = false,
     .reach = Way::Nowhere},
    {.name = "script", .head = "<script src=\"http://HOST/script\"></script>"},
    {.name = "font", .head = "<style>@font-face { font-family: far; src: url(http://HOST/font); } "
                             "p { font-family: far; }</style>"},
    {.name = "img", .body = "<img src=\"http://HOST/img\"/>"},
    {.name = "https", .body = "<img src=\"https://HOST/https\"/>"},
    {.name = "ftp", .body = "<img src=\"ftp://HOST/ftp\"/>", .reach = Way::Nowhere},
    {.name = "frame", .body = "<iframe src=\"http://HOST/frame\"></iframe>"},
    {.name = "ws", .atOnce = "new WebSocket('ws://HOST/ws');"},
    {.name = "wss", .atOnce = "new WebSocket('wss://HOST/wss');"},
    {.name = "xhr", .atOnce = "var x = new XMLHttpRequest(); x.open('GET', 'http://HOST/xhr'); x.send();"},
    {.name = "fetch", .atOnce = "fetch('http://HOST/fetch').catch(function () {});"},
    {.name = "beacon", .atOnce = "navigator.sendBeacon('http://HOST/beacon', 'x');"},
    {.name = "image", .atOnce = "new Image().src = 'http://HOST/image';"},
    {.name = "form",
     .body = "<form id=\"f\" method=\"post\" target=\"sink\" action=\"http://HOST/form\">"
             "<input name=\"a\" value=\"1\"/></form><iframe name=\"sink\"></iframe>",
     .later = "document.getElementById('f').submit();"},
    {.name = "navigation", .later = "location.href = 'http://HOST/navigation';", .reach = Way::InTheMainWindow},
};

// The page of every way, each to its server's port; once it has tried them
// all it turns its corner green.
std::string ReachingPage(const std::vector<int>& ports) {
    std::string head, body, atOnce, later;
    for (std::size_t i = 0; i < std::size(kWays); ++i) {
        auto at = [&](std::string text) {
            for (std::size_t p; (p = text.find("HOST")) != std::string::npos;)
                text.replace(p, 4, "127.0.0.1:" + std::to_string(ports[i]));
            return text;
        };
        head += at(kWays[i].head);
        body += at(kWays[i].body);
        if (*kWays[i].atOnce) atOnce += "try { " + at(kWays[i].atOnce) + " } catch (e) {}\n";
        if (*kWays[i].later) later += "  try { " + at(kWays[i].later) + " } catch (e) {}\n";
    }
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>net</title>\n" + head +
           "<link rel=\"dns-prefetch\" href=\"http://prefetched.example/\"/></head>\n"
           "<body style=\"margin: 0\"><p>far</p>" + body + "\n"
           "<div id=\"done\" style=\"position: fixed; left: 0; bottom: 0; width: 100px; height: 100px; "
           "background: rgb(255, 255, 0)\"></div>\n"
           "<script><![CDATA[\n" + atOnce +
           // Green first, and what comes later a while after, so that the
           // green is drawn before a navigation takes the page away, on a
           // slow machine too.
           "setTimeout(function () {\n"
           "  document.getElementById('done').style.background = 'rgb(0, 200, 0)';\n"
           "  setTimeout(function () {\n" + later + "  }, 1500);\n"
           "}, 500);\n"
           "]]></script></body></html>\n";
}

// The line of the main window that says how many addresses its page asked
// for: once it has loaded, and again for those after that when it goes.
const std::regex kRefusedLine("workbench: The page asked for ([0-9]+)( more)? address(es)? of the network( after "
                              "its load)?, not loaded: pages load nothing from the network unless the program is "
                              "started with --network");

// Nothing of a page leaves the machine by default, in the preview and in
// the main window's view (Button1's page) alike: no server sees a
// connection and nothing goes to the desktop's browser (a navigation that
// the page's script begins is no link that the user followed); the preview
// tells each address where the template names it, with the way to allow
// it, and the main window says how many the page asked for. Let, the page
// reaches every server that the engine can reach, so that the checks mean
// what they say.
TEST_F(Live, NothingOfAPageLeavesTheMachineUnlessAsked) {
    // A client that stays while the program starts again and again: a bare
    // X server resets when its last client leaves.
    XClient stays(server->Display());
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::vector<int> ports;
    for (std::size_t i = 0; i < std::size(kWays); ++i) {
        servers.push_back(std::make_unique<LoopbackServer>());
        ASSERT_GT(servers.back()->Port(), 0);
        ports.push_back(servers.back()->Port());
    }
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "t.htm", bin = folder.path / "bin",
                                opened = folder.path / "opened.txt";
    std::ofstream(file) << ReachingPage(ports);
    // The desktop's opener, as a script that writes down what it was given.
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::vector<std::string> opener = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
    const auto told = [&](std::size_t i) {
        return "127.0.0.1:" + std::to_string(ports[i]) + "/" + kWays[i].name +
               ": not loaded; start with --network to allow the network\n";
    };

    // Each window, and its green corner's place in the window.
    struct Window {
        const char* name;
        bool preview;
        int doneX, doneY;
    } const windows[] = {{"the preview", true, 50, 718}, {"the main window", false, 480 + 50, 288 + 185 - 50}};
    const auto open = [&](const Window& w, bool network) {
        std::vector<std::string> arguments = {file.string()};
        if (w.preview) arguments.insert(arguments.begin(), "--preview");
        if (network) arguments.insert(arguments.begin(), "--network");
        std::filesystem::remove(opened);
        Start(arguments, w.preview ? PreviewTitle : "Form2", nullptr, opener);
        if (w.preview) return;
        // Button1, at 488, 36 in the window, which stands at 64, 237.
        x->MovePointer(64 + 488 + 37, 237 + 36 + 12);
        x->ClickButton(1);
    };
    const auto close = [&] {
        x->Close(*window);
        ASSERT_TRUE(WaitFor([&] { return program->Ended(); }));
        EXPECT_EQ(Describe(program->Status()), "exit status 0");
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        open(w, false);
        ASSERT_TRUE(Shows(w.doneX, w.doneY, 0x00C800)) << "the page's script did not run: " << At(w.doneX, w.doneY);
        if (w.preview) {
            for (std::size_t i = 0; i < std::size(kWays); ++i) {
                if (!kWays[i].told) continue;
                EXPECT_TRUE(WaitFor([&] { return ReadFile(user.Err()).find(told(i)) != std::string::npos; }, 30s))
                    << kWays[i].name << " is not told: " << ReadFile(user.Err());
            }
        } else {
            // The navigation, refused, takes the page away (the engine's
            // page in its place), after all the rest.
            WaitFor([&] { return !Near(x->Pixel(*window, w.doneX, w.doneY), 0x00C800); }, 10s);
        }
        close();
        for (std::size_t i = 0; i < std::size(kWays); ++i)
            EXPECT_EQ(servers[i]->Connections(), 0) << kWays[i].name << " left the machine";
        EXPECT_EQ(ReadFile(opened), "") << "handed to the desktop's browser";
        const std::string err = ReadFile(user.Err());
        if (w.preview) {
            ExpectOnlyDiagnostics(err);
            continue;
        }
        // Every address counted, in the line of the load and the one of
        // what came after it.
        const long expected =
            std::count_if(std::begin(kWays), std::end(kWays), [](const Way& way) { return way.told; });
        long counted = 0;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, kRefusedLine)) << "not the count's line: " << line;
            if (!match.empty()) counted += std::stol(match[1]);
        }
        EXPECT_EQ(counted, expected) << err;
    }

    // Let, the page reaches each server that the engine can reach, but for
    // a navigation of the preview's page, which is never followed in it.
    for (const Window& w : windows) {
        SCOPED_TRACE(std::string(w.name) + " with --network");
        std::vector<int> before;
        for (const auto& s : servers) before.push_back(s->Connections());
        const auto reached = [&](std::size_t i) { return servers[i]->Connections() > before[i]; };
        open(w, true);
        const auto reaches = [&](const Way& way) {
            return way.reach == Way::Everywhere || (way.reach == Way::InTheMainWindow && !w.preview);
        };
        for (std::size_t i = 0; i < std::size(kWays); ++i) {
            if (!reaches(kWays[i])) continue;
            EXPECT_TRUE(WaitFor([&] { return reached(i); }, 30s)) << kWays[i].name << " did not reach its server";
        }
        close();
        for (std::size_t i = 0; i < std::size(kWays); ++i) {
            if (kWays[i].reach != Way::InTheMainWindow || reaches(kWays[i])) continue;
            EXPECT_FALSE(reached(i)) << kWays[i].name << " was followed in the preview";
        }
        EXPECT_EQ(ReadFile(opened), "") << "handed to the desktop's browser";
    }
}

}  // namespace
