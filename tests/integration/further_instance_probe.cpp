// ts_further_instance_probe BUNDLE [ROUNDS]: what a further instance costs while eight others live
// and have played, as Load/further_instance of ts_halvane_load_benchmark makes it (created,
// connected, set up and activated; each lives on), in a program small enough to run under perf or
// valgrind. Each round makes eight instances that play a block, then eight further ones, and frees
// them all; it prints, per further instance, the medians of its wall time, of the CPU time of the
// thread that made it (which the machine's load inflates less) and of its page faults, and the mean
// of the user and system time the kernel counts in ticks over them all:
//
//   <wall ms> <CPU ms> <minor page faults> <user ms> <system ms>
//
// The system time is mostly the kernel's work for page faults and for mapping and unmapping large
// allocations.

#include "tests/integration/testing/active_instance.h"
#include "vst/host/host_context.h"
#include "vst/host/mono_bus_block.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"
#include "vst/host_process_data.h"

#include <malloc.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace
{
using namespace vst3;

constexpr int32 kBlock = 512;
constexpr int kChannels = 64;
constexpr int kAlive = 8;
constexpr int kFurther = 8;

struct Usage
{
    double wall = 0.0;
    double cpu = 0.0;
    double user = 0.0;
    double system = 0.0;
    double faults = 0.0;
};

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

Usage now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9,
            seconds(usage.ru_utime), seconds(usage.ru_stime), static_cast<double>(usage.ru_minflt)};
}

// One further instance; a function of its own, so that a profiler can count it alone
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*makeFurtherInstance*').
[[gnu::noinline]] std::unique_ptr<ActiveInstance>
makeFurtherInstance(host::Vst3Module& bundle, host::HostContext& context, ProcessSetup& setup)
{
    return std::make_unique<ActiveInstance>(bundle, context, setup);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    if (argc == 3)
    {
        const char* end = argv[2] + std::strlen(argv[2]);
        const auto [at, error] = std::from_chars(argv[2], end, rounds);
        if (error != std::errc{} || at != end || rounds < 1)
            argc = 0;
    }
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: ts_further_instance_probe BUNDLE [ROUNDS]\n");
        return 2;
    }
    try
    {
        auto context = Ptr<host::HostContext>::adopt(new host::HostContext(false));
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        host::Vst3Module bundle(argv[1]);
        host::MonoBusBlock block(kChannels, kBlock, setup.sampleRate,
                                 host::MonoBusBlock::Capacities{256, 128, 32, 16});
        for (int c = 0; c < kChannels; ++c)
            block.inPointers[static_cast<size_t>(c)] = block.in[static_cast<size_t>(c)].data();
        std::vector<double> wall, cpu, user, system, faults;
        for (int round = 0; round < rounds; ++round)
        {
            std::vector<std::unique_ptr<ActiveInstance>> alive;
            for (int i = 0; i < kAlive; ++i)
            {
                alive.push_back(std::make_unique<ActiveInstance>(bundle, *context.get(), setup));
                block.outChanges->clear();
                alive.back()->instance.processor()->process(block.data);
            }
            malloc_trim(0);
            for (int i = 0; i < kFurther; ++i)
            {
                const Usage before = now();
                alive.push_back(makeFurtherInstance(bundle, *context.get(), setup));
                const Usage after = now();
                wall.push_back((after.wall - before.wall) * 1e3);
                cpu.push_back((after.cpu - before.cpu) * 1e3);
                user.push_back((after.user - before.user) * 1e3);
                system.push_back((after.system - before.system) * 1e3);
                faults.push_back(after.faults - before.faults);
            }
        }
        std::printf("%.3f %.3f %.0f %.3f %.3f\n", median(wall), median(cpu), median(faults), mean(user),
                    mean(system));
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "ts_further_instance_probe: %s\n", error.what());
        return 1;
    }
}
