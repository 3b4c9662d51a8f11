// The render command on generated templates of 1, 8 and 64 MB, beside
// libxml2's own parse and save of the same file in the same run:
//   RenderPath                 RenderTemplate as Button1 runs it: open the file,
//                              log the leading comment, expand the play areas,
//                              make the page (AnsiXML with the HTML view's form,
//                              CR LF) and hand it to the view, close; in a UTF-8
//                              locale, with a change handler that does nothing
//   RenderAfterIdle            the same render once the memory kept from the
//                              render before has gone back to the system, as
//                              it does when renders stop coming: what a
//                              render right after another gains
//   Libxml2/ParseAndSave       xmlReadFile + xmlDocDumpMemory + xmlFreeDoc,
//                              default options: the baseline
//   Libxml2/RenderNatively     the same framing done on libxml2's tree directly,
//                              parsed as the document object parses
//   PeakMemory/<job>           the peak resident memory (VmHWM) of a child
//                              process that does the job once: Render, Parse
//                              (libxml2's xmlReadFile of the file, default
//                              options) or RenderNatively
//   Fresh/<job>                a child process a run that starts, does the
//                              job once and ends, as `--run render` and the
//                              window's first Button1 do: its time from fork
//                              to exit and its peak resident memory, at 8, 64
//                              and 256 MB: Render beside ParseAndSave
//   PlayAreas/<job>            the same on a generated template of one
//                              million play areas (36 MB): Render beside
//                              FrameNatively, the same framing on libxml2's
//                              tree (xmlNewChild, xmlNewProp, malloc), then
//                              xmlDocDumpMemory
// After the run it prints the time ratios and the memory ratios.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "GeneratedTemplate.h"
#include "Ratios.h"
#include "rtl/CodePage.h"
#include "template/RenderTemplate.h"
#include "xmldom/TreeMemory.h"

namespace {

const int kSizesMb[] = {1, 8, 64};
const int kFreshSizesMb[] = {8, 64, 256};
// The template of play areas only, by its size argument.
constexpr int kPlayAreasMb = 36;
constexpr int kPlayAreas = 1000000;

// An XHTML page of about megabytes MB: rows of ordinary content with a play
// area in each.
std::string MakeTemplate(int megabytes) {
    return GeneratedTemplate(megabytes,
                             "<!-- generated template -->\n"
                             "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head><title>bench</title></head>\n<body>\n");
}

// Nothing but play areas, one a line: <div id="TSPLAYAREAa0">x</div> ...
std::string MakePlayAreasTemplate() {
    std::string text = "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<body>\n";
    for (int area = 0; area < kPlayAreas; ++area)
        text += "<div id=\"TSPLAYAREAa" + std::to_string(area) + "\">x</div>\n";
    text += "</body>\n</html>\n";
    return text;
}

std::string TemplatePath(int megabytes) {
    return "/tmp/workbench-render-bench-" + std::to_string(megabytes) + "mb.htm";
}

const std::string& TemplateFile(int megabytes) {
    static std::map<int, std::string> files;
    auto it = files.find(megabytes);
    if (it == files.end()) {
        const std::string path = TemplatePath(megabytes);
        std::ofstream(path, std::ios::binary)
            << (megabytes == kPlayAreasMb ? MakePlayAreasTemplate() : MakeTemplate(megabytes));
        it = files.emplace(megabytes, path).first;
    }
    return it->second;
}

void SetBytes(benchmark::State& state, const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.tellg()));
}

// Button1's command on the program's document object.
std::size_t Render(const std::string& path) {
    TXMLDocument xml;
    xml.SetDOMVendorDesc(u"MSXML");
    xml.SetFileName(Utf8ToWide(path));
    xml.SetBeforeNodeChange([](const IXMLNodePtr&, TNodeChange) {});  // as XMLBeforeNodeChange
    TStringList log;
    std::size_t size = 0;
    RenderTemplate(xml, log, [&](const AnsiString& page) {
        size = page.size();
        benchmark::DoNotOptimize(page.data());
    });
    return size;
}

void RenderPath(benchmark::State& state) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) size = Render(path);
    state.counters["page_MB"] = static_cast<double>(size) / (1 << 20);
    SetBytes(state, path);
}

void RenderAfterIdle(benchmark::State& state) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        xmldom::TreeMemory::GiveBackPool();
        state.ResumeTiming();
        size = Render(path);
    }
    state.counters["page_MB"] = static_cast<double>(size) / (1 << 20);
    SetBytes(state, path);
}

