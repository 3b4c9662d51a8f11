// The program started by a desktop test on an X server, and its window:
// what the window shows, read from its pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/desktop/DesktopSupport.h"

namespace desktop {

// A colour as CSS names it, "rgb(10, 120, 200)", as the screen has it.
inline uint32_t Rgb(const std::string& css) {
    int r = 0, g = 0, b = 0;
    std::sscanf(css.c_str(), "rgb(%d, %d, %d)", &r, &g, &b);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}
constexpr uint32_t Red = 0xFF0000;
// The error bar's face.
constexpr uint32_t BarFace = 0xFFECEC;

inline bool Near(std::optional<uint32_t> pixel, uint32_t colour) {
    if (!pixel) return false;
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((*pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

inline std::string Hex(std::optional<uint32_t> pixel) {
    if (!pixel) return "(none)";
    char text[16];
    std::snprintf(text, sizeof text, "%06X", *pixel);
    return text;
}

inline const std::string PreviewTitle = "t.htm \xE2\x80\x94 workbench";

// The program started by a test, and its window on the screen.
class Live : public Desktop {
protected:
    void TearDown() override {
        if (program && program->Running()) {
            if (window) x->Close(*window);
            EXPECT_TRUE(WaitFor([&] { return program->Ended(); })) << "the program did not end";
            EXPECT_EQ(Describe(program->Status()), "exit status 0");
            ExpectOnlyDiagnostics(ReadFile(user.Err()));
        }
    }
    // The preview tells each problem of a page on stderr in one diagnostic
    // line ("t.htm:3:5: warning: ..."); nothing else may stand there.
    static void ExpectOnlyDiagnostics(const std::string& err) {
        static const std::regex diagnostic("[^:\\n]+(:[0-9]+){0,2}: (error|warning): .*");
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(std::regex_match(line, diagnostic)) << "not a diagnostic: " << line;
    }

    // Starts the program with arguments, and waits until the window titled
    // title is on the screen.
    void Start(const std::vector<std::string>& arguments, const std::string& title,
               XServer* display = nullptr, const std::vector<std::string>& moreEnv = {}) {
        XServer* on = display ? display : server;
        std::vector<std::string> env = user.Environment("C.UTF-8", true);
        env.push_back("DISPLAY=" + on->Display());
        // A variable given again takes the place of the user's.
        for (const std::string& more : moreEnv) {
            const std::string name = more.substr(0, more.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(more);
        }
        std::vector<std::string> argv = {WORKBENCH_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        program.emplace(argv, env, user.Out(), user.Err());
        x.emplace(on->Display());
        ASSERT_TRUE(x->Connected());
        ASSERT_TRUE(WaitFor([&] { return !program->Running() || (window = x->FindShown(title)).has_value(); }))
            << "no window titled " << title;
        ASSERT_TRUE(program->Running()) << Describe(program->Status()) << ": " << ReadFile(user.Err());
    }
    // Waits until the window shows colour at x, y.
    bool Shows(int px, int py, uint32_t colour, std::chrono::milliseconds timeout = 60s) {
        return WaitFor([&] { return Near(x->Pixel(*window, px, py), colour); }, timeout);
    }
    std::string At(int px, int py) { return Hex(x->Pixel(*window, px, py)); }

    FreshUser user;
    std::optional<Process> program;
    std::optional<XClient> x;
    std::optional<xcb_window_t> window;
};


}  // namespace desktop
