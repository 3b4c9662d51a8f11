// The whole render path (open from the file, expand the play areas, read the
// document's lines, join them) on generated templates of 1, 8 and 64 MB,
// beside libxml2's own parse and save of the same file in the same run.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "rtl/CodePage.h"
#include "template/PlayAreas.h"

namespace {

// An XHTML page of about megabytes MB: rows of ordinary content with a play
// area every few elements.
std::string MakeTemplate(int megabytes) {
    std::string text =
        "<!-- generated template -->\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head><title>bench</title></head>\n<body>\n";
    const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
    for (int row = 0; text.size() < target; ++row) {
        const std::string n = std::to_string(row);
        text += "  <div id=\"row" + n + "\" class=\"row\">\n"
                "    <h2>Row " + n + "</h2>\n"
                "    <p class=\"note\">Ordinary content of row " + n + " with <b>bold</b> and <i>italic</i> text.</p>\n"
                "    <div id=\"TSPLAYAREAArea" + n + "\" style=\"height: 40px\"><span>placeholder</span></div>\n"
                "    <table><tr><td>cell</td><td>" + n + "</td></tr></table>\n"
                "  </div>\n";
    }
    text += "</body>\n</html>\n";
    return text;
}

const std::string& TemplateFile(int megabytes) {
    static std::map<int, std::string> files;
    auto it = files.find(megabytes);
    if (it == files.end()) {
        const std::string path = "/tmp/workbench-render-bench-" + std::to_string(megabytes) + "mb.htm";
        std::ofstream(path, std::ios::binary) << MakeTemplate(megabytes);
        it = files.emplace(megabytes, path).first;
    }
    return it->second;
}

void SetBytes(benchmark::State& state, const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.tellg()));
}

void RenderPath(benchmark::State& state) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    TXMLDocument xml;
    xml.SetDOMVendorDesc(u"MSXML");
    xml.SetFileName(Utf8ToWide(path));
    std::size_t size = 0;
    for (auto _ : state) {
        xml.SetActive(true);
        ExpandPlayAreas(xml.DocumentNode());
        const AnsiString markup = xml.XML().Text();
        size = markup.size();
        xml.SetActive(false);
        benchmark::DoNotOptimize(markup.data());
    }
    state.counters["out_MB"] = static_cast<double>(size) / (1 << 20);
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

// libxml2 alone: parse the file, frame the play areas on its tree when
// expand is set, save the document to memory and free it.
void Libxml2(benchmark::State& state, bool expand) {
    const std::string& path = TemplateFile(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET);
        if (expand) ExpandNatively(reinterpret_cast<xmlNodePtr>(doc));
        xmlChar* out = nullptr;
        int length = 0;
        xmlDocDumpMemory(doc, &out, &length);
        size = static_cast<std::size_t>(length);
        xmlFree(out);
        xmlFreeDoc(doc);
    }
    state.counters["out_MB"] = static_cast<double>(size) / (1 << 20);
    SetBytes(state, path);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(RenderPath)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libxml2, ParseAndSave, false)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libxml2, RenderNatively, true)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    xmlInitParser();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsame files, same run (ms):    render path   libxml2 parse+save   libxml2 same work natively\n");
    for (const char* size : {"1", "8", "64"}) {
        const auto ours = reporter.times.find(std::string("RenderPath/") + size);
        const auto base = reporter.times.find(std::string("Libxml2/ParseAndSave/") + size);
        const auto native = reporter.times.find(std::string("Libxml2/RenderNatively/") + size);
        if (ours == reporter.times.end() || base == reporter.times.end() || native == reporter.times.end()) continue;
        std::printf("  %3s MB                     %9.1f   %9.1f (%4.2fx)          %9.1f (%4.2fx)\n", size,
                    ours->second, base->second, ours->second / base->second, native->second,
                    ours->second / native->second);
    }
    benchmark::Shutdown();
    for (int mb : {1, 8, 64}) std::remove(("/tmp/workbench-render-bench-" + std::to_string(mb) + "mb.htm").c_str());
    return 0;
}
