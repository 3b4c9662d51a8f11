// The preview and the watched main window as a template author uses them,
// on the program itself under the suite's X server: the page fills the
// preview and follows its size; the template's style sheet and picture
// show, and nothing outside its folder is read; an error shows in a bar and
// the focus stays with the editor; F5 renders again; the scroll position is
// kept on a save; the desktop entry's "Open with" opens the preview. What is
// on the screen is read from its pixels.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/desktop/LiveProgram.h"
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

// A server on the loopback that counts the connections made to it, and
// answers each with an empty page.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            while (!stop_) {
                pollfd ready{listener_, POLLIN, 0};
                if (poll(&ready, 1, 50) <= 0) continue;
                const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) continue;
                ++connections_;
                char request[512];
                pollfd readable{connection, POLLIN, 0};
                if (poll(&readable, 1, 500) > 0) (void)!read(connection, request, sizeof request);
                const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
                (void)!write(connection, reply, sizeof reply - 1);
                close(connection);
            }
        });
    }
    ~LoopbackServer() {
        stop_ = true;
        if (accepting_.joinable()) accepting_.join();
        close(listener_);
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread accepting_;
};

// A page that tries every way it has to reach the server: a style sheet,
// a script, pictures, a frame, a preconnection, XMLHttpRequest, fetch, a
// beacon, a WebSocket and a form; then it turns its corner green.
std::string ReachingPage(int port) {
    const std::string at = "http://127.0.0.1:" + std::to_string(port);
    return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>net</title>\n"
           "<link rel=\"stylesheet\" href=\"" + at + "/css\"/><link rel=\"preconnect\" href=\"" + at + "/\"/>\n"
           "<link rel=\"dns-prefetch\" href=\"http://prefetched.example/\"/>\n"
           "<script src=\"" + at + "/script\"></script></head>\n"
           "<body style=\"margin: 0\"><img src=\"" + at + "/img\"/><iframe src=\"" + at + "/frame\"></iframe>\n"
           "<form id=\"f\" method=\"post\" action=\"" + at + "/form\"><input name=\"a\" value=\"1\"/></form>\n"
           "<div id=\"done\" style=\"position: fixed; left: 0; bottom: 0; width: 100px; height: 100px; "
           "background: rgb(255, 255, 0)\"></div>\n"
           "<script><![CDATA[\n"
           "try { new WebSocket('ws://127.0.0.1:" + std::to_string(port) + "/ws'); } catch (e) {}\n"
           "try { navigator.sendBeacon('" + at + "/beacon', 'x'); } catch (e) {}\n"
           "try { var x = new XMLHttpRequest(); x.open('GET', '" + at + "/xhr'); x.send(); } catch (e) {}\n"
           "fetch('" + at + "/fetch').catch(function () {});\n"
           "new Image().src = '" + at + "/image';\n"
           "setTimeout(function () {\n"
           "  document.getElementById('done').style.background = 'rgb(0, 200, 0)';\n"
           "  document.getElementById('f').submit();\n"
           "}, 500);\n"
           "]]></script></body></html>\n";
}

TEST_F(Live, NothingOfAPageLeavesTheMachineUnlessAsked) {
    // A client that stays while the program starts twice: a bare X server
    // resets when its last client leaves.
    XClient stays(server->Display());
    LoopbackServer listener;
    ASSERT_GT(listener.Port(), 0);
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "t.htm";
    std::ofstream(file) << ReachingPage(listener.Port());

    Start({"--preview", file.string()}, PreviewTitle);
    ASSERT_TRUE(Shows(50, 718, 0x00C800)) << "the page's script did not run: " << At(50, 718);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(listener.Connections(), 0) << "a request left";
    x->Close(*window);
    ASSERT_TRUE(WaitFor([&] { return program->Ended(); }));
    EXPECT_EQ(Describe(program->Status()), "exit status 0");
    // Each address told on stderr where the template names it, with the way
    // to allow it.
    const std::string err = ReadFile(user.Err());
    ExpectOnlyDiagnostics(err);
    for (const char* what : {"css", "script", "img", "frame", "xhr", "fetch", "beacon", "image", "ws"})
        EXPECT_NE(err.find("/" + std::string(what) + ": not loaded; start with --network to allow the network"),
                  std::string::npos)
            << what << ": " << err;

    // Asked for, the page reaches the server, so that the check above means
    // what it says.
    Start({"--network", "--preview", file.string()}, PreviewTitle);
    EXPECT_TRUE(WaitFor([&] { return listener.Connections() >= 8; }, 30s)) << listener.Connections() << " connections";
    x->Close(*window);
    ASSERT_TRUE(WaitFor([&] { return program->Ended(); }));
}

}  // namespace
