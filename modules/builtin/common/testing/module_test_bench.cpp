/*
 * Runs modules under test in a container on a fake audio master, alongside two helper modules. A
 * driver's outputs feed the chosen inputs from time-ordered schedules, and a probe's inputs record
 * the chosen outputs' samples, stream states and values. A test adds modules from their plugs XML,
 * picks inputs and outputs, schedules volts, streams, values and actions, then runs; Run calls
 * Start first when needed. Run cuts the samples into host blocks and each block into slices that
 * stop at the master's block boundary. After each slice it records when each added module fell
 * asleep.
 */
#include "modules/builtin/common/testing/module_test_bench.h"

#include "engine/core/module_creation.h"
#include "engine/core/ug_base.h"
#include "engine/events/samp_block.h"
#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"
#include "registry/module_factory.h"
#include "registry/module_info.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

// Feeds driven inputs: one output plug per input, written and announced by a schedule.
class BenchDriver : public ug_base
{
public:
    // One entry of a schedule; which fields matter depends on the kind.
    struct Step
    {
        enum Kind
        {
            Volts,  // audio: a static value from `time` on
            Stream, // audio: `signal` from `time` on
            Value,  // other datatypes: `bytes` sent at `time`
            Action, // `action` called in the driver's turn
        };
        int64_t time;
        Kind kind;
        float sample = 0.0f;
        std::function<float(int64_t)> signal = {};
        std::vector<uint8_t> bytes = {};
        std::function<void(int64_t)> action = {};
    };

    BenchDriver() { processRoutine = static_cast<ProcessRoutine>(&BenchDriver::Drive); }

    ug_base* CreateInstance() override { return new BenchDriver(); }

    // Each driven input gets one output of this module with the input's datatype; a second call
    // for the same input changes nothing.
    void AddFeed(UPlug* input)
    {
        if (feeds_.contains(input))
            return;
        auto* output = new UPlug(this, DIR_OUT, input->datatype);
        AddPlug(output);
        output->CreateStorage();
        ConnectPlugs(this, output, input);
        // An empty connection list after connecting is taken to mean the input already had a
        // source.
        if (output->connections.empty())
            throw std::logic_error("the bench cannot drive an input that already has a source");
        feeds_[input].output = output;
    }

    void Add(UPlug* input, Step step)
    {
        auto it = feeds_.find(input);
        if (it == feeds_.end())
            throw std::logic_error("schedule for an input that the bench does not drive");
        Insert(it->second, std::move(step));
    }

    void AddAction(Step step) { Insert(actions_, std::move(step)); }

private:
    struct Feed
    {
        UPlug* output = nullptr;
        std::vector<Step> steps; // by time; equal times keep their order
        size_t next = 0;         // the first step not yet reached
        const Step* active = nullptr;
    };

    static void Insert(Feed& feed, Step step)
    {
        // This finds the first step later than the new one, searching only from next on. A step
        // whose time has already passed therefore lands at next and is still reached in the next
        // slice.
        auto later = [](const Step& s, int64_t t) { return s.time <= t; };
        auto at = std::lower_bound(feed.steps.begin() + static_cast<std::ptrdiff_t>(feed.next),
                                   feed.steps.end(), step.time, later);
        // Inserting moves the steps: the active one is found again by position.
        const auto activeIndex = feed.active ? feed.active - feed.steps.data() : -1;
        // The insertion point is never before next, and active is at most next − 1, so its index
        // stays valid.
        feed.steps.insert(at, std::move(step));
        feed.active = activeIndex >= 0 ? feed.steps.data() + activeIndex : nullptr;
    }

    void Drive(int32_t position, int32_t count)
    {
        const int64_t begin = clock;
        const int64_t end = clock + count;
        // Actions due before the slice ends run before the feeds are written, each once; one whose
        // time has passed gets the slice's start as its time.
        for (; actions_.next < actions_.steps.size() && actions_.steps[actions_.next].time < end;
             ++actions_.next)
        {
            const Step& step = actions_.steps[actions_.next];
            step.action(std::max(step.time, begin));
        }
        for (auto& [input, feed] : feeds_)
        {
            if (feed.output->datatype == DT_VOLTS)
                DriveAudio(feed, position, begin, end);
            else
                DriveValues(feed, begin, end);
        }
    }

