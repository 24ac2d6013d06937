#include "plugin/processor/vst3_processor.h"

#include "engine/master/plugin_io_layout.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/util/sample_rate_range.h"
#include "platform/timer_manager.h"
#include "plugin/factory/plugin_factory.h"
#include "plugin/factory/plugin_resources.h"
#include "plugin/preset_files/preset_owner.h"
#include "plugin/processor/bus_layout.h"
#include "plugin/protocol/connection_messages.h"
#include "plugin/protocol/left_out_modules_query.h"
#include "plugin/protocol/processor_state_chunk.h"

#include <algorithm>
#include <limits>
#include <string>

using namespace vst3;

namespace
{
constexpr const char16_t* kInputBusName = u"AudioInput";
constexpr const char16_t* kEventBusName = u"Event Input";

// The sample rate as the engine takes it: truncated, clamped into int32.
int32_t wholeSampleRate(double rate)
{
    if (!(rate > 0.0))
    {
        return 0;
    }
    return static_cast<int32_t>(std::min(rate, static_cast<double>(std::numeric_limits<int32_t>::max())));
}
} // namespace

ADelayProcessor::ADelayProcessor()
{
    // The host transport reads all zero until the first process call fills it.
    transport_.tempo = 0.0;
}

ADelayProcessor::~ADelayProcessor()
{
    messageSender_.Stop();
}

tresult ADelayProcessor::queryInterface(const TUID iid, void** obj)
{
    if (uidEqual(iid, ILeftOutModules::iid))
    {
        *obj = &leftOutModulesFace();
        return kResultOk;
    }
    return AudioEffect::queryInterface(iid, obj);
}

tresult ADelayProcessor::initialize(FUnknown* context)
{
    stereoPairs_ = pluginFactory().Settings().outputsAsStereoPairs;
    runtime_.SetShellServices(this);
    // The engine is built at activation, when the rate and block size are known; the buses come
    // from the document alone.
    const tresult result = AudioEffect::initialize(context);
    if (result == kResultOk)
    {
        DeclareBuses(ReadPluginIoLayout(pluginResources().LoadDataResource("dsp.ts.xml")));
    }
    messageSender_.Start(runtime_.DspToGuiQueueForReader());
    return result;
}

void ADelayProcessor::RebuildEngine()
{
    const std::string_view patch = pluginResources().LoadDataResource("dsp.ts.xml");
    const ProcessSetup& setup = processSetup();
    // The rebuild empties the DSP-to-controller queue; the message thread keeps out meanwhile.
    const auto paused = messageSender_.PauseReading();
    runtime_.Rebuild(wholeSampleRate(setup.sampleRate), setup.maxSamplesPerBlock, patch, latencyMode_, false);
}

void ADelayProcessor::DeclareBuses(const PluginIoLayout& layout)
{
    const int32_t inputs = layout.inputs;
    const int32_t outputs = layout.outputs;
    inputChannels_.assign(static_cast<std::size_t>(std::max(inputs, 0)), nullptr);
    outputChannels_.assign(static_cast<std::size_t>(std::max(outputs, 0)), nullptr);
    inputBusWidths_.clear();
    outputBusWidths_.clear();

    for (const ChannelBus& bus : channelBuses(inputs, stereoPairs_))
    {
        addAudioInput(kInputBusName, bus.stereo ? SpeakerArr::kStereo : SpeakerArr::kMono);
        inputBusWidths_.push_back(bus.stereo ? 2 : 1);
    }
    // An output bus is named after its first channel.
    for (const ChannelBus& bus : channelBuses(outputs, stereoPairs_))
    {
        addAudioOutput(pluginFactory().GetOutputBusName(bus.firstChannel),
                       bus.stereo ? SpeakerArr::kStereo : SpeakerArr::kMono);
        outputBusWidths_.push_back(bus.stereo ? 2 : 1);
    }
    if (layout.midiInput)
    {
        addEventInput(kEventBusName, 1);
    }
}

tresult ADelayProcessor::setActive(TBool state)
{
    if (state)
    {
        RebuildEngine();
    }
    active_.store(state != 0, std::memory_order_release);
    return kResultOk;
}

tresult ADelayProcessor::setupProcessing(ProcessSetup& setup)
{
    // The check is on the host's rate itself: within the range, the whole hertz the engine takes
    // from it are a rate it runs.
    if (active_.load(std::memory_order_acquire) || !isRunnableSampleRate(setup.sampleRate) ||
        setup.maxSamplesPerBlock < 1)
    {
        return kResultFalse;
    }
    return AudioEffect::setupProcessing(setup);
}

tresult ADelayProcessor::getState(IBStream* state)
{
    std::string text;
    runtime_.CapturePatchState(text);
    if (text.empty() && !runtime_.AudioMaster() && hostContext())
    {
        // Initialised, and nothing restored before the first activation: the patch's own values
        // need an engine. Built at the setup given so far, so an activation at that setup keeps it.
        RebuildEngine();
        runtime_.CapturePatchState(text);
    }
    return writeProcessorStateChunk(state, text) ? kResultOk : kResultFalse;
}

tresult ADelayProcessor::setState(IBStream* state)
{
    const std::optional<std::string> text = readProcessorStateChunk(state);
    // A chunk that does not read, an empty text, a text that is no state or one made for another
    // plug-in changes nothing: the rule every preset file is held to.
    preset_files::PresetOwnerIds owner;
    owner.pluginId = presetPluginId();
    if (!text || preset_files::presetTextRefusal(*text, owner))
    {
        return kResultFalse;
    }
    if (!runtime_.AudioMaster() && hostContext() && runtime_.StateWaitsForBuild())
    {
        // A second state before the first activation names values on top of the first, as it does
        // once the engine runs: the engine is built at the setup given so far (an activation at
        // that setup keeps it) and applies both in turn.
        RebuildEngine();
    }
    return runtime_.RestorePatchState(*text) ? kResultOk : kResultFalse;
}

tresult ADelayProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                            SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs || inputs[0] != outputs[0])
    {
        return kResultFalse;
    }
    return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

uint32 ADelayProcessor::getLatencySamples()
{
    return static_cast<uint32>(std::max(runtime_.Latency(), 0));
}

tresult ADelayProcessor::notify(IMessage* message)
{
    // Under the GUI lock: the retry timer's ticks write to the same queue.
    auto lock = TimerManager::Instance().LockGui();
    const tresult result = writeBinaryMessage(message, runtime_.GuiToDspQueue());
    guiToDspRetry_.AfterWrite();
    return result == kResultFalse ? AudioEffect::notify(message) : result;
}
