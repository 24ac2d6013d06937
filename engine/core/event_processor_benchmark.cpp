// Cost of the event list: queuing pin values in time order (the common case, inserted at once) and
// consuming them, and a slice of a module that receives one value every few samples.
#include "engine/core/event_processor.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/test_module.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_QueueAndTakeInTimeOrder(benchmark::State& state)
{
    FakeAudioMaster master;
    EventProcessor processor;
    processor.audioMaster = &master;
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
    {
        for (int32_t i = 0; i < count; ++i)
            processor.QueueEvent(new TimedEvent(i, event_kind::kPinValue, i % 4));
        processor.clock = count;
        while (TimedEvent* event = processor.TakeDueEvent())
            delete event;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QueueAndTakeInTimeOrder)->Arg(16)->Arg(256);

void BM_SliceWithPinValues(benchmark::State& state)
{
    FakeAudioMaster master;
    master.blockSize = 96;
    TestModule module({{u"In", DIR_IN, DT_FLOAT}});
    module.audioMaster = &master;
    module.CreatePlugsFromDescription();
    module.CreateAllPlugStorage();
    module.Start();
    const auto every = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
    {
        for (int32_t i = 0; i < master.blockSize; i += every)
        {
            const float value = static_cast<float>(i);
            ug_base::QueuePinEvent(&module, master.sampleClock + i, 0, DT_FLOAT, &value, 4);
        }
        master.RunSlice(master.blockSize);
        module.spans.clear();
        module.inputChanges.clear();
        module.dispatchedKinds.clear();
    }
}
BENCHMARK(BM_SliceWithPinValues)->Arg(8)->Arg(32);
} // namespace