    static void DriveAudio(Feed& feed, int32_t position, int64_t begin, int64_t end)
    {
        float* samples = feed.output->SampleBlock()->samples + position;
        for (int64_t t = begin; t < end; ++t)
        {
            // Every step reached by time t is applied in order, each announcing its stream state
            // at t, and the last one gives the sample. Before the first step the input gets 0.
            while (feed.next < feed.steps.size() && feed.steps[feed.next].time <= t)
            {
                feed.active = &feed.steps[feed.next++];
                feed.output->SendStreamState(t, feed.active->kind == Step::Stream
                                                    ? stream_state::kStreaming
                                                    : stream_state::kSingleValue);
            }
            float sample = 0.0f;
            if (feed.active)
                sample = feed.active->kind == Step::Stream ? feed.active->signal(t) : feed.active->sample;
            samples[t - begin] = sample;
        }
    }

    static void DriveValues(Feed& feed, int64_t begin, int64_t end)
    {
        // Values due before the slice ends are sent; a late one is sent at the slice's start.
        for (; feed.next < feed.steps.size() && feed.steps[feed.next].time < end; ++feed.next)
        {
            const Step& step = feed.steps[feed.next];
            feed.output->SendValue(std::max(step.time, begin), static_cast<int32_t>(step.bytes.size()),
                                   step.bytes.data());
        }
    }

    std::map<UPlug*, Feed> feeds_;
    Feed actions_;
};

// Captures probed outputs: one input plug per output; audio samples every slice, stream states and
// values as they arrive.
class BenchProbe : public ug_base
{
public:
    BenchProbe() { processRoutine = static_cast<ProcessRoutine>(&BenchProbe::Capture); }

    ug_base* CreateInstance() override { return new BenchProbe(); }

    const BenchCapture& AddProbe(UPlug* output)
    {
        // The capture is kept behind a unique_ptr so the returned reference survives later probes.
        // The i-th probe's capture pairs with plugs[i] and with pin index i.
        auto* input = new UPlug(this, DIR_IN, output->datatype);
        AddPlug(input);
        input->CreateStorage();
        ConnectPlugs(this, output, input);
        captures_.push_back(std::make_unique<BenchCapture>());
        return *captures_.back();
    }

    void DispatchEvent(const TimedEvent* event) override
    {
        // Value and MIDI bytes go to values; other pin events become states, streaming for
        // kStreaming and single value otherwise. Every event is still passed on to the base
        // dispatch.
        const bool captured = event_kind::isPinEvent(event->kind) || event->kind == event_kind::kMidi;
        if (captured && event->pinIndex >= 0 && static_cast<size_t>(event->pinIndex) < captures_.size())
        {
            BenchCapture& capture = *captures_[static_cast<size_t>(event->pinIndex)];
            if (event->kind == event_kind::kPinValue || event->kind == event_kind::kMidi)
            {
                const auto* bytes = static_cast<const uint8_t*>(event->Data());
                capture.values.push_back({event->timestamp, {bytes, bytes + std::max(event->size, 0)}});
            }
            else
            {
                capture.states.push_back({event->timestamp, event->kind == event_kind::kStreaming
                                                                ? stream_state::kStreaming
                                                                : stream_state::kSingleValue});
            }
        }
        ug_base::DispatchEvent(event);
    }

private:
    void Capture(int32_t position, int32_t count)
    {
        for (size_t i = 0; i < captures_.size(); ++i)
        {
            // Only audio inputs have sample blocks; each slice appends [position, position +
            // count), so samples hold the whole run in order.
            const USampBlock* block = plugs[i]->datatype == DT_VOLTS ? plugs[i]->SampleBlock() : nullptr;
            if (block)
                captures_[i]->samples.insert(captures_[i]->samples.end(), block->samples + position,
                                             block->samples + position + count);
        }
    }

    std::vector<std::unique_ptr<BenchCapture>> captures_;
};

