#pragma once
// Benchmark programs that compare a piece of code with a plain loop name each pair
// "<group>/<variant>" and run through runWithRatios: after the usual console report it prints, for
// every group that ran both, the CPU time of one variant divided by the other's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ts_benchmark
{

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints "<group>  <numerator> / <denominator>: ratio" for each group.
    RatioReporter(std::string numerator, std::string denominator)
        : numerator_(std::move(numerator)), denominator_(std::move(denominator))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.benchmark_name();
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos && run.iterations > 0)
                times_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [group, times] : times_)
        {
            const auto numerator = times.find(numerator_);
            const auto denominator = times.find(denominator_);
            if (numerator != times.end() && denominator != times.end() && denominator->second > 0.0)
                std::printf("%-20s %s / %s: %.2f\n", group.c_str(), numerator_.c_str(), denominator_.c_str(),
                            numerator->second / denominator->second);
        }
    }

private:
    std::string numerator_;
    std::string denominator_;
    std::map<std::string, std::map<std::string, double>> times_; // group -> variant -> time
};

// The body of main: runs the benchmarks the command line selects, then prints the ratios.
inline int runWithRatios(int argc, char** argv, std::string numerator, std::string denominator)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(numerator), std::move(denominator));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace ts_benchmark
