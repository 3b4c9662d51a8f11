// The desktop suite's own helpers: the program as a process of its own, in
// its own process group; a fresh user's folders; and the suite's X server,
// with a start of the program that waits until its window is shown and
// painted.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/XDisplay.h"

namespace desktop {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks ready() every few milliseconds until it holds; false when it did not
// within the time given (which only bounds a hang, nothing is timed).
inline bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 120s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

inline std::string ReadFile(const fs::path& path) { return ReadWholeFile(path); }

// Every file and folder below root, for a failure message.
inline std::vector<std::string> Contents(const fs::path& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        found.push_back(it->path().string());
    return found;
}

// A child process with its own environment, in a process group of its own
// as a terminal's job is (see Spawn), stdout and stderr going to files.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& err) {
        int result = 0;
        pid_ = Spawn(argv, env, {.out = out.string(), .err = err.string(), .ownGroup = true}, &result);
        if (result != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(result);
            pid_ = -1;
        }
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Running() const { return pid_ > 0 && !Ended(); }
    // True once the process has ended; its wait status is then Status().
    bool Ended() const {
        if (status_) return true;
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return false;
        status_ = status;
        return true;
    }
    int Status() const { return status_.value_or(-1); }
    // Sends signal to the program alone, as kill does.
    void Signal(int signal) const { kill(pid_, signal); }
    // Sends signal to the whole group, as Ctrl+C in a terminal does.
    void SignalGroup(int signal) const { kill(-pid_, signal); }
    // True once no process of the group is left, the ones the program
    // started included.
    bool GroupGone() const { return kill(-pid_, 0) != 0 && errno == ESRCH; }

private:
    pid_t pid_ = -1;
    mutable std::optional<int> status_;
};

inline std::string Describe(int status) { return DescribeStatus(status); }

// The folders of a fresh user: home, the XDG folders and a temporary folder,
// each empty, and a place apart for what the program prints.
class FreshUser {
public:
    FreshUser(const FreshUser&) = delete;
    FreshUser& operator=(const FreshUser&) = delete;
    FreshUser() {
        for (const char* name : {"home", "config", "cache", "data", "state", "runtime", "tmp", "output"})
            fs::create_directories(root_ / name);
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }

    // The environment of a start: nothing from the suite's own but PATH (and
    // a sanitizer's settings).
    std::vector<std::string> Environment(const std::string& locale, bool runtimeFolder) const {
        std::vector<std::string> env = {
            "PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"),
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_CACHE_HOME=" + (root_ / "cache").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string(),
            "TMPDIR=" + (root_ / "tmp").string(),
            "LANG=" + locale,
        };
        if (runtimeFolder) env.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        return WithSanitizerSettings(std::move(env));
    }
    fs::path Out() const { return root_ / "output" / "stdout"; }
    fs::path Home() const { return root_ / "home"; }
    fs::path Err() const { return root_ / "output" / "stderr"; }

    // What the program left in the user's folders, each path from the
    // folders' root (as "home/.cache").
    std::vector<std::string> Left() const {
        std::vector<std::string> left;
        for (const char* name : {"home", "config", "cache", "data", "state", "runtime", "tmp"})
            for (const std::string& path : Contents(root_ / name))
                left.push_back(fs::path(path).lexically_relative(root_).string());
        return left;
    }

private:
    ScratchFolder scratch_;
    const fs::path& root_ = scratch_.path;
};

inline bool LocaleInstalled(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (!locale) return false;
    freelocale(locale);
    return true;
}

// A display number that no X server has taken.
inline std::string FreeDisplay() {
    for (int n = 4200;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) return ":" + number;
    }
}

class Desktop : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new XServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start"; }

    enum class Stop { CloseButton, CtrlC, Terminate };

    // Starts the program as user on the suite's display (or the one that env
    // names, in front of it), waits until its window is shown and painted,
    // stops it the way given, and waits until the program and every process
    // it started have ended; status is then the program's wait status.
    void StartPaintAndStop(const FreshUser& user, const std::vector<std::string>& arguments,
                           std::vector<std::string> env, Stop stop = Stop::CloseButton) {
        if (std::none_of(env.begin(), env.end(), [](const std::string& v) { return v.rfind("DISPLAY=", 0) == 0; }))
            env.push_back("DISPLAY=" + server->Display());
        std::vector<std::string> argv = {WORKBENCH_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Process program(argv, env, user.Out(), user.Err());
        XClient x(server->Display());
        ASSERT_TRUE(x.Connected());
        std::optional<xcb_window_t> window;
        ASSERT_TRUE(WaitFor([&] { return !program.Running() || (window = x.FindShown("Form2")).has_value(); }));
        ASSERT_TRUE(program.Running()) << "the program ended with " << Describe(program.Status()) << ": "
                                       << ReadFile(user.Err());
        ASSERT_TRUE(WaitFor([&] { return x.Colours(*window) > 16; })) << "the window was not painted";
        switch (stop) {
            case Stop::CloseButton: x.Close(*window); break;
            case Stop::CtrlC: program.SignalGroup(SIGINT); break;
            case Stop::Terminate: program.Signal(SIGTERM); break;
        }
        ASSERT_TRUE(WaitFor([&] { return program.Ended(); })) << "the program did not end";
        status = program.Status();
        EXPECT_TRUE(WaitFor([&] { return program.GroupGone(); })) << "processes of the engine outlived the program";
    }

    static inline XServer* server = nullptr;
    int status = -1;
};


}  // namespace desktop
