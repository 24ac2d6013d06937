/*
 * Links a container's patch manager to MIDI input, to the host transport and to the
 * controller-queue clock. Start registers for transport reports and restores the container's
 * tuning. In the top container of the patch's own master, Start also queues a tick event that
 * DispatchEvent services and queues again. ForwardHostTransport compares each block's transport
 * with the last* members and sends what changed as 4-byte raw controller values. While the host
 * plays, ProcessSongPosition advances lastSongPosition_ by quarterNotesPerSample_ per sample, and
 * SendSongPositionAt stamps whole quarters and cycle ends at exact sample offsets. Every
 * patch-manager call goes through ServedPatchManager and does nothing without a container.
 */
#include "engine/automation/ug_patch_automator.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/module_flags.h"
#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/util/float_to_int.h"
#include "engine/util/host_controls.h"
#include "engine/voices/ug_container.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Pins of the static table.
constexpr int32_t kMidiOutPin = 2;
constexpr int32_t kHiddenOutputPin = 3;
constexpr int32_t kSendAllPin = 4;

// Controller ids of the transport host controls.
constexpr int32_t kTempoController = 0x8000000;
constexpr int32_t kPlayingController = 0x9000000;
constexpr int32_t kSongPositionController = 0xA000000;
constexpr int32_t kBarStartController = 0x1C000000;
constexpr int32_t kNumeratorController = 0x1D000000;
constexpr int32_t kDenominatorController = 0x1E000000;

// Time-information flags.
constexpr int32_t kPlaying = 0x2;
constexpr int32_t kCycleActive = 0x4;
constexpr int32_t kCyclePositionsValid = 0x1000;

// Used below as the target tick rate when the tick interval is rounded to whole blocks.
constexpr int32_t kGuiServicesPerSecond = 60;
} // namespace

ug_patch_automator::ug_patch_automator()
{
    flags |= module_flags::kMarksUpstream;
}

// Only pin 4 gets a value pointer, so that pin writes straight into sendAllOnPatchChange_; pins 2
// and 3 keep their plugs, and other ids are ignored.
void ug_patch_automator::BindPlugById(int32_t pinId, UPlug* plug)
{
    switch (pinId)
    {
    case kMidiOutPin:
        midiOut_ = plug;
        break;
    case kHiddenOutputPin:
        hiddenOutput_ = plug;
        break;
    case kSendAllPin:
        plug->valuePointer = &sendAllOnPatchChange_;
        break;
    default:
        break;
    }
}

IDspPatchManager* ug_patch_automator::ServedPatchManager()
{
    return patchManagerContainer ? patchManagerContainer->PatchManager() : nullptr;
}

int32_t ug_patch_automator::Start()
{
    audioMaster->AddTransportListener(this);
    container = patchManagerContainer;

    // The first start of a container keeps its tuning; later starts (after a rebuild) take it back.
    if (ITsShellDsp* shell = audioMaster->Shell(); shell && patchManagerContainer)
    {
        const ByteView current(reinterpret_cast<const uint8_t*>(tuning.data()), sizeof tuning);
        ByteView kept;
        // The current bytes are passed as the fallback. When kept still points at tuning itself,
        // nothing was stored before and the tuning stays as it is.
        shell->GetPersistentValue(kept, patchManagerContainer->handle, HC_VOICE_TUNING, current);
        // Otherwise the stored bytes are copied over the tuning, at most sizeof tuning of them.
        if (kept.data() != current.data())
            std::memcpy(tuning.data(), kept.data(), std::min(kept.size(), sizeof tuning));
    }

    ug_midi_device::Start();
    // The patch manager is told to expect MIDI only when this module receives MIDI.
    if (IDspPatchManager* manager = ServedPatchManager(); manager && ReceivesMidi())
        manager->ExpectMidi();

    if (sendAllOnPatchChange_)
    {
        if (IDspPatchManager* manager = ServedPatchManager())
            manager->ApplyCurrentProgram();
    }

    // Only the top container of the patch's own master services the controller-to-DSP queue.
    const bool top = patchManagerContainer && patchManagerContainer->ParentContainer() == nullptr;
    if (top && audioMaster->IsPatchMaster())
    {
        // Example at 44100 Hz with 64-sample blocks: 44100 / (64 * 60) = 11, so the interval is
        // 704 samples, about 62.6 ticks a second. Both the block size and the multiplier are held
        // at 1 or more, so the interval is never 0.
        const int32_t blockSize = std::max(audioMaster->BlockSize(), 1);
        const float rate = audioMaster->SampleRate();
        const int32_t wholeRate = truncToInt32(std::max(rate, 0.0f));
        tickInterval_ = blockSize * std::max(1, wholeRate / (blockSize * kGuiServicesPerSecond));
        // The first tick comes one interval after the current clock; the ticks arrive as events,
        // so the module does no per-sample work here.
        QueueEvent(new TimedEvent(clock + tickInterval_, event_kind::kControllerQueueTick));
        processRoutine = &ug_base::ProcessNothing;
    }
    return 0;
}

