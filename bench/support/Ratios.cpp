/*
 * Keeps the results of a benchmark run by name while the console table prints, then turns pairs of
 * them into ratio lines. ReportRuns fills the map that Seconds and Counter search, so both find
 * nothing until the benchmarks have run. Absent results travel as nullopt into PrintRatios, which
 * drops their lines.
 */
#include "Ratios.h"

#include <algorithm>
#include <cstdio>

namespace {

// Leaves out the suffixes for iterations, repetitions and manual time, so a lookup needs just
// "FirstPaint/8".
std::string NameOf(const benchmark::BenchmarkReporter::Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // Each repetition, then the median over them: the median stays.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        Result& result = results_[NameOf(run)];
        // The adjusted time is in the run's own unit; dividing brings it to seconds: 2.5 ms / 1e3
        // = 0.0025.
        result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [counter, value] : run.counters) result.counters[counter] = value.value;
    }
}

std::optional<double> RatioReporter::Seconds(const std::string& run) const {
    const auto found = results_.find(run);
    if (found == results_.end()) return std::nullopt;
    return found->second.seconds;
}

std::optional<double> RatioReporter::Counter(const std::string& run, const std::string& counter) const {
    const auto found = results_.find(run);
    if (found == results_.end()) return std::nullopt;
    const auto value = found->second.counters.find(counter);
    if (value == found->second.counters.end()) return std::nullopt;
    return value->second;
}

void PrintRatios(const std::string& title, const std::string& unit, double scale, const std::vector<Ratio>& ratios) {
    // A zero baseline is refused because it is the divisor below.
    auto printable = [](const Ratio& ratio) { return ratio.value && ratio.baseline && *ratio.baseline != 0; };
    std::size_t width = 0;
    for (const Ratio& ratio : ratios) width = std::max(width, ratio.label.size());
    // Also true for an empty list.
    if (std::none_of(ratios.begin(), ratios.end(), printable)) return;  // those runs were left out
    std::printf("\n%s\n", title.c_str());
    for (const Ratio& ratio : ratios) {
        if (!printable(ratio)) continue;
        // Scale touches the two times, not their ratio.
        std::printf("  %-*s %11.2f %-3s %11.2f %-3s %6.2fx\n", static_cast<int>(width), ratio.label.c_str(),
                    *ratio.value * scale, unit.c_str(), *ratio.baseline * scale, unit.c_str(),
                    *ratio.value / *ratio.baseline);
    }
}
