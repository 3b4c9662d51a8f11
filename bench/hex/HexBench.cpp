// Time per call of the four hex parsers against std::from_chars and strtoul,
// all called through the same function pointer on "ABCD1234", and of the
// timing harness itself; prints each one's ratio to std::from_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Ratios.h"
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

    // With repetitions the median stands for the benchmark.
    const auto base = reporter.Seconds("call/from_chars");
    std::vector<Ratio> calls, harness;
    for (const Candidate& c : candidates) {
        calls.push_back({c.name, reporter.Seconds(std::string("call/") + c.name), base});
        // The harness's time per measurement over its calls, per call.
        if (const auto run = reporter.Seconds(std::string("TimeHexParser/") + c.name))
            harness.push_back({c.name, *run / HexRepeatCount, base});
    }
    PrintRatios("ns per call and ratio to std::from_chars (same run, through the same pointer):", "ns", 1e9, calls);
    PrintRatios("ns per call inside TimeHexParser (" + std::to_string(HexRepeatCount) + " calls per measurement):",
                "ns", 1e9, harness);
    benchmark::Shutdown();
    return 0;
}