void ug_patch_automator::DispatchEvent(const TimedEvent* event)
{
    if (event->kind != event_kind::kControllerQueueTick)
    {
        ug_midi_device::DispatchEvent(event);
        return;
    }
    audioMaster->ServiceGuiQueue();
    // Each tick queues the next one interval later, which keeps the chain going for as long as
    // ticks are dispatched.
    QueueEvent(new TimedEvent(clock + tickInterval_, event_kind::kControllerQueueTick));
}

void ug_patch_automator::ReceiveMidiMessage(int32_t byteCount, const uint8_t* bytes)
{
    // The message is stamped with this module's clock.
    if (IDspPatchManager* manager = ServedPatchManager())
        manager->OnMidi(this, clock, bytes, byteCount, false);
}

void ug_patch_automator::SetRaw(int64_t timestamp, int32_t controllerId, const void* value)
{
    if (IDspPatchManager* manager = ServedPatchManager())
        manager->SetControllerValueRaw(timestamp, controllerId, value, 4);
}

void ug_patch_automator::ForwardHostTransport(const TransportRecord& transport)
{
    if (!transportForwarding_)
        return;
    Wake();

    // Tempo is compared as float, so changes below float precision send nothing. On the first
    // report lastTempo_ is 0. The playing record is then set to the inverse of the playing bit, so
    // the check below always reports the state. For example, a playing host gives 0 against 2.
    if (static_cast<float>(transport.tempo) != static_cast<float>(lastTempo_))
    {
        // The first report also reports the playing state.
        if (!(lastTempo_ > 0.0))
            lastPlayingBits_ = ~transport.flags & kPlaying;
        lastTempo_ = transport.tempo;
        const float tempo = static_cast<float>(transport.tempo);
        SetRaw(clock, kTempoController, &tempo);
        // Quarter notes per sample is tempo / 60 / sample rate. For example, 120 BPM at 48000 Hz
        // gives 2 / 48000, about 0.0000417.
        quarterNotesPerSample_ = (1.0 / 60.0) / SampleRate() * transport.tempo;
    }
    if (transport.timeSigNumerator != lastNumerator_)
    {
        lastNumerator_ = transport.timeSigNumerator;
        SetRaw(clock, kNumeratorController, &lastNumerator_);
    }
    if (transport.timeSigDenominator != lastDenominator_)
    {
        lastDenominator_ = transport.timeSigDenominator;
        SetRaw(clock, kDenominatorController, &lastDenominator_);
    }
    if (transport.barStartPos != lastBarStart_)
    {
        lastBarStart_ = transport.barStartPos;
        const float barStart = static_cast<float>(transport.barStartPos);
        SetRaw(clock, kBarStartController, &barStart);
    }

    const int32_t playingBits = transport.flags & kPlaying;
    if (playingBits != lastPlayingBits_)
    {
        lastPlayingBits_ = playingBits;
        // The playing state goes through RouteControllerValue as 1 or 0 rather than through
        // SetRaw.
        if (IDspPatchManager* manager = ServedPatchManager())
            manager->RouteControllerValue(container, clock, kPlayingController, playingBits ? 1.0f : 0.0f,
                                          true, true);
        if (playingBits)
        {
            processRoutine = static_cast<ProcessRoutine>(&ug_patch_automator::ProcessSongPosition);
        }
        else
        {
            lastSongPosition_ = transport.ppqPos;
            const float position = static_cast<float>(transport.ppqPos);
            SetRaw(clock, kSongPositionController, &position);
            // On stop, the host position is sent once and recorded, so the drift check below finds
            // no difference and does not send it a second time.
            processRoutine = &ug_base::SleepWhenIdle;
        }
    }

    // A cycle counts only when both flags are set; otherwise cycleEnd_ at DBL_MAX keeps
    // ProcessSongPosition from ever wrapping.
    if ((transport.flags & kCycleActive) && (transport.flags & kCyclePositionsValid))
    {
        cycleStart_ = transport.cycleStartPos;
        cycleEnd_ = transport.cycleEndPos;
    }
    else
    {
        cycleEnd_ = DBL_MAX;
    }

    // ProcessSongPosition has already advanced lastSongPosition_ by its own estimate. A host
    // position more than 0.0001 quarter notes away from it, as after a jump or loop, is sent as
    // is.
    const double drift = lastSongPosition_ - transport.ppqPos;
    lastSongPosition_ = transport.ppqPos;
    if (drift < -0.0001 || drift > 0.0001)
    {
        const float position = static_cast<float>(transport.ppqPos);
        SetRaw(clock, kSongPositionController, &position);
    }
}

