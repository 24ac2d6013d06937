// Envelopes, delays and clocked logic must not allocate on the audio thread once running: this
// program counts every global allocation while their inputs change, including a delay-time change
// that clears the delay line.
#include "modules/builtin/testing/module_test_bench.h"

#include "engine/core/testing/allocation_counter.h"

#include <gtest/gtest.h>

namespace
{
float square(int64_t t, int64_t period)
{
    return (t / (period / 2)) % 2 ? 0.5f : 0.0f;
}
} // namespace

TEST(BuiltinSteadyState, ChangingInputsAllocateNothing)
{
    // No probe: capturing the outputs would allocate.
    ModuleTestBench bench;
    ug_base* adsr = bench.AddModule(registeredType(u"ADSR"));
    ug_base* delay = bench.AddModule(registeredType(u"Delay2"));
    ug_base* shift = bench.AddModule(registeredType(u"Shift Register"));
    ug_base* counter =
        bench.AddModule(registeredType(u"Step Counter"), R"(<Plug AutoCopy="2"/><Plug AutoCopy="2"/>)");
    ug_base* monostable = bench.AddModule(registeredType(u"Monostable"));
    ug_base* gate =
        bench.AddModule(registeredType(u"AND Gate"), R"(<Plug AutoCopy="1"/><Plug AutoCopy="1"/>)");

    bench.SetStream(bench.Input(adsr, u"Gate"), 0, [](int64_t t) { return square(t, 3000); });
    UPlug* delayTime = bench.Input(delay, u"Delay Time (secs)");
    bench.SetStream(bench.Input(delay, u"Signal In"), 0, [](int64_t t) { return square(t, 50); });
    bench.SetStream(bench.Input(shift, u"Clock"), 0, [](int64_t t) { return square(t, 64); });
    bench.SetStream(bench.Input(counter, u"Clock"), 0, [](int64_t t) { return square(t, 40); });
    bench.SetStream(bench.Input(monostable, u"Signal in"), 0, [](int64_t t) { return square(t, 900); });
    bench.SetStream(bench.Input(gate->plugs[1]), 0, [](int64_t t) { return square(t, 30); });
    bench.SetStream(bench.Input(gate->plugs[2]), 0, [](int64_t t) { return square(t, 70); });
    for (int32_t k = 0; k < 20; ++k)
        bench.SetValue(delayTime, k * 1000, k % 2 ? 9.5f : 0.01f);
    bench.Run(2000);

    startCountingAllocations();
    bench.Run(18000);
    EXPECT_EQ(stopCountingAllocations(), 0);
}
