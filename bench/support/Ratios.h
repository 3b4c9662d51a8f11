// The one ratio reporter of the benchmarks: Google Benchmark's table as
// usual, then ratios of times or counters measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Real time per iteration in seconds of a run named by function and
    // arguments ("RenderPath/64"); with repetitions, their median.
    std::optional<double> Seconds(const std::string& run) const;
    // A counter of that run, as the table shows it.
    std::optional<double> Counter(const std::string& run, const std::string& counter) const;

private:
    struct Result {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Result> results_;
};

// One line of a ratio table: what is compared, its value and the value of
// its baseline.
struct Ratio {
    std::string label;
    std::optional<double> value;
    std::optional<double> baseline;
};

// Prints title, then one line per ratio: label, value and baseline (each
// multiplied by scale and followed by unit) and value / baseline. Lines with
// a missing value are left out, and the title too when no line is left.
void PrintRatios(const std::string& title, const std::string& unit, double scale, const std::vector<Ratio>& ratios);
