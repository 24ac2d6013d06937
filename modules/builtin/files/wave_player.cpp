/*
 * Runs the audio side of both file players. Start fixes file mode once, PrepareFirstBlock loads
 * the patch's file on the spot, and later names reach a WorkerTask through requestName_ and the
 * loadWanted_/loadDone_ flags. Run takes any finished answer at the start of its range, then
 * either scans the gate sample by sample or renders the range whole. Play advances an 8.24 phase
 * through blocks from the WaveStream and blends two rows of the interpolation table. Readers pass
 * between threads only by swapping unique_ptrs, and the old reader is freed on the worker.
 */
#include "modules/builtin/files/wave_player.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/plug.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/atomic_wait.h"
#include "engine/util/datatypes.h"
#include "engine/util/float_to_int.h"
#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Pin indices in the order the Describe methods add them; reordering those calls breaks every
// plugs[] lookup.
enum Plug : int32_t
{
    kGate = 0,
    kPitchShift = 1,
    kLeftOut = 2,
    kRightOut = 3,
    kFileName = 4,
    kMode = 5,
};

constexpr int16_t kModeFile = 0;
constexpr int32_t kTaps = 8;
// In the 8.24 phase, the top 8 bits count whole frames and the low 24 hold the fraction. The
// fraction's top 5 bits (phase >> 19) pick one of 32 table rows, and its low 19 bits weigh that
// row against the next one, hence 33 rows.
constexpr uint32_t kPhaseFraction = 0xFFFFFF;
constexpr uint32_t kRowFraction = 0x7FFFF; // the phase below one interpolation row
constexpr float kRowScale = 524288.0f;     // 2^19
// The row blend comes out scaled by 2^19; 1/2^20 removes that scale and also halves the output
// level.
constexpr float kOutputScale = 1.0f / 1048576.0f;

// Sums 8 taps of two adjacent rows over frames spaced `stride` floats apart (one interleaved
// frame), then blends the two rows linearly. Example: a phase fraction of 0x440000 gives row 8 and
// a weight of 0x40000 = 2^18, halfway between rows 8 and 9.
float interpolate(const float* rowA, const float* rowB, float weight, const float* frames, int32_t stride)
{
    float a = 0.0f;
    float b = 0.0f;
    for (int32_t tap = 0; tap < kTaps; ++tap)
    {
        a += rowA[tap] * frames[tap * stride];
        b += rowB[tap] * frames[tap * stride];
    }
    return ((kRowScale - weight) * a + weight * b) * kOutputScale;
}
} // namespace

ug_wave_in::ug_wave_in()
    : loader_(
          [this]
          {
              LoadOnWorker();
              return std::chrono::milliseconds{0};
          })
{
}

ug_base* ug_wave_in::CreateInstance()
{
    return new ug_wave_in();
}

ug_base* ug_wave_player::CreateInstance()
{
    return new ug_wave_player();
}

