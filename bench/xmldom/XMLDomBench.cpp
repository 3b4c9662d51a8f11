// Speed of the document component beside libxml2's own calls, on generated
// XHTML documents of 1, 8 and 64 MB:
//   Layer/Load    TXMLDocument opening the file
//   Layer/Walk    every node visited through IXMLNodeList by position
//   Layer/XML     reading XML (serialise and split into lines)
//   Layer/All     the three in one go
//   Layer/Render  load, walk with a frame appended to every play area, XML
//   Libxml2/Read  xmlReadFile + xmlFreeDoc, beside Layer/Load
//   Libxml2/All   xmlReadFile + xmlDocDumpMemory + xmlFreeDoc
// After the run a table gives the ratio of the layer's time to libxml2's for
// each size.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Ratios.h"
#include "rtl/CodePage.h"
#include "xmldom/XMLDoc.h"

namespace {

const int kSizesMb[] = {1, 8, 64};

// An XHTML page with the shape of a display template: sections with
// headings, paragraphs with inline markup, small tables and play areas,
// indented so that the parser meets white space between elements.
std::string MakePage(std::size_t bytes) {
    std::string page =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!--  generated page  -->\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head><title>Bench</title></head>\n<body>\n";
    for (int n = 0; page.size() < bytes; ++n) {
        const std::string i = std::to_string(n);
        page += "  <div class=\"section\" id=\"s" + i + "\">\n    <h2>Section " + i + "</h2>\n";
        page += "    <p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do <a href=\"#s" + i +
                "\">eiusmod</a> tempor &amp; incididunt \xE6\xA8\xA1\xE6\x9D\xBF.</p>\n";
        page += "    <table border=\"0\"><tr><td>" + i + "</td><td>cell</td></tr></table>\n";
        if (n % 8 == 0) page += "    <div id=\"TSPLAYAREAArea" + i + "\">area</div>\n";
        page += "  </div>\n";
    }
    return page + "</body>\n</html>\n";
}

std::map<int, std::string>& Pages() {
    static std::map<int, std::string> paths;
    return paths;
}

const std::string& PagePath(int mb) {
    auto& path = Pages()[mb];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("xmldom-bench-" + std::to_string(mb) + "mb.xhtml")).string();
        std::ofstream(path, std::ios::binary) << MakePage(static_cast<std::size_t>(mb) << 20);
    }
    return path;
}

std::size_t FileSize(int mb) { return std::filesystem::file_size(PagePath(mb)); }

// Visits every node below node by position; with frame, appends a frame to
// each play area like the render does. Returns the number of nodes visited.
std::size_t Walk(const IXMLNodePtr& node, bool frame) {
    std::size_t visited = 0;
    const IXMLNodeListPtr list = node->ChildNodes();
    const int n = list->Count();
    for (int i = 0; i < n; ++i) {
        const IXMLNodePtr child = list->Nodes(i);
        ++visited;
        if (child->NodeName() == u"div") {
            const Variant id = child->Attributes(u"id");
            if (frame && !id.IsNull() && id.AsWideString().rfind(u"TSPLAYAREA", 0) == 0) {
                IXMLNodePtr inner = child->AddChild(u"div");
                inner->SetAttributes(u"align", u"center");
                for (const char16_t* name : {u"table", u"tr", u"td", u"div"}) inner = inner->AddChild(name);
                inner->SetText(id.AsWideString().substr(10));
                continue;
            }
        }
        visited += Walk(child, frame);
    }
    return visited;
}

void Open(TXMLDocument& doc, int mb) {
    doc.SetFileName(Utf8ToWide(PagePath(mb)));
    doc.SetActive(true);
}

enum Phase { kLoad, kWalk, kXml, kAll, kRender };

void LayerBench(benchmark::State& state, Phase phase) {
    const int mb = static_cast<int>(state.range(0));
    PagePath(mb);
    std::size_t nodes = 0;
    for (auto _ : state) {
        TXMLDocument doc;
        if (phase == kWalk || phase == kXml) state.PauseTiming();
        Open(doc, mb);
        if (phase == kXml) {
            nodes = Walk(doc.DocumentNode(), false);
            state.ResumeTiming();
        } else if (phase == kWalk) {
            state.ResumeTiming();
        }
        if (phase == kWalk || phase == kAll || phase == kRender) nodes = Walk(doc.DocumentNode(), phase == kRender);
        if (phase == kWalk) state.PauseTiming();
        if (phase == kXml || phase == kAll || phase == kRender) benchmark::DoNotOptimize(doc.XML().Count());
        if (phase == kXml) state.PauseTiming();
        doc.SetActive(false);
        if (phase == kWalk || phase == kXml) state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize(mb)));
    state.counters["nodes"] = static_cast<double>(nodes);
}

void Libxml2Bench(benchmark::State& state, bool dump) {
    const int mb = static_cast<int>(state.range(0));
    const std::string& path = PagePath(mb);
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
        if (!dump) {
            xmlFreeDoc(doc);
            continue;
        }
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc, &text, &size);
        benchmark::DoNotOptimize(size);
        xmlFree(text);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize(mb)));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int mb : kSizesMb) b->Arg(mb);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

BENCHMARK_CAPTURE(LayerBench, Load, kLoad)->Apply(Sizes);
BENCHMARK_CAPTURE(LayerBench, Walk, kWalk)->Apply(Sizes);
BENCHMARK_CAPTURE(LayerBench, XML, kXml)->Apply(Sizes);
BENCHMARK_CAPTURE(LayerBench, All, kAll)->Apply(Sizes);
BENCHMARK_CAPTURE(LayerBench, Render, kRender)->Apply(Sizes);
BENCHMARK_CAPTURE(Libxml2Bench, Read, false)->Name("Libxml2/Read")->Apply(Sizes);
BENCHMARK_CAPTURE(Libxml2Bench, All, true)->Name("Libxml2/All")->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<Ratio> ratios;
    for (int mb : kSizesMb) {
        const std::string size = "/" + std::to_string(mb), label = std::to_string(mb) + " MB ";
        const auto all = reporter.Seconds("Libxml2/All" + size);
        ratios.push_back({label + "Layer/Load / Libxml2/Read", reporter.Seconds("LayerBench/Load" + size),
                          reporter.Seconds("Libxml2/Read" + size)});
        ratios.push_back({label + "Layer/All / Libxml2/All", reporter.Seconds("LayerBench/All" + size), all});
        ratios.push_back({label + "Layer/Render / Libxml2/All", reporter.Seconds("LayerBench/Render" + size), all});
    }
    PrintRatios("Time, same files, same run:", "ms", 1e3, ratios);
    for (const auto& page : Pages()) std::filesystem::remove(page.second);
    return 0;
}
