// Time per call of the four hex parsers against std::from_chars and strtoul,
// all called through the same function pointer on "ABCD1234", and of the
// timing harness itself; prints each one's ratio to std::from_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "hex/HexTiming.h"

namespace {

uint32_t FromChars(const AnsiString& text) {
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

uint32_t Strtoul(const AnsiString& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

struct Candidate {
    const char* name;
    HexParser parser;
};
const Candidate candidates[] = {
    {"HexToInt0", HexToInt0},   {"HexToInt_plimo2", HexToInt_plimo2},
    {"HexToInt2", HexToInt2},   {"HexToInt3", HexToInt3},
    {"from_chars", FromChars},  {"strtoul", Strtoul},
};

// One call per iteration through an opaque pointer, as the harness calls.
void IndirectCall(benchmark::State& state, HexParser parser) {
    uint32_t result = 0;
    for (auto _ : state) {
        asm volatile("" : "+r"(parser));
        result = parser(HexSample);
        benchmark::DoNotOptimize(result);
    }
    if (result != parser(HexSample)) state.SkipWithError("unstable result");
}

// The harness itself over 100000 calls; the time per call is reported.
void Harness(benchmark::State& state, HexParser parser) {
    HexRepeatCount = 100000;
    uint32_t result = 0;
    for (auto _ : state) benchmark::DoNotOptimize(TimeHexParser(parser, result));
    state.SetItemsProcessed(state.iterations() * HexRepeatCount);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) perCall[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.aggregate_name == "median") perCall[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> perCall;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Candidate& c : candidates) {
        benchmark::RegisterBenchmark((std::string("call/") + c.name).c_str(), IndirectCall, c.parser);
        if (std::string(c.name).rfind("HexToInt", 0) == 0)
            benchmark::RegisterBenchmark((std::string("TimeHexParser/") + c.name).c_str(), Harness, c.parser)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto base = reporter.perCall.find("call/from_chars");
    if (base == reporter.perCall.end()) return 0;
    std::printf("\nns per call and ratio to std::from_chars (same run, through the same pointer):\n");
    for (const Candidate& c : candidates) {
        const auto it = reporter.perCall.find(std::string("call/") + c.name);
        if (it != reporter.perCall.end())
            std::printf("  %-16s %7.2f ns  %5.2fx\n", c.name, it->second, it->second / base->second);
    }
    std::printf("\nns per call inside TimeHexParser (%d calls per measurement):\n", HexRepeatCount);
    for (const Candidate& c : candidates) {
        const auto it = reporter.perCall.find(std::string("TimeHexParser/") + c.name);
        if (it != reporter.perCall.end())
            std::printf("  %-16s %7.2f ns  %5.2fx\n", c.name, it->second * 1e6 / HexRepeatCount,
                        it->second * 1e6 / HexRepeatCount / base->second);
    }
    benchmark::Shutdown();
    return 0;
}
