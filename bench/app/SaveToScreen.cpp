// The time from a save to its page on the screen, read from the window's
// pixels: the preview and the main window under --watch; the preview's save
// of a template and of its style sheet alone at 10 KB, 100 KB and 1 MB,
// beside live-server driving Chromium on the same saves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "Programs.h"

namespace bench {
namespace {

// A program left running on the X server for the saves: its window, where
// it shows the page's colour, and the template it watches.
struct Watching {
    pid_t pid = -1;
    xcb_window_t window = 0;
    int x = 0, y = 0;
    fs::path home;
    fs::path page;
    bool failed = false;  // its setup failed: its later repetitions are skipped
};
std::map<std::string, Watching> watching;

void EndOtherPrograms(const std::string& name);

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

// The window titled title once it shows the first save's colour at x, y;
// none after a minute.
std::optional<xcb_window_t> ShowingFirstColour(XClient& screen, const std::string& title, int x, int y) {
    using namespace std::chrono_literals;
    const auto t0 = std::chrono::steady_clock::now();
    std::optional<xcb_window_t> window;
    while (!(window = screen.FindShown(title)) || screen.Pixel(*window, x, y) != 0x005AA0u) {
        if (std::chrono::steady_clock::now() - t0 > 60s) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return window;
}

// The saves of one benchmark, one an iteration: save n writes text(n) in
// place into file and is timed until window shows its colour at x, y, read
// every millisecond; then the next waits until the hold of an error (600
// ms) is over, so that each is one of its own.
void TimeSaves(benchmark::State& state, XClient& screen, xcb_window_t window, int x, int y, const fs::path& file,
               const std::function<std::string(int)>& text) {
    using namespace std::chrono_literals;
    static int saves = 0;
    for (auto _ : state) {
        const int n = ++saves;
        const uint32_t colour = static_cast<uint32_t>((n % 256) << 16 | 90 << 8 | 160);
        const std::string saved = text(n);
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream(file, std::ios::trunc) << saved;
        while (screen.Pixel(window, x, y) != colour) {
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

// From a save (written in place, as an editor saves) to the screen showing
// its colour, read from the window's pixels every millisecond: of the
// template, or with sheet of the style sheet alone, the template and the
// sheet both of about bytes. One save a repetition; the program stays
// running between them, and each save waits until the one before has shown
// and the hold of an error (600 ms) is over, so that it is one of its own.
void SaveToScreen(benchmark::State& state, const char* name, std::vector<std::string> arguments, const char* title,
                  int x, int y, std::size_t bytes = 0, bool sheet = false) {
    using namespace std::chrono_literals;
    if (Server().Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    XClient screen(Server().Display());
    EndOtherPrograms(name);
    Watching& w = watching[name];
    if (w.failed) {
        state.SkipWithError("the window did not show the page");
        return;
    }
    if (w.pid < 0) {
        w.failed = true;
        char pattern[] = "/tmp/workbench-bench-XXXXXX";
        w.home = mkdtemp(pattern);
        fs::permissions(w.home, fs::perms::owner_all);
        w.page = w.home / "t.htm";
        std::ofstream(w.page) << ColouredPage(0, bytes, sheet);
        if (sheet) std::ofstream(w.home / "s.css") << ColouredSheet(0, bytes);
        arguments.push_back(w.page.string());
        arguments.insert(arguments.begin(), WORKBENCH_PROGRAM);
        w.pid = Start(arguments, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + w.home.string(),
                                  "XDG_RUNTIME_DIR=" + w.home.string(), "DISPLAY=" + Server().Display()});
        w.x = x;
        w.y = y;
        const std::optional<xcb_window_t> window = ShowingFirstColour(screen, title, x, y);
        if (!window) {
            state.SkipWithError("the window did not show the page");
            return;
        }
        w.window = *window;
        w.failed = false;
        std::this_thread::sleep_for(1s);
    }
    TimeSaves(state, screen, w.window, w.x, w.y, sheet ? w.home / "s.css" : w.page,
              [&](int n) { return sheet ? ColouredSheet(n, bytes) : ColouredPage(n, bytes); });
}

// The peer: live-server serving the page in a folder of its own, driving
// Chromium in an app window of the same size on the same X server; the same
// saves, read from that window's pixels. Skipped where either is missing.
struct Peer {
    pid_t server = -1, browser = -1;
    xcb_window_t window = 0;
    fs::path home;
    bool failed = false;  // its setup failed: its later repetitions are skipped
};
std::map<std::string, Peer> peers;

// The full name of a program in /usr/local/bin, /usr/bin or /bin, or "".
std::string Installed(const char* program) {
    for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"})
        if (access((std::string(folder) + program).c_str(), X_OK) == 0) return std::string(folder) + program;
    return "";
}

// The page as an HTML page, titled for the peer's window.
std::string TitledPeerPage(std::string page) {
    return page.replace(page.find("<html>"), 6, "<html><head><title>peer</title></head>");
}

void PeerSaveToScreen(benchmark::State& state, const char* name, std::size_t bytes, bool sheet) {
    using namespace std::chrono_literals;
    const std::string liveServer = Installed("live-server"), chromium = Installed("chromium");
    if (liveServer.empty() || chromium.empty()) {
        state.SkipWithError("live-server or chromium is not installed (scripts/bench installs them)");
        return;
    }
    if (Server().Display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    XClient screen(Server().Display());
    EndOtherPrograms(name);
    Peer& peer = peers[name];
    static int port = 48100;
    if (peer.failed) {
        state.SkipWithError("the peer did not start");
        return;
    }
    if (peer.server < 0) {
        peer.failed = true;
        char pattern[] = "/tmp/workbench-bench-XXXXXX";
        peer.home = mkdtemp(pattern);
        fs::permissions(peer.home, fs::perms::owner_all);
        const fs::path site = peer.home / "site";
        fs::create_directories(site);
        // The page as an HTML page, titled for its window.
        std::ofstream(site / "t.html") << TitledPeerPage(ColouredPage(0, bytes, sheet));
        if (sheet) std::ofstream(site / "s.css") << ColouredSheet(0, bytes);
        const std::string at = std::to_string(++port);
        const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                              "HOME=" + peer.home.string(),
                                              "XDG_RUNTIME_DIR=" + peer.home.string(),
                                              "DISPLAY=" + Server().Display()};
        peer.server = Start({liveServer, "--no-browser", "--quiet", "--host=127.0.0.1", "--port=" + at,
                             site.string()}, env);
        std::this_thread::sleep_for(1s);
        peer.browser = Start({chromium, "--no-sandbox", "--no-first-run", "--disable-gpu",
                              "--user-data-dir=" + (peer.home / "profile").string(), "--window-position=128,128",
                              "--window-size=1024,768", "--app=http://127.0.0.1:" + at + "/t.html"}, env);
        if (peer.server < 0 || peer.browser < 0) {
            state.SkipWithError("live-server or chromium did not start");
            return;
        }
        const std::optional<xcb_window_t> window = ShowingFirstColour(screen, "peer", 1000, 700);
        if (!window) {
            state.SkipWithError("the peer's window did not show the page");
            return;
        }
        peer.window = *window;
        peer.failed = false;
        std::this_thread::sleep_for(1s);
    }
    TimeSaves(state, screen, peer.window, 1000, 700, peer.home / "site" / (sheet ? "s.css" : "t.html"), [&](int n) {
        if (sheet) return ColouredSheet(n, bytes);
        return TitledPeerPage(ColouredPage(n, bytes));
    });
}

void EndPeer(const Peer& peer) {
    for (const pid_t pid : {peer.browser, peer.server}) {
        if (pid < 0) continue;
        kill(-pid, SIGTERM);
        WaitForEnd(pid);
    }
    fs::remove_all(peer.home);
}

void EndWatching(XClient& screen, const Watching& w) {
    if (w.pid >= 0) {
        if (w.window) screen.Close(w.window);
        else kill(-w.pid, SIGTERM);
        WaitForEnd(w.pid);
    }
    fs::remove_all(w.home);
}

// Ends every program that another save benchmark left running, so that no
// window of theirs lies over the window this one reads its pixels from.
void EndOtherPrograms(const std::string& name) {
    XClient screen(Server().Display());
    std::erase_if(watching, [&](const auto& entry) {
        if (entry.first == name) return false;
        EndWatching(screen, entry.second);
        return true;
    });
    std::erase_if(peers, [&](const auto& entry) {
        if (entry.first == name) return false;
        EndPeer(entry.second);
        return true;
    });
}

}  // namespace

void EndSavePrograms() {
    if (!HasServer()) return;
    EndOtherPrograms("");
}

void PrintSaveRatios(const RatioReporter& reporter) {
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
    std::vector<Ratio> peerSaves;
    for (const char* kind : {"Template", "Sheet"})
        for (const char* size : {"10KB", "100KB", "1MB"})
            peerSaves.push_back({std::string(kind) + " " + size + ", the preview beside live-server and Chromium",
                                 reporter.Seconds(std::string("SaveToScreen/") + kind + size),
                                 reporter.Seconds(std::string("PeerSaveToScreen/") + kind + size)});
    PrintRatios("a save until its colour is on the screen, median of 15 saves, same run (ms):", "ms", 1e3, peerSaves);
}

}  // namespace bench

using namespace bench;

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
        ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);\
    BENCHMARK_CAPTURE(PeerSaveToScreen, kind##label, "peer " #kind #label, bytes, sheet)                           \
        ->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
WORKBENCH_SAVE_AT(Template, false, 10KB, 10u << 10)
WORKBENCH_SAVE_AT(Template, false, 100KB, 100u << 10)
WORKBENCH_SAVE_AT(Template, false, 1MB, (1u << 20) + 4096)
WORKBENCH_SAVE_AT(Sheet, true, 10KB, 10u << 10)
WORKBENCH_SAVE_AT(Sheet, true, 100KB, 100u << 10)
WORKBENCH_SAVE_AT(Sheet, true, 1MB, (1u << 20) + 4096)