void ug_patch_automator::ProcessSongPosition(int32_t blockPosition, int32_t sampleCount)
{
    // The target is the estimated position at the end of this block.
    double target = lastSongPosition_ + sampleCount * quarterNotesPerSample_;
    if (cycleEnd_ < target)
    {
        // Example: with cycle 4 to 8, last position 7.99 and target 8.01, position 4 goes out at
        // the sample that reaches 8, and the target becomes 4.01.
        SendSongPositionAt(cycleEnd_, cycleStart_);
        target -= cycleEnd_ - cycleStart_;
    }
    else if (std::floor(target) != static_cast<double>(lastWholeQuarterSent_))
    {
        // Example: with 3 last sent and a target of 4.02, position 4 goes out at the sample that
        // reaches 4. At most one boundary is sent per block.
        SendSongPositionAt(std::floor(target), std::floor(target));
    }
    lastSongPosition_ = target;
}

void ug_patch_automator::SendSongPositionAt(double boundary, double value)
{
    // A boundary already passed sends nothing. So does a tempo of zero or NaN, which also avoids
    // dividing by zero.
    if (boundary < lastSongPosition_ || !(quarterNotesPerSample_ > 0.0))
        return;
    const double offset = (boundary - lastSongPosition_) / quarterNotesPerSample_;
    const double wholeSamples = std::ceil(offset);
    // The offset is rounded up to a whole sample, and the value is advanced by what the position
    // passes in that remainder. Example with 0.001 per sample, last 3.9995 and boundary 4: offset
    // 0.5, one sample, value 4.0005.
    const float position = static_cast<float>((wholeSamples - offset) * quarterNotesPerSample_ + value);
    // This is recorded before the size check, so a dropped send is not retried for the same
    // quarter.
    lastWholeQuarterSent_ = floorToInt32(value);
    // Offsets beyond the span cannot occur for boundaries inside it; a huge one is not sent.
    if (wholeSamples > static_cast<double>(INT32_MAX))
        return;
    SetRaw(clock + static_cast<int64_t>(wholeSamples), kSongPositionController, &position);
}
