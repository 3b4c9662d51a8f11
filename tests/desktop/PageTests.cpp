// The preview as an author uses it on a site of several files, on the
// program itself under an X server with a window manager that frames the
// window: a link to another template previews it framed and Back comes
// back, by the keys and the mouse's buttons; the folder is the site's root; each file the page uses is watched;
// every problem of the page is told on stderr with its file and line; its
// dot files and keys are never served; the zoom keys, the zoom kept from one
// render to the next, Ctrl+W and Ctrl+Q; a link outside the folder goes to
// the desktop's browser. What is on the screen is read from its pixels.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/desktop/LiveProgram.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace desktop;
namespace fs = std::filesystem;

constexpr uint32_t Control = 0xFFE3, Shift = 0xFFE1, Alt = 0xFFE9, Left = 0xFF51, Right = 0xFF53;

// A picture of one colour, as SVG.
std::string Picture(const std::string& colour) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"100\" "
           "height=\"100\" fill=\"" + colour + "\"/></svg>";
}

// The program on a screen of its own, under openbox.
class Author : public Live {
protected:
    void SetUp() override {
        ASSERT_FALSE(screen.Display().empty()) << "no X server";
        ASSERT_TRUE(manager.Started()) << "openbox is missing; scripts/setup installs it";
        XClient client(screen.Display());
        ASSERT_TRUE(WaitFor([&] { return client.WindowManagerRuns(); }, 30s)) << "the window manager did not start";
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder.path / name, std::ios::binary | std::ios::trunc) << text;
    }
    void Preview(const std::string& name, const std::vector<std::string>& env = {}) {
        Start({"--preview", (folder.path / name).string()}, name + " \xE2\x80\x94 workbench", &screen, env);
        x->SetFocus(*window);
    }
    // Clicks the window's point px, py.
    void Click(int px, int py) {
        const auto place = x->Place(*window);
        ASSERT_TRUE(place);
        x->MovePointer(place->first + px, place->second + py);
        x->ClickButton(1);
    }
    bool Titled(const std::string& name) {
        return WaitFor([&] { return x->Title(*window) == name + " \xE2\x80\x94 workbench"; }, 30s);
    }
    void Keys(const std::vector<uint32_t>& keys) {
        x->SetFocus(*window);
        ASSERT_TRUE(x->PressKeys(keys));
    }

    XServer screen{"1280x1024"};
    FreshUser home;
    WindowManager manager{screen.Display(), home.Home().string()};
    ScratchFolder folder;
};

TEST_F(Author, ALinkToAnotherTemplatePreviewsItFramedAndBackAndForwardMoveAlongThem) {
    Write("first.htm",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body style=\"margin: 0; background: rgb(0, 0, 200)\">"
          "<a href=\"second.htm\" style=\"display: block; position: fixed; left: 0; top: 300px; width: 300px; "
          "height: 300px; background: rgb(0, 200, 0)\">second</a></body></html>\n");
    // Framed, the play area shows its frame's table, which the style colours.
    Write("second.htm",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><style>table { background: rgb(255, 128, 0); }"
          "</style></head><body style=\"margin: 0; background: rgb(200, 0, 200)\">"
          "<div id=\"TSPLAYAREAOne\" style=\"position: fixed; left: 0; top: 300px; width: 300px; height: 300px\">"
          "</div></body></html>\n");
    Preview("first.htm");
    ASSERT_TRUE(Shows(150, 450, 0x00C800)) << At(150, 450);
    Click(150, 450);
    EXPECT_TRUE(Titled("second.htm")) << x->Title(*window);
    EXPECT_TRUE(Shows(20, 320, 0xFF8000)) << "the second template is not shown framed: " << At(20, 320);
    EXPECT_TRUE(Shows(800, 100, 0xC800C8)) << At(800, 100);
    Keys({Alt, Left});
    EXPECT_TRUE(Titled("first.htm")) << x->Title(*window);
    EXPECT_TRUE(Shows(150, 450, 0x00C800)) << At(150, 450);
    Keys({Alt, Right});
    EXPECT_TRUE(Titled("second.htm")) << x->Title(*window);
    EXPECT_TRUE(Shows(20, 320, 0xFF8000)) << At(20, 320);
    // The mouse's back and forward buttons (X's buttons 8 and 9) over the page.
    x->ClickButton(8);
    EXPECT_TRUE(Titled("first.htm")) << "the mouse's back button: " << x->Title(*window);
    EXPECT_TRUE(Shows(150, 450, 0x00C800)) << At(150, 450);
    x->ClickButton(9);
    EXPECT_TRUE(Titled("second.htm")) << "the mouse's forward button: " << x->Title(*window);
    EXPECT_TRUE(Shows(20, 320, 0xFF8000)) << At(20, 320);
}