// The same work done on libxml2's tree directly, without the document
// object: parse, frame every play area, save, free. The floor for the layer.
void FrameNatively(xmlNodePtr block, const xmlChar* name) {
    xmlNsPtr ns = block->ns;
    xmlNodePtr outer = xmlNewChild(block, ns, BAD_CAST "div", nullptr);
    xmlNewProp(outer, BAD_CAST "align", BAD_CAST "center");
    xmlNodePtr table = xmlNewChild(outer, ns, BAD_CAST "table", nullptr);
    for (const char* attribute : {"width", "height"}) xmlNewProp(table, BAD_CAST attribute, BAD_CAST "100%");
    xmlNewProp(table, BAD_CAST "border", BAD_CAST "1");
    for (const char* attribute : {"cellpadding", "cellspacing"}) xmlNewProp(table, BAD_CAST attribute, BAD_CAST "0");
    xmlNodePtr cell = xmlNewChild(xmlNewChild(table, ns, BAD_CAST "tr", nullptr), ns, BAD_CAST "td", nullptr);
    xmlNodePtr inner = xmlNewChild(cell, ns, BAD_CAST "div", nullptr);
    xmlNewProp(inner, BAD_CAST "align", BAD_CAST "center");
    xmlNodeAddContent(inner, name);
}

void ExpandNatively(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if ((!child->ns || !child->ns->prefix) && xmlStrEqual(child->name, BAD_CAST "div")) {
            xmlChar* id = xmlGetProp(child, BAD_CAST "id");
            const bool block = id && xmlStrncmp(id, BAD_CAST "TSPLAYAREA", 10) == 0;
            if (block) FrameNatively(child, id + 10);
            xmlFree(id);
            if (block) continue;
        }
        ExpandNatively(child);
    }
}

// libxml2 alone: parse the file (with default options, or with those of the
// document object and framed when native), save it to memory, free it.
std::size_t Libxml2Job(const std::string& path, bool native, bool save = true) {
    const int options = native ? XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT : 0;
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, options);
    if (native) ExpandNatively(reinterpret_cast<xmlNodePtr>(doc));
    int length = 0;
    if (save) {
        xmlChar* out = nullptr;
        xmlDocDumpMemory(doc, &out, &length);
        xmlFree(out);
    }
    xmlFreeDoc(doc);
    return static_cast<std::size_t>(length);
}

void Libxml2(benchmark::State& state, bool native) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) size = Libxml2Job(path, native);
    state.counters["page_MB"] = static_cast<double>(size) / (1 << 20);
    SetBytes(state, path);
}

// ---------------------------------------------------------------------------
// Peak memory, each job in a process of its own

const char* const kJobFlag = "--peak-job=";

// The process's peak resident memory in kB, as the kernel counts it.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value) return value;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// In the child: does the job once and prints its peak.
int RunJob(const std::string& job, const std::string& path) {
    xmlInitParser();
    if (job == "Render") Render(path);
    else if (job == "Parse") Libxml2Job(path, false, false);
    else if (job == "ParseAndSave") Libxml2Job(path, false);
    else if (job == "RenderNatively") Libxml2Job(path, true);
    else return 2;
    std::printf("%ld\n", PeakKb());
    return 0;
}

// In the parent: the peak of a child that does the job, in MB.
double ChildPeakMb(const std::string& job, const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string flag = kJobFlag + job;
        execl("/proc/self/exe", "render_bench", flag.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
    return std::stod(text) / 1024;
}

void PeakMemory(benchmark::State& state, const char* job) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    double peak = -1;
    for (auto _ : state) peak = ChildPeakMb(job, path);
    if (peak < 0) state.SkipWithError("the child process failed");
    state.counters["peak_MB"] = peak;
}

// A fresh process a run: the time from fork to exit of a child that does the
// job once, and its peak (the last run's; with repetitions, the median).
void Fresh(benchmark::State& state, const char* job) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    double peak = -1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        peak = ChildPeakMb(job, path);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (peak < 0) break;
    }
    if (peak < 0) state.SkipWithError("the child process failed");
    state.counters["peak_MB"] = peak;
    SetBytes(state, path);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int mb : kSizesMb) b->Arg(mb);
    b->Unit(benchmark::kMillisecond);
}

void Once(benchmark::internal::Benchmark* b) { Sizes(b->Iterations(1)); }

