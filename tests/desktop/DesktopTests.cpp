// The program as a user starts it: a process of its own, with a fresh home
// and fresh XDG folders, on an X server that the suite starts for itself
// (Xvfb, which draws with Mesa as a desktop does). What it prints, what it
// leaves on disk, and how it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "tests/desktop/DesktopSupport.h"
#include "tests/support/ProxyDisplay.h"

namespace {

using namespace desktop;

TEST_F(Desktop, AStartPrintsNothingAndLeavesNothing) {
    // Without XDG_RUNTIME_DIR the toolkit makes an empty folder of its own
    // in the temporary folder, as every Qt program does; nothing goes in it.
    const passwd* account = getpwuid(geteuid());
    ASSERT_TRUE(account);
    const std::string toolkitsRuntimeFolder = std::string("tmp/runtime-") + account->pw_name;
    struct Case {
        const char* name;
        const char* locale;
        bool runtimeFolder;
        std::vector<std::string> left;
        Stop stop;
        const char* status;
    };
    const Case cases[] = {
        {"UTF-8 locale", "C.UTF-8", true, {}, Stop::CloseButton, "exit status 0"},
        {"8-bit locale", "de_DE.ISO-8859-1", true, {}, Stop::CloseButton, "exit status 0"},
        {"no XDG_RUNTIME_DIR", "C.UTF-8", false, {toolkitsRuntimeFolder}, Stop::CloseButton, "exit status 0"},
        {"stopped with Ctrl+C", "C.UTF-8", true, {}, Stop::CtrlC, "signal Interrupt"},
        {"stopped with SIGTERM", "C.UTF-8", true, {}, Stop::Terminate, "signal Terminated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!LocaleInstalled(c.locale)) {
            ADD_FAILURE() << "locale " << c.locale << " is not installed (scripts/setup makes it)";
            continue;
        }
        const FreshUser user;
        StartPaintAndStop(user, {}, user.Environment(c.locale, c.runtimeFolder), c.stop);
        EXPECT_EQ(Describe(status), c.status);
        EXPECT_EQ(ReadFile(user.Err()), "");
        EXPECT_EQ(ReadFile(user.Out()), "");
        EXPECT_EQ(user.Left(), c.left);
    }
}

TEST_F(Desktop, VerboseShowsTheToolkitsDiagnosticsAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> extraEnvironment;
    };
    const Case cases[] = {
        {"--verbose", {"--verbose"}, {}},
        {"WORKBENCH_VERBOSE=1", {}, {"WORKBENCH_VERBOSE=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FreshUser user;
        std::vector<std::string> env = user.Environment("C.UTF-8", false);
        env.insert(env.end(), c.extraEnvironment.begin(), c.extraEnvironment.end());
        StartPaintAndStop(user, c.arguments, env);
        EXPECT_EQ(Describe(status), "exit status 0");
        // Among them the warning that a quiet start keeps to itself.
        EXPECT_NE(ReadFile(user.Err()).find("XDG_RUNTIME_DIR not set"), std::string::npos) << ReadFile(user.Err());
    }
}

// The window as a window manager is asked to frame it: a title bar with the
// system menu, minimise and maximise boxes, a close button and a frame that
// resizes, at the stored place (with no window manager here, the window
// stands where the program put it).
TEST_F(Desktop, TheWindowAsksForASizeableFrameWithItsBoxesAtTheStoredPlace) {
    const FreshUser user;
    std::vector<std::string> env = user.Environment("C.UTF-8", true);
    env.push_back("DISPLAY=" + server->Display());
    Process program({WORKBENCH_PROGRAM}, env, user.Out(), user.Err());
    XClient x(server->Display());
    ASSERT_TRUE(x.Connected());
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(WaitFor([&] { return !program.Running() || (window = x.FindShown("Form2")).has_value(); }));
    ASSERT_TRUE(program.Running()) << Describe(program.Status()) << ": " << ReadFile(user.Err());
    ASSERT_TRUE(WaitFor([&] { return x.Colours(*window) > 16; })) << "the window was not painted";

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    enum : uint32_t { HintsFunctions = 1, HintsDecorations = 2 };
    enum : uint32_t { FunctionsAll = 1, Resize = 2, Move = 4, Minimize = 8, Maximize = 16, CloseFunction = 32 };
    enum : uint32_t { DecorBorder = 2, DecorResize = 4, DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32,
                      DecorMaximize = 64 };
    const std::vector<uint32_t> hints = x.Values32(*window, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u) << "no frame hints";
    const uint32_t functions = hints[0] & HintsFunctions ? hints[1] : FunctionsAll;
    const uint32_t wanted = Resize | Move | Minimize | Maximize | CloseFunction;
    EXPECT_TRUE(functions == FunctionsAll || (functions & wanted) == wanted) << std::hex << functions;
    ASSERT_TRUE(hints[0] & HintsDecorations);
    const uint32_t decorations = DecorBorder | DecorResize | DecorTitle | DecorMenu | DecorMinimize | DecorMaximize;
    EXPECT_EQ(hints[2] & decorations, decorations) << std::hex << hints[2];
    // WM_NORMAL_HINTS: no fixed size (the minimum and the maximum differ).
    const std::vector<uint32_t> size = x.Values32(*window, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    enum : uint32_t { MinSize = 16, MaxSize = 32 };
    if ((size[0] & MinSize) && (size[0] & MaxSize)) {
        EXPECT_FALSE(size[5] == size[7] && size[6] == size[8]) << "the window cannot be resized";
    }

    EXPECT_EQ(x.Place(*window), std::make_optional(std::make_pair(64, 237)));

    x.Close(*window);
    ASSERT_TRUE(WaitFor([&] { return program.Ended(); }));
    EXPECT_EQ(Describe(program.Status()), "exit status 0");
}

// Starts that end at once, with one line that says why.
TEST_F(Desktop, WithoutADisplayOrWithABadCommandLineOneLineSaysWhy) {
    const std::string free = FreeDisplay();
    const std::string hint = ". Set DISPLAY to a running X server, or run under xvfb-run -a.\n";
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::vector<std::string> arguments;
        const char* status;
        std::string line;
    };
    const Case cases[] = {
        {"DISPLAY not set", std::nullopt, {}, "exit status 1", "workbench: No display: DISPLAY is not set" + hint},
        {"DISPLAY empty", "", {}, "exit status 1", "workbench: No display: DISPLAY is not set" + hint},
        {"no server at DISPLAY", free, {}, "exit status 1", "workbench: Cannot open display \"" + free + "\"" + hint},
        {"a display name that means nothing", "nowhere", {}, "exit status 1",
         "workbench: Cannot open display \"nowhere\"" + hint},
        {"unknown option, before the display is looked at", std::nullopt, {"--verbos"}, "exit status 2",
         "workbench: Unknown option --verbos.\n" + UsageHint() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FreshUser user;
        std::vector<std::string> env = user.Environment("C.UTF-8", true);
        if (c.display) env.push_back("DISPLAY=" + *c.display);
        std::vector<std::string> argv = {WORKBENCH_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Process program(argv, env, user.Out(), user.Err());
        ASSERT_TRUE(WaitFor([&] { return program.Ended(); }));
        EXPECT_EQ(Describe(program.Status()), c.status);
        EXPECT_EQ(ReadFile(user.Err()), c.line);
        EXPECT_EQ(ReadFile(user.Out()), "");
        EXPECT_EQ(user.Left(), std::vector<std::string>{});
    }
}

// An X server drops the connections that are being set up when it resets,
// which it does as its last client leaves: with other clients coming and
// going, a start meets that now and then. The start holds all the same.
TEST_F(Desktop, AStartHoldsWhereTheServerDropsConnectionsBeingSetUp) {
    struct Case {
        const char* name;
        ProxyDisplay::Rule rule;
        std::vector<std::string> log;  // what the display did with each connection, the first ones
    };
    const Case cases[] = {
        {"the first connection dropped, as another client's leaving makes the server reset",
         [](int index, bool) { return index == 0 ? ProxyDisplay::Action::Drop : ProxyDisplay::Action::PassOn; },
         {"dropped", "passed on", "passed on"}},
        {"a server that resets once its last client has left",
         ProxyDisplay::ResetsWhenTheLastClientLeaves(), {"passed on", "passed on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyDisplay display(server->Display(), c.rule);
        ASSERT_FALSE(display.Display().empty()) << "no display number was free";
        const FreshUser user;
        std::vector<std::string> env = user.Environment("C.UTF-8", true);
        env.push_back("DISPLAY=" + display.Display());
        StartPaintAndStop(user, {}, env);
        EXPECT_EQ(Describe(status), "exit status 0");
        EXPECT_EQ(ReadFile(user.Err()), "");
        const std::vector<std::string> log = display.Log();
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + std::min(log.size(), c.log.size())), c.log);
    }
}

// Where the toolkit cannot connect after all, or cannot start at all, one
// line says why and the status is 1: no abort, and no advice to reinstall.
TEST_F(Desktop, WhereTheDisplayRefusesOrTheToolkitCannotStartOneLineSaysWhy) {
    using Action = ProxyDisplay::Action;
    struct Case {
        const char* name;
        ProxyDisplay::Rule rule;
        std::string reason;
        std::vector<std::string> extraEnvironment;
        std::string line;  // with $ for the display's name
    };
    const Case cases[] = {
        {"the server refuses every connection", [](int, bool) { return Action::Refuse; },
         "Authorization required, but no authorization protocol specified\n", {},
         "workbench: Cannot open display \"$\": Authorization required, but no authorization protocol specified.\n"},
        {"the server refuses the toolkit's connection after the program's own",
         [](int index, bool) { return index == 0 ? Action::PassOn : Action::Refuse; },
         "Maximum number of clients reached", {},
         "workbench: The window toolkit could not start: could not connect to display $ (the X server answered: "
         "Maximum number of clients reached)\n"},
        {"the server drops every connection unanswered", [](int, bool) { return Action::Drop; }, "", {},
         "workbench: Cannot open display \"$\": the X server there closed every connection before it was set "
         "up.\n"},
        {"a toolkit platform that does not exist", [](int, bool) { return Action::PassOn; }, "",
         {"QT_QPA_PLATFORM=nowhere"},
         "workbench: The window toolkit could not start: Could not find the Qt platform plugin \"nowhere\" in "
         "\"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyDisplay display(server->Display(), c.rule, c.reason);
        ASSERT_FALSE(display.Display().empty()) << "no display number was free";
        const FreshUser user;
        std::vector<std::string> env = user.Environment("C.UTF-8", true);
        env.push_back("DISPLAY=" + display.Display());
        env.insert(env.end(), c.extraEnvironment.begin(), c.extraEnvironment.end());
        Process program({WORKBENCH_PROGRAM}, env, user.Out(), user.Err());
        ASSERT_TRUE(WaitFor([&] { return program.Ended(); }));
        EXPECT_EQ(Describe(program.Status()), "exit status 1");
        std::string line = c.line;
        if (const std::size_t at = line.find('$'); at != std::string::npos) line.replace(at, 1, display.Display());
        EXPECT_EQ(ReadFile(user.Err()), line);
        EXPECT_EQ(ReadFile(user.Out()), "");
        EXPECT_TRUE(WaitFor([&] { return program.GroupGone(); }));
    }
}

// The X server ends under the running window, killed or terminated: the
// program ends with one line and status 1, and the processes of the HTML
// engine with it.
TEST_F(Desktop, WhenTheDisplayGoesAwayTheProgramEndsWithOneLine) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        XServer own;
        ASSERT_FALSE(own.Display().empty()) << "Xvfb did not start";
        const FreshUser user;
        std::vector<std::string> env = user.Environment("C.UTF-8", true);
        env.push_back("DISPLAY=" + own.Display());
        Process program({WORKBENCH_PROGRAM}, env, user.Out(), user.Err());
        {
            XClient x(own.Display());
            ASSERT_TRUE(x.Connected());
            std::optional<xcb_window_t> window;
            ASSERT_TRUE(WaitFor([&] { return !program.Running() || (window = x.FindShown("Form2")).has_value(); }));
            ASSERT_TRUE(program.Running()) << Describe(program.Status()) << ": " << ReadFile(user.Err());
            ASSERT_TRUE(WaitFor([&] { return x.Colours(*window) > 16; })) << "the window was not painted";
        }
        own.Stop(signal);
        ASSERT_TRUE(WaitFor([&] { return program.Ended(); })) << "the program did not end";
        EXPECT_EQ(Describe(program.Status()), "exit status 1");
        EXPECT_EQ(ReadFile(user.Err()), "workbench: The display \"" + own.Display() + "\" went away.\n");
        EXPECT_EQ(ReadFile(user.Out()), "");
        EXPECT_TRUE(WaitFor([&] { return program.GroupGone(); })) << "processes of the engine outlived the program";
    }
}

// The template watched in the program itself: a render that a change
// brings shows no box, a press of Button1 still does, and a change while the
// box is up renders once, after it is closed.
TEST_F(Desktop, UnderWatchButton1StillShowsTheBoxAndAChangeMeanwhileRendersAfterIt) {
    const FreshUser user;
    const fs::path page = user.Home() / "t.htm";
    auto coloured = [](const char* colour) {
        return std::string("<!--fine-->\n<html><body style=\"background: ") + colour + "\"><p>x</p></body></html>";
    };
    std::ofstream(page) << coloured("rgb(0, 0, 255)");
    std::vector<std::string> env = user.Environment("C.UTF-8", true);
    env.push_back("DISPLAY=" + server->Display());
    Process program({WORKBENCH_PROGRAM, "--watch", page.string()}, env, user.Out(), user.Err());
    XClient x(server->Display());
    ASSERT_TRUE(x.Connected());
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(WaitFor([&] { return !program.Running() || (window = x.FindShown("Form2")).has_value(); }));
    ASSERT_TRUE(program.Running()) << Describe(program.Status()) << ": " << ReadFile(user.Err());
    // The view stands at 480, 288 in the window, which stands at 64, 237.
    auto view = [&] { return x.Pixel(*window, 480 + 100, 288 + 100).value_or(0); };
    ASSERT_TRUE(WaitFor([&] { return view() == 0x0000FFu; })) << "no render at start";
    auto box = [&] { return x.FindShown("workbench"); };
    // Broken by a save: no box.
    std::ofstream(page, std::ios::trunc) << "<html><p>broken</html>";
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(box().has_value()) << "a render of a change showed the box";
    // Button1 pressed: the box.
    x.MovePointer(64 + 488 + 37, 237 + 36 + 12);
    x.ClickButton(1);
    ASSERT_TRUE(WaitFor([&] { return box().has_value(); })) << "Button1 showed no box";
    // Mended while the box is up: nothing renders inside it.
    std::ofstream(page, std::ios::trunc) << coloured("rgb(0, 255, 0)");
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(x.CountShown("workbench"), 1);
    EXPECT_EQ(view(), 0x0000FFu) << "a render ran inside the box";
    // Closed: the change renders.
    x.Close(*box());
    EXPECT_TRUE(WaitFor([&] { return view() == 0x00FF00u; })) << "no render after the box was closed";
    EXPECT_FALSE(box().has_value());
    x.Close(*window);
    ASSERT_TRUE(WaitFor([&] { return program.Ended(); }));
    EXPECT_EQ(Describe(program.Status()), "exit status 0");
    EXPECT_EQ(ReadFile(user.Err()), "");
}

}  // namespace
