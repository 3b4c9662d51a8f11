// The program as a process. `workbench --run render` of the sample and
// `--run filename`, against starting any process at all (/bin/true) and
// against the same render in this process; and, on an X server of its own,
// the window's start until it is shown and painted, with the window in its
// module (the program as built) and linked into the executable; and the time
// from a save of the template to the new page on the screen, in the preview
// and in the main window under --watch.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Ratios.h"
#include "app/RunCommand.h"
#include "rtl/CodePage.h"
#include "tests/support/Spawn.h"
#include "tests/support/XDisplay.h"

namespace {

namespace fs = std::filesystem;

const std::string Sample = std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";

// Starts argv with env, in a process group of its own, printing nowhere.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return Spawn(argv, env, {.ownGroup = true});
}

int Wait(pid_t pid) {
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

const std::vector<std::string> Environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=/tmp"};

void Process(benchmark::State& state, std::vector<std::string> argv) {
    for (auto _ : state) {
        const pid_t pid = Start(argv, Environment);
        if (pid < 0 || Wait(pid) != 0) {
            state.SkipWithError("the process failed");
            return;
        }
    }
}

void RenderInProcess(benchmark::State& state) {
    std::ostringstream out, err;
    RunRequest request;
    request.templateFileName = Utf8ToWide(Sample);
    for (auto _ : state) {
        out.str("");
        err.str("");
        if (RunCommand(request, out, err) != 0) {
            state.SkipWithError("the render failed");
            return;
        }
    }
}

#ifdef WORKBENCH_LINKED_IN
XServer* server = nullptr;

// From the start to the window shown and painted (its controls drawn); the
// window is then closed and the program's end awaited, untimed.
void WindowStart(benchmark::State& state, const char* program) {
    if (!server) server = new XServer;
    if (server->Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    XClient x(server->Display());
    char pattern[] = "/tmp/workbench-bench-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + home.string(),
                                          "XDG_RUNTIME_DIR=" + home.string(), "DISPLAY=" + server->Display()};
    fs::permissions(home, fs::perms::owner_all);
    using namespace std::chrono_literals;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid = Start({program}, env);
        std::optional<xcb_window_t> window;
        while (!(window = x.FindShown("Form2")) || x.Colours(*window) <= 16) {
            if (waitpid(pid, nullptr, WNOHANG) == pid || std::chrono::steady_clock::now() - t0 > 60s) {
                kill(-pid, SIGKILL);
                Wait(pid);
                state.SkipWithError("the window did not open");
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // Closed as a user closes it, so that the program ends its engine's
        // processes itself.
        x.Close(*window);
        Wait(pid);
        // Its window gone from the screen and its engine's processes ended,
        // so that the next start is not taken for this one.
        const auto closed = std::chrono::steady_clock::now();
        while ((x.FindShown("Form2") || kill(-pid, 0) == 0) && std::chrono::steady_clock::now() - closed < 10s)
            std::this_thread::sleep_for(10ms);
    }
    fs::remove_all(home);
}

// A program left running on the X server for the saves: its window, where
// it shows the page's colour, and the template it watches.
struct Watching {
    pid_t pid = -1;
    xcb_window_t window = 0;
    int x = 0, y = 0;
    fs::path home;
    fs::path page;
};
std::map<std::string, Watching> watching;

std::string ColouredPage(int n) {
    return "<!--saved-->\n<html><body style=\"background: rgb(" + std::to_string(n % 256) +
           ", 90, 160)\"><p>save " + std::to_string(n) + "</p></body></html>\n";
}

// From a save of the template (written in place, as an editor saves) to the
// screen showing the new page, read from the window's pixels: the watch's
// settling (200 ms) included, as the author waits for it. One save a
// repetition; the program stays running between them.
void SaveToScreen(benchmark::State& state, const char* name, std::vector<std::string> arguments, const char* title,
                  int x, int y) {
    using namespace std::chrono_literals;
    if (!server) server = new XServer;
    if (server->Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    XClient screen(server->Display());
    Watching& w = watching[name];
    if (w.pid < 0) {
        char pattern[] = "/tmp/workbench-bench-XXXXXX";
        w.home = mkdtemp(pattern);
        fs::permissions(w.home, fs::perms::owner_all);
        w.page = w.home / "t.htm";
        std::ofstream(w.page) << ColouredPage(0);
        arguments.push_back(w.page.string());
        arguments.insert(arguments.begin(), WORKBENCH_PROGRAM);
        w.pid = Start(arguments, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + w.home.string(),
                                  "XDG_RUNTIME_DIR=" + w.home.string(), "DISPLAY=" + server->Display()});
        w.x = x;
        w.y = y;
        const auto t0 = std::chrono::steady_clock::now();
        std::optional<xcb_window_t> window;
        while (!(window = screen.FindShown(title)) || screen.Pixel(*window, x, y) != 0x005AA0u) {
            if (std::chrono::steady_clock::now() - t0 > 60s) {
                state.SkipWithError("the window did not show the page");
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        w.window = *window;
    }
    static int saves = 0;
    for (auto _ : state) {
        const int n = ++saves;
        const uint32_t colour = static_cast<uint32_t>((n % 256) << 16 | 90 << 8 | 160);
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream(w.page, std::ios::trunc) << ColouredPage(n);
        while (screen.Pixel(w.window, w.x, w.y) != colour) {
            if (std::chrono::steady_clock::now() - t0 > 30s) {
                state.SkipWithError("the save did not show");
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        // The watch's settling over, so that the next save is one of its own.
        std::this_thread::sleep_for(300ms);
    }
}

void StopWatching() {
    XClient screen(server->Display());
    for (auto& [name, w] : watching) {
        if (w.pid < 0) continue;
        screen.Close(w.window);
        Wait(w.pid);
        fs::remove_all(w.home);
    }
}
#endif

}  // namespace

BENCHMARK_CAPTURE(Process, SpawnTrue, std::vector<std::string>{"/bin/true"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, RunRenderSample, std::vector<std::string>{WORKBENCH_PROGRAM, "--run", "render", Sample})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, RunFileName, std::vector<std::string>{WORKBENCH_PROGRAM, "--run", "filename"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RenderInProcess)->Unit(benchmark::kMillisecond);
#ifdef WORKBENCH_LINKED_IN
BENCHMARK_CAPTURE(WindowStart, Module, WORKBENCH_PROGRAM)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowStart, LinkedIn, WORKBENCH_LINKED_IN)
    ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// The preview's page at 1000, 700; the main window's view at 480, 288.
BENCHMARK_CAPTURE(SaveToScreen, Preview, "preview", {"--preview"}, "t.htm \xE2\x80\x94 workbench", 1000, 700)
    ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToScreen, Watch, "watch", {"--watch"}, "Form2", 480 + 130, 288 + 90)
    ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios("--run render of the sample, same run (ms):", "ms", 1e3,
                {{"beside starting /bin/true", reporter.Seconds("Process/RunRenderSample"),
                  reporter.Seconds("Process/SpawnTrue")},
                 {"beside the same render in-process", reporter.Seconds("Process/RunRenderSample"),
                  reporter.Seconds("RenderInProcess")}});
    PrintRatios("window start until painted, same run (ms):", "ms", 1e3,
                {{"window module beside linked in", reporter.Seconds("WindowStart/Module"),
                  reporter.Seconds("WindowStart/LinkedIn")}});
    PrintRatios("a save until its page is on the screen, median of 15 saves, same run (ms):", "ms", 1e3,
                {{"preview beside the main window under --watch", reporter.Seconds("SaveToScreen/Preview"),
                  reporter.Seconds("SaveToScreen/Watch")}});
    benchmark::Shutdown();
#ifdef WORKBENCH_LINKED_IN
    if (server) StopWatching();
    delete server;
#endif
    return 0;
}