// Both helper modules join the container before any module under test.
ModuleTestBench::ModuleTestBench(float sampleRate, int32_t blockSize)
    : hostBlockSize(blockSize), driver_(new BenchDriver()), probe_(new BenchProbe())
{
    master_.sampleRate = sampleRate;
    master_.blockSize = blockSize;
    container_.audioMaster = &master_;
    container_.AddModule(driver_);
    container_.AddModule(probe_);
    driver_->audioMaster = &master_;
    probe_->audioMaster = &master_;
}

ModuleTestBench::~ModuleTestBench() = default;

ug_base* ModuleTestBench::AddModule(Module_Info& type, std::string_view plugsXml)
{
    // Answers null when the factory makes no module of this type.
    ug_base* module = CreateModule(type);
    if (!module)
        return nullptr;
    container_.AddModule(module);

    // Ids count from 1 in the order modules are added: the first module gets Id 1.
    const std::string xml = "<Module Id=\"" + std::to_string(modules_.size() + 1) + "\"><Plugs>" +
                            std::string(plugsXml) + "</Plugs></Module>";
    TiXmlDocument document;
    document.Parse(xml.c_str());
    if (!document.RootElement())
        throw std::invalid_argument("the plugs text does not parse: " + std::string(plugsXml));
    const PackedXml packed(document);
    module->SetupFromXml(&master_, *packed.RootElement());

    modules_.push_back(module);
    // −1 means awake; RunSlice keeps this entry up to date.
    sleepTimes_[module] = -1;
    return module;
}

UPlug* ModuleTestBench::Input(ug_base* module, std::u16string_view pinName)
{
    UPlug* input = module->FindPlugByName(pinName);
    if (!input)
        throw std::invalid_argument("no such pin");
    return Input(input);
}

UPlug* ModuleTestBench::Input(UPlug* input)
{
    driver_->AddFeed(input);
    return input;
}

void ModuleTestBench::Connect(UPlug* output, UPlug* input)
{
    ug_base::ConnectPlugs(output->owner, output, input);
}

const BenchCapture& ModuleTestBench::Probe(ug_base* module, std::u16string_view pinName)
{
    UPlug* output = module->FindPlugByName(pinName);
    if (!output)
        throw std::invalid_argument("no such pin");
    return Probe(output);
}

const BenchCapture& ModuleTestBench::Probe(UPlug* output)
{
    return probe_->AddProbe(output);
}

void ModuleTestBench::SetVolts(UPlug* input, int64_t time, float volts)
{
    // Volts are stored at a tenth, so 5 V is written as 0.5.
    driver_->Add(input, {time, BenchDriver::Step::Volts, volts * 0.1f});
}

void ModuleTestBench::SetStream(UPlug* input, int64_t time, std::function<float(int64_t)> signal)
{
    driver_->Add(input, {time, BenchDriver::Step::Stream, 0.0f, std::move(signal)});
}

void ModuleTestBench::SetValue(UPlug* input, int64_t time, float value)
{
    // The value's bytes in the host's byte order: four for a float.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    driver_->Add(input, {time, BenchDriver::Step::Value, 0.0f, {}, {bytes, bytes + sizeof value}});
}

void ModuleTestBench::SetValue(UPlug* input, int64_t time, int32_t value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    driver_->Add(input, {time, BenchDriver::Step::Value, 0.0f, {}, {bytes, bytes + sizeof value}});
}

void ModuleTestBench::SetValue(UPlug* input, int64_t time, std::u16string_view text)
{
    // The UTF-16 code units as bytes, with no terminator: u"ab" sends 4 bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    driver_->Add(input,
                 {time, BenchDriver::Step::Value, 0.0f, {}, {bytes, bytes + text.size() * sizeof(char16_t)}});
}

void ModuleTestBench::At(int64_t time, std::function<void(int64_t)> action)
{
    driver_->AddAction({time, BenchDriver::Step::Action, 0.0f, {}, {}, std::move(action)});
}

void ModuleTestBench::Start()
{
    // Defaults are applied before anything starts. The order below is: driver, then modules made
    // while applying defaults, then the added modules in order, then the probe.
    for (ug_base* module : modules_)
        module->ApplyDescriptionDefaults();

    driver_->Start();
    // The default setter (made while defaults were applied) sends before the modules run.
    for (ug_base* module : container_.Modules())
    {
        if (module != driver_ && module != probe_ && !sleepTimes_.contains(module))
            module->Start();
    }
    for (ug_base* module : modules_)
        module->Start();
    probe_->Start();
    started_ = true;
}

