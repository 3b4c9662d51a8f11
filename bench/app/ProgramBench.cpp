// The program as a process. `workbench --run render` of the sample and
// `--run filename`, against starting any process at all (/bin/true) and
// against the same render in this process; and, on an X server of its own,
// the window's start until it is shown and painted, with the window in its
// module (the program as built) and linked into the executable; the saves'
// time to the screen (SaveToScreen.cpp); and the time from a press of Button1
// until its page shows in the view, and until the page has loaded, beside a
// plain QWebEngineView program showing the same page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "GeneratedTemplate.h"
#include "Programs.h"
#include "Ratios.h"
#include "app/RunCommand.h"
#include "rtl/CodePage.h"
#include "tests/support/Spawn.h"
#include "tests/support/XDisplay.h"

namespace {

using namespace bench;

const std::string Sample = std::string(WORKBENCH_SOURCE_DIR) + "/examples/\xE6\xA8\xA1\xE6\x9D\xBF" "3.htm";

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

// --run render of the template at path, in this process.
void RenderFile(benchmark::State& state, const std::string& path) {
    std::ostringstream out, err;
    RunRequest request;
    request.templateFileName = Utf8ToWide(path);
    for (auto _ : state) {
        out.str("");
        err.str("");
        if (RunCommand(request, out, err) != 0) {
            state.SkipWithError("the render failed");
            return;
        }
    }
}

void RenderInProcess(benchmark::State& state) { RenderFile(state, Sample); }

#ifdef WORKBENCH_LINKED_IN
XServer* server = nullptr;
}  // namespace

XServer& bench::Server() {
    if (!server) server = new XServer;
    return *server;
}
bool bench::HasServer() { return server != nullptr; }

namespace {

// From the start to the window shown and painted (its controls drawn); the
// window is then closed and the program's end awaited, untimed.
void WindowStart(benchmark::State& state, const char* program) {
    if (Server().Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    EndSavePrograms();
    XClient x(Server().Display());
    char pattern[] = "/tmp/workbench-bench-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + home.string(),
                                          "XDG_RUNTIME_DIR=" + home.string(), "DISPLAY=" + Server().Display()};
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
        WaitForEnd(pid);
        // Its window gone from the screen and its engine's processes ended,
        // so that the next start is not taken for this one.
        const auto closed = std::chrono::steady_clock::now();
        while ((x.FindShown("Form2") || kill(-pid, 0) == 0) && std::chrono::steady_clock::now() - closed < 10s)
            std::this_thread::sleep_for(10ms);
    }
    fs::remove_all(home);
}


// The first paint of Button1's page: a generated template of about
// megabytes MB whose page is coloured from its first bytes and shows a mark
// of another colour once it has loaded (its load event), in the view's
// bottom right corner.
constexpr uint32_t PageColour = 0x1E78C8u;     // rgb(30, 120, 200)
constexpr uint32_t LoadingColour = 0xC80000u;  // rgb(200, 0, 0)
constexpr uint32_t LoadedColour = 0x00C800u;   // rgb(0, 200, 0)

std::string PaintTemplate(int megabytes) {
    std::string text =
        "<!-- first paint -->\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head><title>paint</title>\n"
        "<script>window.addEventListener('load', function () {"
        " document.getElementById('mark').style.background = 'rgb(0, 200, 0)'; });</script>\n"
        "</head>\n<body style=\"background: rgb(30, 120, 200)\">\n"
        "<div id=\"mark\" style=\"position: fixed; right: 0; bottom: 0; width: 60px; height: 40px;"
        " background: rgb(200, 0, 0)\"></div>\n";
    return GeneratedTemplate(megabytes, std::move(text));
}

// Where the benchmark looks, in the window: the view stands at 480, 288 and
// is 265 by 185; Button1 at 488, 36, 75 by 25. The page's colour is read in
// the body's top margin, the mark's where it stands with or without a
// scroll bar beside it.
constexpr int ViewX = 480, ViewY = 288, ViewWidth = 265, ViewHeight = 185;
constexpr int ButtonX = 488, ButtonY = 36, ButtonWidth = 75, ButtonHeight = 25;
constexpr int PageX = ViewX + 200, PageY = ViewY + 4;
constexpr int MarkX = ViewX + ViewWidth - 40, MarkY = ViewY + ViewHeight - 20;

// What the runs of one size share: a home folder with the template and the
// page that --run render makes of it, which the plain view serves, and the
// two programs' command lines, the plain view's with the main window's place
// and size.
struct PaintSetup {
    fs::path home;
    std::vector<std::string> env, workbench, plain;
};
std::map<int, PaintSetup> paintSetups;