void FreshSizes(benchmark::internal::Benchmark* b) {
    for (int mb : kFreshSizesMb) b->Arg(mb);
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

void PlayAreasTemplate(benchmark::internal::Benchmark* b) {
    b->Arg(kPlayAreasMb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

}  // namespace

BENCHMARK(RenderPath)->Apply(Sizes);
BENCHMARK(RenderAfterIdle)->Apply(Sizes);
BENCHMARK_CAPTURE(Libxml2, ParseAndSave, false)->Apply(Sizes);
BENCHMARK_CAPTURE(Libxml2, RenderNatively, true)->Apply(Sizes);
BENCHMARK_CAPTURE(PeakMemory, Render, "Render")->Apply(Once);
BENCHMARK_CAPTURE(PeakMemory, Parse, "Parse")->Apply(Once);
BENCHMARK_CAPTURE(PeakMemory, RenderNatively, "RenderNatively")->Apply(Once);
BENCHMARK_CAPTURE(Fresh, Render, "Render")->Apply(FreshSizes);
BENCHMARK_CAPTURE(Fresh, ParseAndSave, "ParseAndSave")->Apply(FreshSizes);
BENCHMARK_CAPTURE(Fresh, Render, "Render")->Name("PlayAreas/Render")->Apply(PlayAreasTemplate);
BENCHMARK_CAPTURE(Fresh, FrameNatively, "RenderNatively")->Name("PlayAreas/FrameNatively")->Apply(PlayAreasTemplate);

int main(int argc, char** argv) {
    // The program runs in the user's locale; a UTF-8 one here.
    std::setlocale(LC_ALL, "C.UTF-8");
    if (argc == 3 && std::strncmp(argv[1], kJobFlag, std::strlen(kJobFlag)) == 0)
        return RunJob(argv[1] + std::strlen(kJobFlag), argv[2]);
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::vector<Ratio> times, peaks;
    for (int mb : kSizesMb) {
        const std::string size = "/" + std::to_string(mb);
        const auto base = reporter.Seconds("Libxml2/ParseAndSave" + size);
        times.push_back({std::to_string(mb) + " MB render path / libxml2 parse+save", reporter.Seconds("RenderPath" + size), base});
        times.push_back({std::to_string(mb) + " MB render right after another / after the memory went back",
                         reporter.Seconds("RenderPath" + size), reporter.Seconds("RenderAfterIdle" + size)});
        times.push_back({std::to_string(mb) + " MB libxml2 framing natively / parse+save",
                         reporter.Seconds("Libxml2/RenderNatively" + size), base});
        const auto parse = reporter.Counter("PeakMemory/Parse" + size, "peak_MB");
        peaks.push_back({std::to_string(mb) + " MB render / libxml2 parse", reporter.Counter("PeakMemory/Render" + size, "peak_MB"), parse});
        peaks.push_back({std::to_string(mb) + " MB libxml2 framing natively / parse",
                         reporter.Counter("PeakMemory/RenderNatively" + size, "peak_MB"), parse});
    }
    std::vector<Ratio> freshTimes, freshPeaks;
    for (int mb : kFreshSizesMb) {
        const std::string size = "/" + std::to_string(mb);
        const std::string label = std::to_string(mb) + " MB render / libxml2 parse+save";
        freshTimes.push_back({label, reporter.Seconds("Fresh/Render" + size), reporter.Seconds("Fresh/ParseAndSave" + size)});
        freshPeaks.push_back({label, reporter.Counter("Fresh/Render" + size, "peak_MB"),
                              reporter.Counter("Fresh/ParseAndSave" + size, "peak_MB")});
    }
    const std::string areas = "/" + std::to_string(kPlayAreasMb);
    const std::string areasLabel = "1,000,000 play areas: render / libxml2 framing natively";
    freshTimes.push_back({areasLabel, reporter.Seconds("PlayAreas/Render" + areas), reporter.Seconds("PlayAreas/FrameNatively" + areas)});
    freshPeaks.push_back({areasLabel, reporter.Counter("PlayAreas/Render" + areas, "peak_MB"),
                          reporter.Counter("PlayAreas/FrameNatively" + areas, "peak_MB")});
    PrintRatios("Time, same files, same run:", "ms", 1e3, times);
    PrintRatios("Peak resident memory of one run in a process of its own:", "MB", 1, peaks);
    PrintRatios("A fresh process a run, time from start to exit:", "ms", 1e3, freshTimes);
    PrintRatios("A fresh process a run, its peak resident memory:", "MB", 1, freshPeaks);
    benchmark::Shutdown();
    for (int mb : kSizesMb) std::remove(TemplatePath(mb).c_str());
    for (int mb : kFreshSizesMb) std::remove(TemplatePath(mb).c_str());
    std::remove(TemplatePath(kPlayAreasMb).c_str());
    return 0;
}
