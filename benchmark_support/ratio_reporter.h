#pragma once
// Benchmark programs that compare a piece of code with plain loops (or one size with another) name
// each benchmark "<group>/<variant>" and run through runWithRatios: after the usual console report
// it prints, for every group that ran both variants of a (numerator, denominator) pair, the ratio
// of their CPU times (of their wall times for benchmarks that measure wall time, UseRealTime, and
// on a line of its own that of the process's CPU times for those that also measure them,
// MeasureProcessCPUTime), and the ratio of each named counter the two variants report.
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

    // Prints "<group>  <numerator> / <denominator>: ratio" for each group and each pair, and the
    // same for each counter of `counters`.
    explicit RatioReporter(Pairs pairs, std::vector<std::string> counters = {})
        : pairs_(std::move(pairs)), counters_(std::move(counters))
    {
    }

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
            Variant& variant = variants_[name.substr(0, slash)][name.substr(slash + 1)];
            Record(run, TimeOf(run), variant.times);
            if (run.run_name.time_type == "process_time/real_time")
                Record(run, run.GetAdjustedCPUTime(), variant.processTimes);
            for (const std::string& counter : counters_)
            {
                const auto value = run.counters.find(counter);
                if (value != run.counters.end() && run.run_type != Run::RT_Aggregate)
                    variant.counters[counter] = value->second.value;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [group, variants] : variants_)
        {
            for (const auto& [numeratorName, denominatorName] : pairs_)
            {
                const auto numerator = variants.find(numeratorName);
                const auto denominator = variants.find(denominatorName);
                if (numerator == variants.end() || denominator == variants.end())
                    continue;
                const std::string ratio = numeratorName + " / " + denominatorName;
                PrintRatio(group, ratio, numerator->second.times, denominator->second.times);
                PrintRatio(group, ratio + ", process CPU time", numerator->second.processTimes,
                           denominator->second.processTimes);
                for (const auto& [counter, value] : numerator->second.counters)
                {
                    const auto other = denominator->second.counters.find(counter);
                    if (other != denominator->second.counters.end() && other->second > 0.0)
                        std::printf("%-24s %s, %s: %.2f (%.4g / %.4g)\n", group.c_str(), ratio.c_str(),
                                    counter.c_str(), value / other->second, value, other->second);
                }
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

    struct Variant
    {
        Times times;
        Times processTimes;                     // of benchmarks that measure wall and process CPU time
        std::map<std::string, double> counters; // the named counters it reports
    };

    static void Record(const Run& run, double time, Times& times)
    {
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

    // "<group>  <ratio>: value" of the times, when both have some.
    static void PrintRatio(const std::string& group, const std::string& ratio, const Times& numerator,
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
            std::printf("%-24s %s: %.2f (median of %d repetitions, %.2f to %.2f)\n", group.c_str(),
                        ratio.c_str(), s.median, s.count, s.lowest, s.highest);
        }
        else if (numerator.median > 0.0 && denominator.median > 0.0)
        {
            std::printf("%-24s %s: %.2f (ratio of the medians)\n", group.c_str(), ratio.c_str(),
                        numerator.median / denominator.median);
        }
    }

    Pairs pairs_;
    std::vector<std::string> counters_;
    std::map<std::string, std::map<std::string, Variant>> variants_; // group -> variant name -> variant
};

// The body of main: runs the benchmarks the command line selects, then prints the ratios.
inline int runWithRatios(int argc, char** argv, RatioReporter::Pairs pairs,
                         std::vector<std::string> counters = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs), std::move(counters));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ts_benchmark