const PaintSetup* PaintSetupFor(XClient& x, int megabytes) {
    if (auto it = paintSetups.find(megabytes); it != paintSetups.end()) return &it->second;
    PaintSetup setup;
    char pattern[] = "/tmp/workbench-bench-XXXXXX";
    setup.home = mkdtemp(pattern);
    fs::permissions(setup.home, fs::perms::owner_all);
    setup.env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + setup.home.string(),
                 "XDG_RUNTIME_DIR=" + setup.home.string(), "DISPLAY=" + Server().Display()};
    const fs::path templ = setup.home / "t.htm", page = setup.home / "page.htm";
    std::ofstream(templ, std::ios::binary) << PaintTemplate(megabytes);
    const pid_t render = Start({WORKBENCH_PROGRAM, "--run", "render", "-o", page.string(), templ.string()}, Environment);
    const bool rendered = render >= 0 && WaitForEnd(render) == 0;
    setup.workbench = {WORKBENCH_PROGRAM, templ.string()};
    setup.plain = {WORKBENCH_PLAIN_VIEW, page.string()};
    // The main window's place and size.
    using namespace std::chrono_literals;
    const pid_t pid = Start(setup.workbench, setup.env);
    std::optional<xcb_window_t> window;
    const auto t0 = std::chrono::steady_clock::now();
    while ((!(window = x.FindShown("Form2")) || x.Colours(*window) <= 16) && std::chrono::steady_clock::now() - t0 < 60s)
        std::this_thread::sleep_for(10ms);
    const auto place = window ? x.Place(*window) : std::nullopt;
    const auto size = window ? x.Size(*window) : std::nullopt;
    std::this_thread::sleep_for(1s);
    if (window) x.Close(*window);
    else kill(-pid, SIGKILL);
    WaitForEnd(pid);
    if (!rendered || !place || !size) {
        fs::remove_all(setup.home);
        return nullptr;
    }
    for (const int v : {place->first, place->second, size->first, size->second, ViewX, ViewY, ViewWidth, ViewHeight,
                        ButtonX, ButtonY, ButtonWidth, ButtonHeight})
        setup.plain.push_back(std::to_string(v));
    return &paintSetups.emplace(megabytes, std::move(setup)).first->second;
}

struct PaintTimes {
    double paint = 0, load = 0;
};

// One fresh process of a program showing the page: started, its window
// shown and painted and given two seconds for the engine to settle, then
// Button1 pressed; from the press until the view's pixels show the page,
// read every 3 ms, and, untilLoaded, until they show its mark for the load.
// The window is then closed and the program's end awaited.
std::optional<PaintTimes> PaintOnce(XClient& x, const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env, const std::string& title, bool untilLoaded,
                                    std::string& error) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const pid_t pid = Start(argv, env);
    auto fail = [&](const char* what) -> std::optional<PaintTimes> {
        error = what;
        kill(-pid, SIGKILL);
        Wait(pid);
        return std::nullopt;
    };
    const auto started = Clock::now();
    std::optional<xcb_window_t> window;
    while (!(window = x.FindShown(title)) || x.Colours(*window) <= 16 ||
           x.Pixel(*window, PageX, PageY) != 0xFFFFFFu) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return fail("the program ended before its window showed");
        if (Clock::now() - started > 60s) return fail("the window did not open");
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(2s);
    const auto place = x.Place(*window);
    if (!place) return fail("the window has no place");
    x.MovePointer(place->first + ButtonX + ButtonWidth / 2, place->second + ButtonY + ButtonHeight / 2);
    x.Focus();  // the pointer is there before the press
    const auto pressed = Clock::now();
    x.ClickButton(1);
    PaintTimes times;
    while (x.Pixel(*window, PageX, PageY) != PageColour) {
        if (Clock::now() - pressed > 300s) return fail("the page did not show");
        std::this_thread::sleep_for(3ms);
    }
    times.paint = std::chrono::duration<double>(Clock::now() - pressed).count();
    while (untilLoaded && x.Pixel(*window, MarkX, MarkY) != LoadedColour) {
        if (Clock::now() - pressed > 3600s) return fail("the page did not finish loading");
        std::this_thread::sleep_for(3ms);
    }
    times.load = std::chrono::duration<double>(Clock::now() - pressed).count();
    x.Close(*window);
    WaitForEnd(pid);
    const auto closed = Clock::now();
    while ((x.FindShown(title) || kill(-pid, 0) == 0) && Clock::now() - closed < 10s)
        std::this_thread::sleep_for(10ms);
    return times;
}