TEST_F(Author, TheFolderIsTheSitesRootAndEveryFileThePageUsesIsWatched) {
    Write("style.css", "body { margin: 0; background: rgb(10, 120, 200); }");
    Write("pic.svg", Picture("rgb(200, 0, 0)"));
    Write("t.htm",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><link rel=\"stylesheet\" href=\"/style.css\"/></head>"
          "<body><img src=\"pic.svg\" style=\"position: fixed; left: 0; top: 300px; width: 200px; height: 200px\"/>"
          "<img src=\"/later.svg\" style=\"position: fixed; left: 400px; top: 300px; width: 200px; height: 200px\"/>"
          "</body></html>\n");
    Preview("t.htm");
    // The root-relative style sheet is the folder's.
    EXPECT_TRUE(Shows(900, 700, 0x0A78C8)) << "/style.css did not apply: " << At(900, 700);
    EXPECT_TRUE(Shows(100, 400, 0xC80000)) << At(100, 400);
    // The picture saved alone shows.
    Write("pic.svg", Picture("rgb(0, 0, 200)"));
    EXPECT_TRUE(Shows(100, 400, 0x0000C8, 10s)) << "the picture saved did not show: " << At(100, 400);
    // A file the page asked for and did not find, made later, shows.
    Write("later.svg", Picture("rgb(0, 200, 0)"));
    EXPECT_TRUE(Shows(500, 400, 0x00C800, 10s)) << "the file made later did not show: " << At(500, 400);
}

