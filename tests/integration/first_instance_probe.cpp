// ts_first_instance_probe BUNDLE: loads the VST3 bundle and makes its first instance as a host
// that has just started does (the library opened, its entry and factory called, the processor and
// controller created, initialised, connected and synchronised, then set up and activated), and
// prints the seconds each step took and the page faults the process took in all of them:
//
//   <library s> <create and connect s> <set up and activate s> <minor page faults>
//
// A program of its own, linked with nothing of the plug-in, so that the libraries the plug-in
// needs are loaded on the clock as in a host that has none of them yet. ts_halvane_load_benchmark
// starts it once per measurement: a process's first instance happens once per process.

#include "vst/host/host_context.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/vst3_module.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace
{

long processMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: ts_first_instance_probe BUNDLE\n");
        return 2;
    }
    try
    {
        auto context = vst3::Ptr<host::HostContext>::adopt(new host::HostContext(false));
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, 48000.0};
        const long faultsBefore = processMinorFaults();

        auto start = std::chrono::steady_clock::now();
        host::Vst3Module bundle(argv[1]);
        const double library = secondsSince(start);

        start = std::chrono::steady_clock::now();
        host::PluginInstance instance(bundle.factory(), *context.get(), &setup);
        const double created = secondsSince(start);

        start = std::chrono::steady_clock::now();
        instance.processor()->setupProcessing(setup);
        instance.component()->setActive(1);
        instance.processor()->setProcessing(1);
        const double activated = secondsSince(start);

        const long faults = processMinorFaults() - faultsBefore;
        std::printf("%.9f %.9f %.9f %ld\n", library, created, activated, faults);
        std::fflush(stdout);
        instance.processor()->setProcessing(0);
        instance.component()->setActive(0);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "ts_first_instance_probe: %s\n", error.what());
        return 1;
    }
}