// Button1 of the main window given the template on the command line, and the
// plain view of the same page with the window's geometry, in turns (which
// goes first alternates), each in a fresh process. The time is the
// workbench's first paint, or its load; counters hold both programs'.
void ShowPage(benchmark::State& state, bool untilLoaded) {
    if (Server().Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    EndSavePrograms();
    XClient x(Server().Display());
    const PaintSetup* setup = PaintSetupFor(x, static_cast<int>(state.range(0)));
    if (!setup) {
        state.SkipWithError("the template did not render or the window did not open");
        return;
    }
    static int turn = 0;
    std::string error;
    PaintTimes ours, theirs;
    for (auto _ : state) {
        std::optional<PaintTimes> a, b;
        if (turn++ % 2 == 0) {
            a = PaintOnce(x, setup->workbench, setup->env, "Form2", untilLoaded, error);
            if (a) b = PaintOnce(x, setup->plain, setup->env, "plain view", untilLoaded, error);
        } else {
            b = PaintOnce(x, setup->plain, setup->env, "plain view", untilLoaded, error);
            if (b) a = PaintOnce(x, setup->workbench, setup->env, "Form2", untilLoaded, error);
        }
        if (!a || !b) {
            state.SkipWithError(error.c_str());
            break;
        }
        ours = *a;
        theirs = *b;
        state.SetIterationTime(untilLoaded ? ours.load : ours.paint);
    }
    if (untilLoaded) {
        state.counters["load"] = ours.load;
        state.counters["plain_load"] = theirs.load;
    } else {
        state.counters["paint"] = ours.paint;
        state.counters["plain_paint"] = theirs.paint;
    }
}

// The render alone of the template that FirstPaint's Button1 renders, in
// this process as the window renders it: read, framed and made the page.
void RenderPaintTemplate(benchmark::State& state) {
    char pattern[] = "/tmp/workbench-bench-XXXXXX";
    const fs::path home = mkdtemp(pattern);
    const fs::path templ = home / "t.htm";
    std::ofstream(templ, std::ios::binary) << PaintTemplate(static_cast<int>(state.range(0)));
    RenderFile(state, templ.string());
    fs::remove_all(home);
}

void FirstPaint(benchmark::State& state) { ShowPage(state, false); }
void LoadFinished(benchmark::State& state) { ShowPage(state, true); }

void StopWatching() {
    EndSavePrograms();
    for (auto& [size, setup] : paintSetups) fs::remove_all(setup.home);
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
// One pair of fresh processes a repetition; fewer for the loads, which take
// the plain view minutes at 8 MB and more.
BENCHMARK(RenderPaintTemplate)->Arg(1)->Arg(8)->Arg(32)
    ->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaint)->Arg(1)->Arg(8)->Arg(32)
    ->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFinished)->Arg(1)->Arg(8)->Arg(32)
    ->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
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
#ifdef WORKBENCH_LINKED_IN
    PrintSaveRatios(reporter);
#endif
    std::vector<Ratio> paints, loads;
    for (const char* size : {"1", "8", "32"}) {
        const std::string label = std::string(size) + " MB template, beside a plain view";
        paints.push_back({label, reporter.Counter(std::string("FirstPaint/") + size, "paint"),
                          reporter.Counter(std::string("FirstPaint/") + size, "plain_paint")});
        loads.push_back({label, reporter.Counter(std::string("LoadFinished/") + size, "load"),
                         reporter.Counter(std::string("LoadFinished/") + size, "plain_load")});
    }
    PrintRatios("Button1 until its page shows, median of 5 pairs of fresh processes, same run (ms):", "ms", 1e3,
                paints);
    std::vector<Ratio> floors;
    for (const char* size : {"1", "8", "32"}) {
        const auto render = reporter.Seconds(std::string("RenderPaintTemplate/") + size);
        const auto plain = reporter.Counter(std::string("FirstPaint/") + size, "plain_paint");
        floors.push_back({std::string(size) + " MB template, beside the render alone + the plain view's first paint",
                          reporter.Counter(std::string("FirstPaint/") + size, "paint"),
                          render && plain ? std::optional<double>(*render + *plain) : std::nullopt});
    }
    PrintRatios("Button1 until its page shows, beside what it cannot do without, same run (ms):", "ms", 1e3, floors);
    PrintRatios("Button1 until its page has loaded, median of 3 pairs of fresh processes, same run (ms):", "ms", 1e3,
                loads);
    benchmark::Shutdown();
#ifdef WORKBENCH_LINKED_IN
    if (server) StopWatching();
    delete server;
#endif
    return 0;
}