TEST_F(Author, EveryProblemOfThePageIsToldOnStderrWithItsFileAndLine) {
    Write("app.js", "var fine = 1;\nundefinedFunction();\n");
    Write("bad.js", "var fine = 1;\nvar = 2;\n");
    Write("t.htm",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
          "<body style=\"margin: 0; background: rgb(10, 120, 200)\">\n"
          "  <img src=\"lgoo.png\"/>\n"
          "  <script src=\"app.js\"></script>\n"
          "  <script>\n"
          "    console.error('inline trouble');\n"
          "  </script>\n"
          "  <script src=\"bad.js\"></script>\n"
          "  <script>\n"
          "    var = 3;\n"
          "  </script>\n"
          "</body></html>\n");
    Preview("t.htm");
    ASSERT_TRUE(Shows(900, 700, 0x0A78C8)) << At(900, 700);
    const std::vector<std::string> expected = {
        "t.htm:3:13: warning: lgoo.png: no such file in the template's folder",
        "app.js:2: error: Uncaught ReferenceError: undefinedFunction is not defined",
        "t.htm:6: error: inline trouble",
        // A syntax error too, in a script's file and in the template's own.
        "bad.js:2: error: Uncaught SyntaxError: Unexpected token '='",
        "t.htm:10: error: Uncaught SyntaxError: Unexpected token '='",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(WaitFor([&] { return ReadFile(user.Err()).find(line + "\n") != std::string::npos; }, 10s))
            << line << " is not in:\n" << ReadFile(user.Err());
    // The bar above the page says them too.
    EXPECT_TRUE(Shows(600, 8, BarFace)) << At(600, 8);
}

// The names the folder never serves, each a file of it that the page asks
// for: a dot file or one under a dot folder at any level, and keys and
// secrets by their names (in any case). Each is answered as nothing and told
// as a problem; a plain file beside them is read, so that the page's
// questions mean what they say.
TEST_F(Author, DotFilesAndKeysOfTheFolderAreNeverServedAndEachIsTold) {
    const char* const secrets[] = {".env",           ".git/config", ".ssh/id_rsa",    "id_rsa",
                                   "id_ed25519.pub", "server.KEY",  "certs/site.pem", "sub/.hidden/notes.txt"};
    std::string names;
    for (const char* name : secrets) {
        fs::create_directories(fs::path(folder.path / name).parent_path());
        Write(name, "SECRET");
        names += std::string(names.empty() ? "" : ", ") + "'" + name + "'";
    }
    Write("plain.txt", "PLAIN");
    // Green once the plain file was read and no secret was; red otherwise.
    Write("t.htm",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body style=\"margin: 0; background: rgb(255, 255, 0)\">\n"
          "<script><![CDATA[\n"
          "function read(url) {\n"
          "  return new Promise(function (done) {\n"
          "    var x = new XMLHttpRequest();\n"
          "    x.onload = function () { done(x.status === 200 ? x.responseText : null); };\n"
          "    x.onerror = function () { done(null); };\n"
          "    try { x.open('GET', url); x.send(); } catch (e) { done(null); }\n"
          "  });\n"
          "}\n"
          "Promise.all([" + names + "].map(read)).then(function (got) {\n"
          "  return read('plain.txt').then(function (plain) {\n"
          "    var none = got.every(function (text) { return text === null; });\n"
          "    document.body.style.background = plain === 'PLAIN' && none ? 'rgb(0, 200, 0)' : 'rgb(200, 0, 0)';\n"
          "  });\n"
          "});\n"
          "]]></script></body></html>\n");
    Preview("t.htm");
    EXPECT_TRUE(WaitFor([&] { return !Near(x->Pixel(*window, 600, 600), 0xFFFF00); }, 30s))
        << "the page's script did not end";
    EXPECT_TRUE(Shows(600, 600, 0x00C800)) << "a secret was served, or the plain file was not: " << At(600, 600);
    for (const char* name : secrets) {
        const std::string told =
            ": warning: " + std::string(name) + ": not served: the template's folder never serves it\n";
        EXPECT_TRUE(WaitFor([&] { return ReadFile(user.Err()).find(told) != std::string::npos; }, 10s))
            << name << " is not told:\n" << ReadFile(user.Err());
    }
    // The bar above the page says them too.
    EXPECT_TRUE(Shows(600, 8, BarFace)) << At(600, 8);
}

// Each round zooms in by one of its keys, renders, comes back and closes the
// preview by one of its keys.
TEST_F(Author, TheZoomKeysZoomAndComeBackTheZoomIsKeptAndCtrlWOrCtrlQCloses) {
    const auto page = [](const std::string& background) {
        return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body style=\"margin: 0; background: " + background +
               "\"><div id=\"box\" style=\"width: 200px; height: 200px; background: rgb(200, 0, 0)\"></div>"
               "</body></html>\n";
    };
    const struct {
        const char* name;
        std::vector<uint32_t> zoomIn;
        uint32_t close;
    } rounds[] = {
        {"Ctrl+= and Ctrl+W", {Control, '='}, 'w'},
        {"Ctrl++ and Ctrl+Q", {Control, Shift, '+'}, 'q'},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        Write("t.htm", page("rgb(10, 120, 200)"));
        Preview("t.htm");
        ASSERT_TRUE(Shows(100, 100, 0xC80000)) << At(100, 100);
        ASSERT_TRUE(Shows(250, 250, 0x0A78C8)) << At(250, 250);
        // Zoomed in, the box reaches past where it ended.
        Keys(round.zoomIn);
        Keys(round.zoomIn);
        EXPECT_TRUE(Shows(230, 230, 0xC80000, 10s)) << "the key did not zoom: " << At(230, 230);
        // Rendered again, the page keeps the zoom.
        Write("t.htm", page("rgb(0, 200, 0)"));
        EXPECT_TRUE(Shows(400, 400, 0x00C800, 10s)) << "the save did not render: " << At(400, 400);
        EXPECT_TRUE(Shows(230, 230, 0xC80000)) << "the render lost the zoom: " << At(230, 230);
        Keys({Control, '0'});
        EXPECT_TRUE(Shows(230, 230, 0x00C800, 10s)) << "Ctrl+0 did not come back: " << At(230, 230);
        EXPECT_TRUE(Shows(100, 100, 0xC80000)) << At(100, 100);
        Keys({Control, round.close});
        EXPECT_TRUE(WaitFor([&] { return program->Ended(); }, 30s)) << "the key did not close the preview";
        EXPECT_EQ(Describe(program->Status()), "exit status 0");
    }
}

TEST_F(Author, ALinkOutsideTheFolderGoesToTheDesktopsBrowserAndThePageStays) {
    // The desktop's opener, as a script that writes down what it was given.
    const fs::path bin = folder.path / "bin", opened = folder.path / "opened.txt";
    fs::create_directories(bin);
    Write("bin/xdg-open", "#!/bin/sh\necho \"$@\" > '" + opened.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The link has the keyboard's focus from the start.
    Write("t.htm",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body style=\"margin: 0; background: rgb(10, 120, 200)\">"
          "<a id=\"out\" href=\"http://example.invalid/page\" style=\"display: block; position: fixed; left: 0; "
          "top: 300px; width: 300px; height: 300px; background: rgb(0, 200, 0)\">out</a>"
          "<script>document.getElementById('out').focus();</script></body></html>\n");
    Preview("t.htm", {"PATH=" + bin.string() + ":/usr/bin:/bin"});
    ASSERT_TRUE(Shows(150, 450, 0x00C800)) << At(150, 450);
    const struct {
        const char* name;
        std::function<void()> follow;
    } ways[] = {{"a click", [&] { Click(150, 450); }}, {"Return", [&] { Keys({0xFF0D}); }}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove(opened);
        way.follow();
        EXPECT_TRUE(WaitFor([&] { return ReadFile(opened) == "http://example.invalid/page\n"; }, 10s))
            << "the opener got: " << ReadFile(opened);
        EXPECT_TRUE(Shows(150, 450, 0x00C800)) << "the page went: " << At(150, 450);
        EXPECT_TRUE(Titled("t.htm"));
    }
}

}  // namespace