void ModuleTestBench::Run(int64_t samples)
{
    if (!started_)
        Start();
    while (samples > 0)
    {
        // Example with blockSize 96 and hostBlockSize 64. The first host block runs as one slice
        // of 64. The second starts 64 into the master's block, so toBoundary is 32: it runs as a
        // slice of 32 and then 32 more in the next master block.
        int64_t frames = std::min<int64_t>(samples, hostBlockSize);
        samples -= frames;
        while (frames > 0)
        {
            const int64_t toBoundary = master_.blockSize - (master_.sampleClock - master_.blockStartClock);
            const auto slice = static_cast<int32_t>(std::min(frames, toBoundary));
            RunSlice(slice);
            frames -= slice;
        }
    }
}

bool ModuleTestBench::RunUntil(const std::function<bool()>& done)
{
    // Five seconds of wall-clock time at most. done is checked before each block, so a condition
    // that already holds runs nothing and answers true.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        Run(master_.blockSize);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void ModuleTestBench::RunSlice(int32_t samples)
{
    // The recorded sleep time is the start of the slice in which the module fell asleep, so it is
    // exact only to a slice.
    const int64_t sliceStart = master_.sampleClock;
    master_.RunSlice(samples);
    for (auto& [module, sleepTime] : sleepTimes_)
    {
        // A module that ran in this slice has its clock at the slice's end, also when it fell asleep
        // in it (perhaps after being woken in it); one asleep since earlier stopped before.
        if (!module->sleeping)
            sleepTime = -1;
        else if (sleepTime < 0 || module->clock == master_.sampleClock)
            sleepTime = sliceStart;
    }
}

bool ModuleTestBench::IsAsleep(const ug_base* module) const
{
    return module->sleeping;
}

int64_t ModuleTestBench::SleepTime(const ug_base* module) const
{
    // −1 for a module the bench did not add, and for one that is awake.
    auto it = sleepTimes_.find(module);
    return it == sleepTimes_.end() ? -1 : it->second;
}

namespace
{
PinRow rowOf(const InterfaceObject& pin)
{
    return {pin.Name(), pin.Direction(), pin.Datatype(), pin.DefaultText(), pin.MetadataText(), pin.Flags()};
}
} // namespace

std::vector<PinRow> describedPins(ug_base& module)
{
    PinDescriptionList pins;
    module.DescribePins(pins);
    // Rows come in the order DescribePins lists the pins.
    std::vector<PinRow> rows;
    for (const auto& pin : pins)
        rows.push_back(rowOf(*pin));
    return rows;
}

std::vector<PinRow> typePins(const Module_Info& type)
{
    // Rows come in the order of the type's DspPins map.
    std::vector<PinRow> rows;
    for (const auto& [pinId, pin] : type.DspPins())
        rows.push_back(rowOf(*pin));
    return rows;
}

Module_Info& registeredType(std::u16string_view id)
{
    Module_Info* type = moduleFactory().FindModuleInfo(id);
    if (!type)
        throw std::invalid_argument("module id not registered");
    return *type;
}

// gtest finds these PrintTo overloads to show captured states and pin rows in failure messages.
void PrintTo(const CapturedState& state, std::ostream* out)
{
    *out << "{time " << state.time << ", state " << state.state << "}";
}

void PrintTo(const PinRow& row, std::ostream* out)
{
    *out << "{\"" << encodeUtf8(row.name) << "\", dir " << row.direction << ", datatype " << row.datatype
         << ", default \"" << encodeUtf8(row.defaultText) << "\", metadata \"" << encodeUtf8(row.metadata)
         << "\", flags 0x" << std::hex << row.flags << std::dec << "}";
}

std::string testNameOf(std::u16string_view id)
{
    // Keeps only ASCII letters and digits: u"Ab-c 2" gives "Abc2", and an id with none of them
    // gives an empty name.
    std::string name;
    for (char16_t c : id)
    {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            name += static_cast<char>(c);
    }
    return name;
}
