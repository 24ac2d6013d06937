#pragma once
// Benchmark programs that compare a piece of code with plain loops (or one size with another) name
// each benchmark "<group>/<variant>" and run through runWithRatios: after the usual console report
// it prints, for every group that ran both variants of a (numerator, denominator) pair, the ratio
// of their CPU times (of their wall times for benchmarks that measure wall time, UseRealTime).
//
// With --benchmark_repetitions=N the ratio is taken per repetition (repetition k of the numerator
// over repetition k of the denominator) and printed as the median of those ratios with their
// lowest and highest value, so one noisy repetition neither hides nor makes a figure. Add
// --benchmark_enable_random_interleaving=true on a shared machine, so the repetitions of both
// variants meet the same load. When only aggregates reach the reporter
// (--benchmark_report_aggregates_only=true), no per-repetition pairs exist: the ratio of the two
// medians is printed instead, marked as such.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ts_benchmark
{

// The median and range of a set of values (all zero for an empty set).
struct Spread
{
    double median = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    int count = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    s.lowest = values.front();
    s.highest = values.back();
    s.count = static_cast<int>(n);
    return s;
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // (numerator, denominator) variant names.
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // Prints "<group>  <numerator> / <denominator>: ratio" for each group and each pair.
    explicit RatioReporter(Pairs pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            // The name without the repetition and thread fields, so repetitions share one entry.
            const std::string name =
                run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            Times& times = times_[name.substr(0, slash)][name.substr(slash + 1)];
            const double time = TimeOf(run);
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    times.median = time;
            }
            else if (run.iterations > 0)
            {
                const auto index = static_cast<size_t>(std::max<int64_t>(run.repetition_index, 0));
                if (times.repetitions.size() <= index)
                    times.repetitions.resize(index + 1, 0.0);
                times.repetitions[index] = time;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [group, variants] : times_)
        {
            for (const auto& [numeratorName, denominatorName] : pairs_)
            {
                const auto numerator = variants.find(numeratorName);
                const auto denominator = variants.find(denominatorName);
                if (numerator != variants.end() && denominator != variants.end())
                    PrintRatio(group, numeratorName, denominatorName, numerator->second, denominator->second);
            }
        }
    }

private:
    // The CPU time, or the wall time of a benchmark that measures wall time (UseRealTime; its time
    // type is "real_time", or "process_time/real_time" when it also measures the process's CPU time)
    // or times itself (UseManualTime, "manual_time").
    static double TimeOf(const Run& run)
    {
        const std::string& type = run.run_name.time_type;
        const bool wall =
            (type.size() >= 9 && type.compare(type.size() - 9, 9, "real_time") == 0) || type == "manual_time";
        return wall ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }

    struct Times
    {
        std::vector<double> repetitions; // time per repetition, by repetition index
        double median = 0.0;             // the "median" aggregate, when one was reported
    };

    static void PrintRatio(const std::string& group, const std::string& numeratorName,
                           const std::string& denominatorName, const Times& numerator,
                           const Times& denominator)
    {
        std::vector<double> ratios;
        const size_t pairs = std::min(numerator.repetitions.size(), denominator.repetitions.size());
        for (size_t k = 0; k < pairs; ++k)
        {
            if (numerator.repetitions[k] > 0.0 && denominator.repetitions[k] > 0.0)
                ratios.push_back(numerator.repetitions[k] / denominator.repetitions[k]);
        }
        if (!ratios.empty())
        {
            const Spread s = spreadOf(std::move(ratios));
            std::printf("%-24s %s / %s: %.2f (median of %d repetitions, %.2f to %.2f)\n", group.c_str(),
                        numeratorName.c_str(), denominatorName.c_str(), s.median, s.count, s.lowest,
                        s.highest);
        }
        else if (numerator.median > 0.0 && denominator.median > 0.0)
        {
            std::printf("%-24s %s / %s: %.2f (ratio of the medians)\n", group.c_str(), numeratorName.c_str(),
                        denominatorName.c_str(), numerator.median / denominator.median);
        }
    }

    Pairs pairs_;
    std::map<std::string, std::map<std::string, Times>> times_; // group -> variant -> times
};

// The body of main: runs the benchmarks the command line selects, then prints the ratios.
inline int runWithRatios(int argc, char** argv, RatioReporter::Pairs pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ts_benchmark
