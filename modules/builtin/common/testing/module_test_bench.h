#pragma once
// A minimal engine for module tests: one audio master (the engine's test fake), one container with
// its default setter, the modules under test made through their registry type and set up from a
// patch-document element, a driver module that feeds chosen inputs and a probe module that captures
// chosen outputs.
//
// Use:
//   ModuleTestBench bench;                       // 48 kHz, internal blocks of 96 samples
//   ug_base* m = bench.AddModule(*type);         // before Start
//   UPlug* in = bench.Input(m, u"Input 1");      // driven by the bench from now on
//   const BenchCapture& out = bench.Probe(m, u"Output");
//   bench.SetVolts(in, 0, 5.0f);                 // the schedule: any time, any order
//   bench.SetStream(in, 200, [](int64_t t) { return 0.001f * t; });
//   bench.Start();
//   bench.Run(1000);                             // slices cut on internal-block boundaries
//   out.samples[t], out.states, out.values, bench.IsAsleep(m), bench.SleepTime(m)
//
// Inputs that are neither driven nor connected take their pin's default through the default
// setter at time 0, as in a patch. The run order is: driver, default setter, the modules in the
// order they were added (add upstream modules first), probe. Single-threaded; tests only.

#include "engine/core/testing/fake_audio_master.h"
#include "engine/voices/ug_container.h"
#include "registry/module_info.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class BenchDriver;
class BenchProbe;

// A stream-state change an output announced: 2 streaming, 1 a single value (or streaming stopped).
struct CapturedState
{
    int64_t time;
    int32_t state;
    bool operator==(const CapturedState&) const = default;
};

void PrintTo(const CapturedState& state, std::ostream* out);

// A value an output sent, as its raw bytes.
struct CapturedValue
{
    int64_t time;
    std::vector<uint8_t> bytes;

    template <typename T> T As() const
    {
        T value{};
        std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
        return value;
    }
};

// Everything one probed output produced while the bench ran.
struct BenchCapture
{
    std::vector<float> samples;        // audio outputs: the sample at each absolute time
    std::vector<CapturedState> states; // in arrival order
    std::vector<CapturedValue> values; // in arrival order; MIDI messages too
};

// One pin description as documents see it (help texts are not kept).
struct PinRow
{
    std::u16string name;
    int32_t direction; // 0 in, 1 out
    int32_t datatype;
    std::u16string defaultText;
    std::u16string metadata;
    int32_t flags;
    bool operator==(const PinRow&) const = default;
};

void PrintTo(const PinRow& row, std::ostream* out);

// The pins a module describes itself (DescribePins), in pin order.
std::vector<PinRow> describedPins(ug_base& module);
// The DSP pins of a registered type, in pin-id order.
std::vector<PinRow> typePins(const Module_Info& type);
// The process-wide registry's type for `id`; throws when the id is not registered.
Module_Info& registeredType(std::u16string_view id);

// A test-name fragment of a module id: its letters and digits ("Switch (Many->1)" -> "SwitchMany1").
std::string testNameOf(std::u16string_view id);

// The bench's internal block size unless a test chooses another.
constexpr int32_t kBenchBlockSize = 96;

// The start of the slice in which a module whose inputs became constant at `time` falls asleep: it
// writes one block from `time` and sleeps in the next slice (slices are whole blocks of `blockSize`).
constexpr int64_t sleepSliceAfter(int64_t time, int32_t blockSize = kBenchBlockSize)
{
    return (time + 2 * blockSize - 1) / blockSize * blockSize;
}

class ModuleTestBench
{
public:
    explicit ModuleTestBench(float sampleRate = 48000.0f, int32_t blockSize = kBenchBlockSize);
    ~ModuleTestBench();
    ModuleTestBench(const ModuleTestBench&) = delete;
    ModuleTestBench& operator=(const ModuleTestBench&) = delete;

    // Makes a module of `type`, adds it to the container and sets it up from a "Module" element
    // whose "Plugs" children are `plugsXml` (for example R"(<Plug AutoCopy="2"/>)" for one more
    // auto-duplicated plug, or R"(<Plug EnumList="a,b,c"/>)"). Before Start. Null when the type
    // makes no module.
    ug_base* AddModule(Module_Info& type, std::string_view plugsXml = {});

    // The bench drives this input from now on (before Start); the schedule below feeds it.
    UPlug* Input(ug_base* module, std::u16string_view pinName);
    UPlug* Input(UPlug* input);
    // Connects an output of one module to an input of another (before Start).
    void Connect(UPlug* output, UPlug* input);
    // Captures what the output produces from Start on (before Start).
    const BenchCapture& Probe(ug_base* module, std::u16string_view pinName);
    const BenchCapture& Probe(UPlug* output);

    // The schedule of a driven input. An audio input holds `volts` from `time` on and announces a
    // single value there, or streams `signal` (sample at absolute time -> float sample) from `time`
    // on and announces streaming. Other inputs receive a value at `time`. Times at or after the
    // bench's clock.
    void SetVolts(UPlug* input, int64_t time, float volts);
    void SetStream(UPlug* input, int64_t time, std::function<float(int64_t time)> signal);
    void SetValue(UPlug* input, int64_t time, float value);
    void SetValue(UPlug* input, int64_t time, int32_t value);
    void SetValue(UPlug* input, int64_t time, std::u16string_view text);
    // Runs `action` in the driver's turn of the slice holding `time`, before the modules run; it may
    // queue events stamped `time` on them.
    void At(int64_t time, std::function<void(int64_t time)> action);

    // Applies defaults and starts the driver, the default setter, the modules and the probe.
    void Start();
    // Runs `samples` samples as host blocks of `hostBlockSize` samples, each cut at the internal
    // block boundaries the way the engine cuts them.
    void Run(int64_t samples);
    // Runs one internal block at a time until `done` answers true, pausing between blocks so that
    // work handed to other threads can finish; false when it is still not done after about 5 s.
    bool RunUntil(const std::function<bool()>& done);
    // Gives the master a runtime shell (file names, the DSP-to-controller queue). Before Start.
    void SetShell(ITsShellDsp* shell) { master_.SetShell(shell); }

    int64_t Clock() const { return master_.sampleClock; }
    bool IsAsleep(const ug_base* module) const;
    // The start of the slice in which the module last fell asleep; -1 while it is awake.
    int64_t SleepTime(const ug_base* module) const;

    FakeAudioMaster& Master() { return master_; }

    // Host block size for Run; the internal block size unless a test sets another.
    int32_t hostBlockSize;

private:
    void RunSlice(int32_t samples);

    FakeAudioMaster master_;
    ug_container container_;
    BenchDriver* driver_;
    BenchProbe* probe_;
    std::vector<ug_base*> modules_;
    std::map<const ug_base*, int64_t> sleepTimes_;
    bool started_ = false;
};
