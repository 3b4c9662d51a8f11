// The program as a process. `workbench --run render` of the sample and
// `--run filename`, against starting any process at all (/bin/true) and
// against the same render in this process; and, on an X server of its own,
// the window's start until it is shown and painted, with the window in its
// module (the program as built) and linked into the executable.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
    benchmark::Shutdown();
#ifdef WORKBENCH_LINKED_IN
    delete server;
#endif
    return 0;
}
