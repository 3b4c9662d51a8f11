// The program as a process. `workbench --run render` of the sample and
// `--run filename`, against starting any process at all (/bin/true) and
// against the same render in this process; and, on an X server of its own,
// the window's start until it is shown and painted, with the window in its
// module (the program as built) and linked into the executable; and the time
// from a save of the template to the new page on the screen, in the preview
// and in the main window under --watch; and the time from a press of Button1
// until its page shows in the view, and until the page has loaded, beside a
// plain QWebEngineView program showing the same page.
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

#include "GeneratedTemplate.h"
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

// Waits for a program asked to end (its window closed) at most 20 seconds;
// then it and its process group are killed, so that a run never hangs on a
// program that does not end.
int WaitForEnd(pid_t pid) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + 20s;
    int status = -1;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "program_bench: a program did not end within 20 s of its close; killed\n");
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(5ms);
    }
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
        WaitForEnd(pid);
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

// Filler of a page or a sheet to about bytes: rows of ordinary content, or
// rules that match nothing.
std::string PageFiller(std::size_t bytes) {
    std::string text;
    for (int row = 0; text.size() < bytes; ++row)
        text += "<p class=\"row\">Ordinary content of row " + std::to_string(row) + " with <b>bold</b> text.</p>\n";
    return text;
}
std::string SheetFiller(std::size_t bytes) {
    std::string text;
    for (int rule = 0; text.size() < bytes; ++rule)
        text += ".unused" + std::to_string(rule) + " { color: rgb(1, 2, 3); margin: 1px 2px; }\n";
    return text;
}

std::string Colour(int n) { return "rgb(" + std::to_string(n % 256) + ", 90, 160)"; }

// The template of about bytes, its colour the save's; with sheet, the colour
// comes from the style sheet s.css, which the page links to.
std::string ColouredPage(int n, std::size_t bytes = 0, bool sheet = false) {
    std::string head = sheet ? "<head><link rel=\"stylesheet\" href=\"s.css\"/></head>" : "";
    std::string body = sheet ? "<body>" : "<body style=\"background: " + Colour(n) + "\">";
    std::string page = "<!--saved-->\n<html>" + head + body + "<p>save " + std::to_string(n) + "</p>\n";
    page += PageFiller(bytes > page.size() ? bytes - page.size() : 0);
    return page + "</body></html>\n";
}
std::string ColouredSheet(int n, std::size_t bytes) {
    std::string sheet = "body { background: " + Colour(n) + "; }\n";
    return sheet + SheetFiller(bytes > sheet.size() ? bytes - sheet.size() : 0);
}

// From a save (written in place, as an editor saves) to the screen showing
// its colour, read from the window's pixels every millisecond: of the
// template, or with sheet of the style sheet alone, the template and the
// sheet both of about bytes. One save a repetition; the program stays
// running between them, and each save waits until the one before has shown
// and the hold of an error (600 ms) is over, so that it is one of its own.
void SaveToScreen(benchmark::State& state, const char* name, std::vector<std::string> arguments, const char* title,
                  int x, int y, std::size_t bytes = 0, bool sheet = false) {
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
        std::ofstream(w.page) << ColouredPage(0, bytes, sheet);
        if (sheet) std::ofstream(w.home / "s.css") << ColouredSheet(0, bytes);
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
        std::this_thread::sleep_for(1s);
    }
    static int saves = 0;
    for (auto _ : state) {
        const int n = ++saves;
        const uint32_t colour = static_cast<uint32_t>((n % 256) << 16 | 90 << 8 | 160);
        const std::string text = sheet ? ColouredSheet(n, bytes) : ColouredPage(n, bytes);
        const fs::path file = sheet ? w.home / "s.css" : w.page;
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream(file, std::ios::trunc) << text;
        while (screen.Pixel(w.window, w.x, w.y) != colour) {
            if (std::chrono::steady_clock::now() - t0 > 30s) {
                state.SkipWithError("the save did not show");
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(700ms);
    }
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
                 "XDG_RUNTIME_DIR=" + setup.home.string(), "DISPLAY=" + server->Display()};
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
    if (!server) server = new XServer;
    if (server->Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    XClient x(server->Display());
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

void FirstPaint(benchmark::State& state) { ShowPage(state, false); }
void LoadFinished(benchmark::State& state) { ShowPage(state, true); }

void StopWatching() {
    XClient screen(server->Display());
    for (auto& [name, w] : watching) {
        if (w.pid < 0) continue;
        screen.Close(w.window);
        WaitForEnd(w.pid);
        fs::remove_all(w.home);
    }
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
// The preview's page at 1000, 700; the main window's view at 480, 288.
BENCHMARK_CAPTURE(SaveToScreen, Preview, "preview", {"--preview"}, "t.htm \xE2\x80\x94 workbench", 1000, 700)
    ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveToScreen, Watch, "watch", {"--watch"}, "Form2", 480 + 130, 288 + 90)
    ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
// The preview's save of the template, and of its style sheet alone, at 10 KB,
// 100 KB and 1 MB (a page above 1 MiB's hold).
#define WORKBENCH_SAVE_AT(kind, sheet, label, bytes)                                                              \
    BENCHMARK_CAPTURE(SaveToScreen, kind##label, "preview " #kind #label, {"--preview"},                           \
                      "t.htm \xE2\x80\x94 workbench", 1000, 700, bytes, sheet)                                     \
        ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
WORKBENCH_SAVE_AT(Template, false, 10KB, 10u << 10)
WORKBENCH_SAVE_AT(Template, false, 100KB, 100u << 10)
WORKBENCH_SAVE_AT(Template, false, 1MB, (1u << 20) + 4096)
WORKBENCH_SAVE_AT(Sheet, true, 10KB, 10u << 10)
WORKBENCH_SAVE_AT(Sheet, true, 100KB, 100u << 10)
WORKBENCH_SAVE_AT(Sheet, true, 1MB, (1u << 20) + 4096)
// One pair of fresh processes a repetition; fewer for the loads, which take
// the plain view minutes at 8 MB and more.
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
    PrintRatios("a save until its page is on the screen, median of 15 saves, same run (ms):", "ms", 1e3,
                {{"preview beside the main window under --watch", reporter.Seconds("SaveToScreen/Preview"),
                  reporter.Seconds("SaveToScreen/Watch")}});
    std::vector<Ratio> saves;
    for (const char* size : {"10KB", "100KB", "1MB"})
        saves.push_back({std::string("a ") + size + " style sheet beside a " + size + " template",
                         reporter.Seconds(std::string("SaveToScreen/Sheet") + size),
                         reporter.Seconds(std::string("SaveToScreen/Template") + size)});
    PrintRatios("the preview, a save until its colour is on the screen, median of 15 saves, same run (ms):", "ms",
                1e3, saves);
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
    PrintRatios("Button1 until its page has loaded, median of 3 pairs of fresh processes, same run (ms):", "ms", 1e3,
                loads);
    benchmark::Shutdown();
#ifdef WORKBENCH_LINKED_IN
    if (server) StopWatching();
    delete server;
#endif
    return 0;
}
