// Looking up and creating the modules of a patch the size of the shipped one (about 3,300 modules)
// in a registry holding the built-in catalogue's ids.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/module_creation.h"
#include "engine/core/ug_base.h"
#include "engine/util/datatypes.h"
#include "registry/module_factory.h"

namespace
{
// A classic module with a small pin list, as most built-in modules have.
class BenchModule : public ug_base
{
public:
    ug_base* CreateInstance() override { return new BenchModule; }
    // Called once per catalogue id, on the prototype that WithPrototypePins makes; each pin is
    // given the address of one of this object's fields.
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, nullptr, u"Input", DIR_IN, DT_VOLTS, u"0", u"", 0, u"", &input_);
        AddPinDescription(pins, nullptr, u"Level", DIR_IN, DT_VOLTS, u"10", u"", 0, u"", &level_);
        AddPinDescription(pins, nullptr, u"Output", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &output_);
    }

private:
    float* input_ = nullptr;
    float* level_ = nullptr;
    float* output_ = nullptr;
};

// This is the create routine of every catalogue id, so each created module is the same small class
// whatever its id.
ug_base* createBenchModule()
{
    return new BenchModule;
}

// clang-format off
constexpr const char16_t* kCatalogueIds[] = {
    u"Float Adder2", u"Voice Combiner", u"ADSR", u"Clipper", u"List Entry", u"Comparator", u"Container",
    u"X-Mix", u"Trigger to MIDI", u"TS Default Setter", u"Delay", u"Delay2", u"Denormal Detector",
    u"Denormal Cleaner", u"Drum Trigger", u"Feedback Delay", u"Feedback Delay - MIDI",
    u"TS Feedback Delay - Float", u"TS Feedback Delay - Int", u"TS Feedback Delay - Text",
    u"TS Feedback Delay - Double", u"TS Feedback Delay - Bool", u"TS Feedback Delay - Int64",
    u"TS Feedback Delay - Blob", u"1 Pole LP", u"1 Pole HP", u"All Pass", u"Moog Filter", u"SV Filter",
    u"Fixed Values", u"TS:Fixed Values_Text", u"TS:Fixed Values_Float", u"TS:Fixed Values_Int",
    u"TS:Fixed Values_Bool", u"FloatToVolts", u"Rectifier", u"IO Mod", u"Peak Meter", u"LED Indicator",
    u"Binary Counter", u"Step Counter2", u"Step Counter", u"Decade Counter", u"NOR Gate", u"NAND Gate",
    u"XOR Gate", u"OR Gate", u"AND Gate", u"NOT Gate", u"Shift Register", u"Subtract", u"Multiply", u"Divide",
    u"Ceil", u"Floor", u"MIDI Automator", u"MIDI Automator Output", u"Controllers", u"MIDI Filter",
    u"KeyBoard", u"MIDI Monitor", u"Midi to CV", u"Monostable", u"Ring Modulator", u"Level Adj",
    u"Oscillator", u"Phase Dist Osc", u"Pan", u"TS Patch Automator", u"TS Patch Parameter Setter",
    u"TS Patch Parameter Watcher", u"Peak Follower", u"Quantiser", u"random", u"Sample and Hold", u"Scope",
    u"Slider", u"Switch (1->Many)", u"Switch (Many->1)", u"OS Command", u"1 KHz Tone", u"Text Entry", u"VCA",
    u"VoiceMonitor", u"VoiceSplitter", u"Voltage To List", u"TS Int To List", u"Voltage To List2",
    u"VoltsToFloat", u"VoltsToFloat2", u"Volt Meter", u"VST Input", u"VST Output", u"WaveShaper",
    u"WaveShaper2", u"Audio In", u"Wave Player",
};
// clang-format on

ModuleFactory& benchRegistry()
{
    // Function-local statics: the first call registers every catalogue id, and later calls from
    // both benchmarks reuse the filled registry. filled exists only to run the lambda once.
    static ModuleFactory registry;
    static const bool filled = []
    {
        for (const char16_t* id : kCatalogueIds)
            registry.RegisterModule(WithPrototypePins(
                std::make_unique<Module_Info>(id, 0, 0, nullptr, &createBenchModule, 0x100)));
        return true;
    }();
    (void)filled;
    return registry;
}

// 3,300 ids drawn from the catalogue by a fixed linear congruential sequence.
const std::vector<std::u16string>& patchIds()
{
    static const std::vector<std::u16string> ids = []
    {
        constexpr std::size_t kPatchModules = 3300;
        std::vector<std::u16string> list;
        list.reserve(kPatchModules);
        // A fixed seed makes every run draw the same patch.
        uint32_t state = 12345;
        for (std::size_t i = 0; i < kPatchModules; ++i)
        {
            // The multiply-add wraps modulo 2^32 through uint32_t. The shift drops the low bits,
            // which repeat with short periods in such a sequence, before the modulo picks a
            // catalogue entry.
            state = state * 1664525u + 1013904223u;
            list.emplace_back(kCatalogueIds[(state >> 8) % std::size(kCatalogueIds)]);
        }
        return list;
    }();
    return ids;
}

void BM_LookUpPatchModules(benchmark::State& state)
{
    const ModuleFactory& registry = benchRegistry();
    const auto& ids = patchIds();
    // Only the lookups are timed; DoNotOptimize keeps each result so the loop cannot be removed,
    // and items processed counts 3,300 lookups per iteration.
    for (auto _ : state)
        for (const std::u16string& id : ids)
            benchmark::DoNotOptimize(registry.FindModuleInfo(id));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_LookUpPatchModules);

void BM_LookUpAndCreatePatchModules(benchmark::State& state)
{
    const ModuleFactory& registry = benchRegistry();
    const auto& ids = patchIds();
    std::vector<ug_base*> modules;
    // Reserved once and cleared each iteration, the vector keeps its capacity, so push_back does
    // not allocate inside the timed part.
    modules.reserve(ids.size());
    for (auto _ : state)
    {
        for (const std::u16string& id : ids)
            modules.push_back(CreateModule(*registry.FindModuleInfo(id)));
        // Deleting the modules is paused out of the timing, so only lookup and creation are
        // measured.
        state.PauseTiming();
        for (ug_base* module : modules)
            delete module;
        modules.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_LookUpAndCreatePatchModules);
} // namespace
