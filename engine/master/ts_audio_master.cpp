#include "engine/master/ts_audio_master.h"

#include "engine/automation/ug_patch_automator.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/module_flags.h"
#include "engine/core/shared_tables.h"
#include "engine/core/ug_base.h"
#include "engine/master/ug_oversampler.h"
#include "engine/master/ug_vst_io.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <utility>

namespace
{
int32_t latencyLimitForMode(float sampleRate, int32_t latencyMode)
{
    switch (latencyMode)
    {
    case 1:
        return static_cast<int32_t>(sampleRate * 0.05f); // 50 ms
    case 2:
        return static_cast<int32_t>(sampleRate); // one second
    default:
        return 0;
    }
}

// VST 2.4 time-information flags.
constexpr int32_t kTransportPlaying = 0x2;
constexpr int32_t kPpqPositionValid = 0x200;
constexpr int32_t kBarsValid = 0x800;
} // namespace

TsAudioMaster::TsAudioMaster(float sampleRate, ITsShellDsp* shell, int32_t latencyMode)
    : shell_(shell), sampleRate_(sampleRate), latencyLimit_(latencyLimitForMode(sampleRate, latencyMode)),
      guiServiceInterval_(static_cast<int32_t>(sampleRate) / 60)
{
    RegisterHandle(this, kHandle);
}

TsAudioMaster::~TsAudioMaster()
{
    started_ = false;
    // What the modules and the master still hold goes back to the master's own stock, which goes with
    // it (before the event list's base); freed into the tearing-down thread's caches, payloads taken
    // from the stock would pile up there with every instance released.
    {
        event_memory::Stock::Scope stockEntered(eventStock_);
        delete topContainer_;
        while (TimedEvent* event = TakeEarliestEvent())
            delete event;
    }
}

void TsAudioMaster::SetBlockSize(int32_t blockSize)
{
    blockSize_ = std::max(blockSize, 1);
}

void TsAudioMaster::AttachSharedTable(const std::u16string& name, LookupTable*& out, int32_t key,
                                      int32_t entryCount, bool integerTable, bool create, bool processWide)
{
    // A per-instance table belongs to the shell, so it outlives rebuilds of this master.
    const void* owner = processWide || !shell_ ? nullptr : shell_->InstanceKey();
    out = attachSharedTable(owner, name, key, entryCount, integerTable, create);
}

void TsAudioMaster::ServiceGuiQueue()
{
    if (shell_)
        shell_->ServiceGuiToDspQueue();
}

const TransportRecord* TsAudioMaster::TransportInfo(int32_t wantedFields)
{
    if (wantedFields & kPpqPositionValid)
    {
        if (transport_.flags & kTransportPlaying)
        {
            transport_.ppqPos = 0.0;
            if (wantedFields & kBarsValid)
                transport_.barStartPos = 0.0;
            transport_.samplesToNextClock = 0;
        }
        transport_.flags |= kPpqPositionValid;
    }
    return &transport_;
}

void TsAudioMaster::AddTransportListener(ug_base* module)
{
    // Cast once here rather than for every host block.
    if (auto* automator = dynamic_cast<ug_patch_automator*>(module))
        transportListeners_.push_back(automator);
    if (shell_)
        shell_->EnableTransportUpdates();
}

void TsAudioMaster::RequestReload()
{
    if (started_ && shell_)
        shell_->RequestReload();
}

void TsAudioMaster::SendFadeDone()
{
    IWriteableQue* queue = shell_ ? shell_->GuiQueue() : nullptr;
    // A message that cannot be written whole is not begun: a partial one would corrupt the stream.
    if (!queue || queue->FreeSpace() < static_cast<int32_t>(sizeof(QueMessageHeader)))
        return;
    my_msg_que_output_stream stream(*queue, kHandle, que_msg_id::fade);
    stream << int32_t{0};
    queue->Send();
}

void TsAudioMaster::ReportLatency(int32_t moduleHandle, int32_t samples)
{
    if (!shell_)
        return;
    auto& table = shell_->LatencyTable();
    auto it = table.find(moduleHandle);
    if (it == table.end())
    {
        if (samples == 0)
            return;
        table.emplace(moduleHandle, samples);
    }
    else
    {
        if (it->second == samples)
            return;
        it->second = samples;
    }
    latencyCheckRequested_ = true;
    serviceRequested_ = true;
}

void TsAudioMaster::ServiceRequests()
{
    serviceRequested_ = false;
    if (std::exchange(latencyCheckRequested_, false) && shell_)
    {
        // A module whose reported latency differs from the one it was built with needs a rebuild.
        for (const auto& [moduleHandle, samples] : shell_->LatencyTable())
        {
            auto* module = dynamic_cast<ug_base*>(FindByHandle(moduleHandle));
            if (module && module->latency != samples)
            {
                RequestReload();
                break;
            }
        }
    }
}

bool TsAudioMaster::ReceiveQueueMessage(int32_t targetHandle, int32_t id, my_input_stream& payload)
{
    dsp_msg_target* target = FindByHandle(targetHandle);
    if (!target)
        return false;
    target->ReceiveMessage(id, payload);
    return true;
}

void TsAudioMaster::QueueHostMidi(int32_t sampleOffset, const uint8_t* bytes, int32_t length)
{
    if (!vstIn_ || vstIn_->plugs.empty() || length <= 0)
        return;
    vstIn_->plugs[0]->SendValue(sampleClock_ + sampleOffset, length, bytes);
}

void TsAudioMaster::QueueHostMidiControl(int32_t sampleOffset, const uint8_t* bytes, int32_t length)
{
    hostMidiControls_.Add(*this, sampleOffset, bytes, length);
}

void TsAudioMaster::FlushHostMidiControls()
{
    hostMidiControls_.Flush(*this);
}

int32_t TsAudioMaster::PatchLatency() const
{
    return vstOut_ ? std::max(vstOut_->computedLatency, 0) : 0;
}

int32_t TsAudioMaster::PluginInputChannelCount() const
{
    return vstIn_ ? static_cast<int32_t>(vstIn_->plugs.size()) - 1 : 0;
}

int32_t TsAudioMaster::PluginOutputChannelCount() const
{
    return vstOut_ ? static_cast<int32_t>(vstOut_->plugs.size()) - 1 : 0;
}

bool TsAudioMaster::WantsMidiInput() const
{
    return vstIn_ && !vstIn_->plugs.empty() && !vstIn_->plugs[0]->connections.empty();
}

MidiOutRing* TsAudioMaster::PluginOutputMidiRing()
{
    return vstOut_ ? &vstOut_->Ring() : nullptr;
}

void TsAudioMaster::FinishFeedbackPairs()
{
    for (ug_base* module : feedbackModules_)
    {
        int32_t voiceIndex = (module->flags & module_flags::kPolyphonic) ? 1 : 0;
        // A pair that closes no loop deletes itself: the next clone is taken before each call.
        for (ug_base* half = module; half;)
        {
            ug_base* next = half->nextClone;
            half->BypassIfNoFeedback(voiceIndex++);
            half = next;
        }
    }
    feedbackModules_.clear();
}

TsAudioMaster* FindTsAudioMaster(const ug_base& module)
{
    // Modules inside an oversampled container reach it through their oversampler (and any further
    // out), each a module of the level around it.
    ITsAudioMaster* master = module.audioMaster;
    while (auto* oversampler = dynamic_cast<ug_oversampler*>(master))
        master = oversampler->audioMaster;
    return dynamic_cast<TsAudioMaster*>(master);
}