void ug_wave_in::DescribeFilePlayerPins(PinDescriptionList& pins, std::u16string_view gateDefault)
{
    AddPinDescription(pins, nullptr, u"Gate", DIR_IN, DT_VOLTS, gateDefault, u"", PF_NONLINEAR_AUDIO_INPUT,
                      u"Triggers wave file playback", &gate_);
    AddPinDescription(pins, nullptr, u"Pitch Shift", DIR_IN, DT_VOLTS, u"5", u"100, 0, 10, 0",
                      PF_NONLINEAR_AUDIO_INPUT, u"1 Volt per Octave, 5V = Original Pitch", &pitch_);
    AddPinDescription(pins, nullptr, u"Left Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &left_);
    AddPinDescription(pins, nullptr, u"Right Out", DIR_OUT, DT_VOLTS, u"", u"", 0, u"", &right_);
    AddPinDescription(pins, &fileName_, u"File Name", DIR_IN, DT_TEXT, u"Wavefile", u"wav", PF_FILENAME,
                      u"Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default "
                      u"directory.",
                      nullptr);
}

void ug_wave_in::DescribePins(PinDescriptionList& pins)
{
    DescribeFilePlayerPins(pins, u"1");
    AddPinDescription(pins, &mode_, u"Mode", DIR_IN, DT_ENUM, u"1", u"File,Soundcard In", 0,
                      u"Selects either live audio or Wave file playback", nullptr);
}

void ug_wave_player::DescribePins(PinDescriptionList& pins)
{
    DescribeFilePlayerPins(pins, u"10");
}

int32_t ug_wave_in::Start()
{
    interpolation_ = SineInterpolationTable();
    shell_ = audioMaster->Shell();
    patchMaster_ = FindTsAudioMaster(*this);
    // The mode is read only here; a later Mode change just shows the restart message.
    fileMode_ = fileModeOnly_ || mode_ == kModeFile;
    loader_.Attach();
    ug_base::Start();
    if (!fileMode_)
    {
        processRoutine = &ug_base::ProcessNothing;
        SetOutputsState(clock, stream_state::kStreaming);
        return 0;
    }
    RefreshBlockSize();
    processRoutine = static_cast<ProcessRoutine>(&ug_wave_in::Run);
    SetOutputsState(clock, stream_state::kSingleValue);
    return 0;
}

void ug_wave_in::PrepareFirstBlock()
{
    if (!fileMode_)
        return;
    // As BeginLoad with the worker's part done here; the first block takes the answer.
    ApplyStartValues();
    // Copied rather than swapped, so fileName_ keeps the name and the later swap in TakeLoadResult
    // exchanges equal strings. Allocating is allowed here on the building thread.
    requestName_ = fileName_;
    loading_ = true;
    LoadRequestedName();
    // Setting loadDone_ without waking the worker makes the first Run take this answer at sample
    // 0, so a gate high from the first sample sounds.
    loadDone_.store(true, std::memory_order_release);
}

void ug_wave_in::InputStateChanged(int64_t time, UPlug* input, int32_t state)
{
    if (!fileMode_)
    {
        if (input == plugs[kMode] && time >= 6 && voice <= 1)
            PostGuiMessageBox(u"For change to take effect, Restart sound", 0);
        return;
    }
    if (input == plugs[kFileName])
    {
        // While a load is out, the worker owns requestName_, so a newer name is only flagged here;
        // TakeLoadResult starts its load.
        if (loading_)
            nameChanged_ = true;
        else
            BeginLoad();
    }
    else if (input == plugs[kPitchShift])
    {
        // A streaming pitch is reread every sample in Play; otherwise the increment is computed
        // once here.
        pitchState_ = static_cast<int8_t>(state);
        if (reader_)
            increment_ = IncrementFor(plugs[kPitchShift]->CurrentSample());
    }
    else if (input == plugs[kGate])
    {
        // The state is raised to at least kSingleValue, and gateChanged_ makes the next Run scan
        // the gate sample by sample.
        gateState_ = static_cast<int8_t>(std::max<int32_t>(state, stream_state::kSingleValue));
        gateChanged_ = true;
    }
    else if (fileModeOnly_ || input != plugs[kMode])
    {
        return;
    }
    else if (time >= 6 && voice <= 1)
    {
        PostGuiMessageBox(u"For change to take effect, Restart sound", 0);
    }
    // Each handled change restores Run, in case Run had put the module to sleep.
    RefreshBlockSize();
    processRoutine = static_cast<ProcessRoutine>(&ug_wave_in::Run);
}

void ug_wave_in::BeginLoad()
{
    // The swap passes the name to the worker without allocating; fileName_ holds the previous
    // request's text until TakeLoadResult swaps it back.
    requestName_.swap(fileName_);
    loading_ = true;
    loadWanted_.store(true, std::memory_order_release);
    loader_.Request();
    if (patchMaster_ && patchMaster_->OfflineProcessing())
        atomic_wait::waitWhile(loadDone_, false); // taken at the start of the next range
}

void ug_wave_in::LoadOnWorker()
{
    if (loadDone_.load(std::memory_order_acquire))
        return; // the answer is the audio thread's until it takes it
    // Frees the reader that TakeLoadResult handed back; a Request made only for that ends at the
    // next check.
    loaded_.reset();
    if (!loadWanted_.exchange(false, std::memory_order_acq_rel))
        return;
    LoadRequestedName();
    loadDone_.store(true, std::memory_order_release);
    atomic_wait::wakeOne(loadDone_);
}

void ug_wave_in::LoadRequestedName()
{
    loadError_.clear();
    // A request for the name already loaded is answered with no reader and loadUnchanged_, which
    // keeps playback going. A failed load clears loadedName_, so the same name is tried again.
    loadUnchanged_ = !loadedName_.empty() && requestName_ == loadedName_;
    if (!loadUnchanged_)
    {
        loadedName_.clear();
        // An empty name gives no reader and no error, so the module goes silent without a message.
        if (!requestName_.empty())
        {
            std::u16string path = requestName_;
            if (shell_)
                shell_->ResolveFileName(path, requestName_, u"wav");
            WaveStream::LoadResult result = WaveStream::Load(narrowUtf8Path(path));
            loaded_ = std::move(result.stream);
            if (loaded_)
                loadedName_ = requestName_;
            else if (!result.error.empty())
                loadError_ = decodeUtf8(result.error);
            else
                loadError_ = u"Can't open: " + path + u". Check: filename is correct, check it's a WAVE file";
        }
    }
}

void ug_wave_in::TakeLoadResult(int32_t position)
{
    loading_ = false;
    if (!loadUnchanged_)
    {
        if (playing_)
            EndPlayback(position);
        SetOutputsState(TimeAt(position), stream_state::kStatic);
        reader_.swap(loaded_); // the old reader goes back to the worker to be freed
        if (!reader_ && !loadError_.empty() && !errorShown_ && voice <= 1)
        {
            // Clones of further voices stay silent rather than repeat the message.
            PostGuiMessageBox(loadError_, 0);
            errorShown_ = true;
        }
        if (reader_)
            increment_ = IncrementFor(pitch_[position]);
    }
    // Must be cleared before any new Request: the worker skips all work while loadDone_ is set,
    // and an offline BeginLoad would stop waiting at once.
    loadDone_.store(false, std::memory_order_release);
    // The name loaded before the first block arrives again in it: that is no change.
    const bool newerName = nameChanged_ && fileName_ != requestName_;
    nameChanged_ = false;
    if (newerName)
    {
        BeginLoad(); // fileName_ holds the newer name
    }
    else
    {
        fileName_.swap(requestName_); // the pin's value again
        if (!loadUnchanged_)
            loader_.Request(); // frees the old reader
    }
    RefreshBlockSize();
}

void ug_wave_in::Run(int32_t start, int32_t count)
{
    // More than once when a newer name was loaded at once (rendering offline).
    while (loading_ && loadDone_.load(std::memory_order_acquire))
        TakeLoadResult(start);
    const bool wasPlaying = playing_;
    // gateChanged_ stays set while there is no reader, so a gate raised before a file loads starts
    // playback once a reader arrives.
    if (reader_ && (gateChanged_ || gateState_ == stream_state::kStreaming))
        WatchGate(start, count);
    else
        Render(start, count);

    const bool gatePending = reader_ && (gateChanged_ || gateState_ == stream_state::kStreaming);
    // Counted from the first range without playback, so that a whole block of silence is written
    // over the buffers before the module sleeps.
    if (!wasPlaying && !playing_ && !loading_ && !gatePending)
    {
        blockCount -= count;
        if (blockCount <= 0)
            processRoutine = &ug_base::SleepWhenIdle;
    }
}

void ug_wave_in::WatchGate(int32_t start, int32_t count)
{
    const int32_t end = start + count;
    int32_t rendered = start;
    // A rising edge restarts the file from its start at that sample, even mid-play. A falling edge
    // changes nothing here; Play passes the gate level to ReadBlock for each block it reads.
    for (int32_t i = start; i < end; ++i)
    {
        const bool high = gate_[i] > 0.0f;
        if (high == gateHigh_)
            continue;
        Render(rendered, i - rendered);
        rendered = i;
        gateHigh_ = high;
        if (high)
            StartPlayback(i);
    }
    Render(rendered, end - rendered);
    if (gateState_ != stream_state::kStreaming)
        gateChanged_ = false;
}

void ug_wave_in::Render(int32_t start, int32_t count)
{
    if (count <= 0)
        return;
    if (playing_)
    {
        Play(start, count);
        return;
    }
    std::fill(left_ + start, left_ + start + count, 0.0f);
    std::fill(right_ + start, right_ + start + count, 0.0f);
}

void ug_wave_in::StartPlayback(int32_t position)
{
    reader_->Rewind();
    phase_ = 0;
    readFrame_ = 0;
    // The first block is read with the hold argument true. A file that yields no frames leaves
    // playback off and the outputs unchanged.
    blockFrames_ = reader_->ReadBlock(true, block_);
    playing_ = blockFrames_ > 0;
    if (!playing_)
        return;
    SetOutputsState(TimeAt(position), stream_state::kStreaming);
    increment_ = IncrementFor(pitch_[position]);
}

void ug_wave_in::EndPlayback(int32_t position)
{

    playing_ = false;
    SetOutputsState(TimeAt(position), stream_state::kStatic);
    RefreshBlockSize();
}

void ug_wave_in::Play(int32_t start, int32_t count)
{

    const int32_t channels = reader_->Channels();
    const int32_t end = start + count;
    for (int32_t i = start; i < end; ++i)
    {
        if (pitchState_ == stream_state::kStreaming)
            increment_ = IncrementFor(pitch_[i]);
        // Carrying whole frames before the add keeps phase_ below 2^24, so adding an increment of
        // at most INT32_MAX never wraps the uint32.
        if (phase_ > kPhaseFraction)
        {
            readFrame_ += static_cast<int32_t>(phase_ >> 24);
            phase_ &= kPhaseFraction;
        }
        // This is a loop because a large increment can step past more than one block; readFrame_
        // stays counted from the new block_.
        while (readFrame_ >= blockFrames_)
        {
            readFrame_ -= blockFrames_;
            blockFrames_ = reader_->ReadBlock(gate_[i] > 0.0f, block_);
            // An empty block ends playback at this sample and zeroes the rest of the range.
            if (blockFrames_ == 0)
            {
                EndPlayback(i);
                std::fill(left_ + i, left_ + end, 0.0f);
                std::fill(right_ + i, right_ + end, 0.0f);
                return;
            }
        }
        const uint32_t row = phase_ >> 19;
        const float* rowA = interpolation_ + row * kTaps;
        const float* rowB = rowA + kTaps;
        const auto weight = static_cast<float>(phase_ & kRowFraction);
        // The 8 taps span frames readFrame_ - 3 through readFrame_ + 4, so the block must hold
        // readable frames on both sides of block_ + readFrame_.
        const float* frames = block_ + static_cast<ptrdiff_t>(readFrame_ - 3) * channels;
        const float left = interpolate(rowA, rowB, weight, frames, channels);
        left_[i] = left;
        right_[i] = channels == 2 ? interpolate(rowA, rowB, weight, frames + 1, channels) : left;
        phase_ += static_cast<uint32_t>(increment_);
    }
}

int32_t ug_wave_in::IncrementFor(float pitch) const
{
    if (!reader_)
        return increment_;
    // Pitch samples are scaled so that 0.5 (5 V) gives speed 1, and each 0.1 doubles or halves it:
    // 0.6 gives 2, and 0.4 gives 0.5.
    const double speed = std::exp2((static_cast<double>(pitch) - 0.5) * 10.0);
    // Frames per host sample, in 8.24. Example: a 48000 Hz file at a host rate of 48000 and speed
    // 1 gives 2^24, one frame per sample; at 44100 Hz it is about 15414067.
    const double increment = reader_->Format().sampleRate * speed / SampleRate() * 16777216.0;
    const int32_t whole = truncToInt32(increment, 0);
    // A negative conversion result is replaced by INT32_MAX.
    return whole < 0 ? std::numeric_limits<int32_t>::max() : whole;
}

int64_t ug_wave_in::TimeAt(int32_t position) const
{
    return audioMaster->BlockStartClock() + position;
}

void ug_wave_in::SetOutputsState(int64_t time, int32_t state)
{
    plugs[kLeftOut]->SendStreamState(time, state);
    plugs[kRightOut]->SendStreamState(time, state);
}
