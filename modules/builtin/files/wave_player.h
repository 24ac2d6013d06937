#pragma once
// "Audio In" (`ug_wave_in`) and "Wave Player" (`ug_wave_player`): a WAVE file played when "Gate"
// rises above 0, at a speed set by "Pitch Shift" (1 V per octave, 5 V the file's own speed),
// through the 8-tap "Sine-C Interpolation". "Audio In" has a second mode, "Soundcard In", that
// produces nothing in this runtime; its mode is read at Start only.
//
// The file the patch names is loaded before the first block (PrepareFirstBlock), so that a gate at
// the first sample sounds. A later "File Name" is loaded on the worker thread and keeps the old file
// playing until the worker answers (rendering offline, the audio thread waits for the answer, so the
// new file is there from the sample its name arrives at); then a new file replaces it (playback
// stops), a failure leaves the module silent and shows its reason once per module, and the name of
// the file already loaded changes nothing. The audio thread never opens, reads or frees a file and
// never allocates while it plays.
// [audio thread, except DescribePins, Start and PrepareFirstBlock on the building thread]

#include "engine/core/ug_base.h"
#include "modules/builtin/common/worker_task.h"
#include "modules/builtin/files/wave_stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class ITsShellDsp;
class TsAudioMaster;

class ug_wave_in : public ug_base
{
public:
    ug_wave_in();
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void PrepareFirstBlock() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

protected:
    // The pins both modules share, with "Gate" defaulting to `gateDefault`.
    void DescribeFilePlayerPins(PinDescriptionList& pins, std::u16string_view gateDefault);

    bool fileModeOnly_ = false; // "Wave Player": no "Mode" pin, always the file

private:
    void Run(int32_t start, int32_t count);
    void WatchGate(int32_t start, int32_t count);
    void Render(int32_t start, int32_t count);
    void Play(int32_t start, int32_t count);
    void StartPlayback(int32_t position);
    void EndPlayback(int32_t position);
    void SetOutputsState(int64_t time, int32_t state);
    int32_t IncrementFor(float pitch) const;
    int64_t TimeAt(int32_t position) const;
    // The name in fileName_ goes to the worker. [audio thread]
    void BeginLoad();
    // Takes the worker's answer at `position`. [audio thread]
    void TakeLoadResult(int32_t position);
    // Frees a reader handed back and loads a requested name. [worker thread]
    void LoadOnWorker();
    // Loads requestName_ into the answer. [worker thread, or the building thread before the first block]
    void LoadRequestedName();

    // Pins.
    float* gate_ = nullptr;
    float* pitch_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;
    std::u16string fileName_;
    int16_t mode_ = 1;

    // Playback. [audio thread]
    ITsShellDsp* shell_ = nullptr;
    const TsAudioMaster* patchMaster_ = nullptr; // says whether the host renders offline
    const float* interpolation_ = nullptr;       // 33 rows of 8 taps
    bool fileMode_ = true;
    std::unique_ptr<WaveStream> reader_;
    const float* block_ = nullptr; // the block's first playable frame
    int32_t blockFrames_ = 0;      // playable frames in the block
    int32_t readFrame_ = 0;        // frames from block_
    uint32_t phase_ = 0;           // 8.24 fixed point
    int32_t increment_ = 1 << 24;
    int8_t gateState_ = 0;
    int8_t pitchState_ = 0;
    bool gateChanged_ = false; // a one-off gate change not yet scanned
    bool gateHigh_ = false;
    bool playing_ = false;
    bool errorShown_ = false;
    bool loading_ = false;     // a load was asked for and not yet taken
    bool nameChanged_ = false; // a newer name arrived during the load

    // The worker's side. The audio thread hands over requestName_ (swapped with fileName_, so no
    // allocation) before setting loadWanted_; the answer (loaded_, loadError_, loadUnchanged_)
    // belongs to the worker until loadDone_ is set and to the audio thread until it is cleared.
    std::u16string requestName_;
    std::atomic<bool> loadWanted_{false};
    std::atomic<bool> loadDone_{false};
    std::unique_ptr<WaveStream> loaded_; // the new reader, then the old one to free
    std::u16string loadError_;
    bool loadUnchanged_ = false;
    std::u16string loadedName_; // [worker thread]
    WorkerTask loader_;         // last: destroyed first, waiting for a load under way
};

class ug_wave_player : public ug_wave_in
{
public:
    ug_wave_player() { fileModeOnly_ = true; }
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
};
