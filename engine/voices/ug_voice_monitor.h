#pragma once
// "VoiceMonitor": watches one voice's audio outputs (its inputs) and tells the voice list, through
// the container's parameter setter, how loud the voice is (about every 10 ms, event kind 13), when
// a released voice has fallen silent (kind 19, release it) and when it has stayed silent one block
// longer (kind 1, reset it: the voice is free again). The voice code inserts one per voice.
//
// It does not sum its inputs: its process routine does nothing, and it runs after the modules it
// watches (its sort order starts at 0). [building thread, audio thread]

#include "engine/voices/ug_adder2.h"

#include <cstdint>

class Voice;

class ug_voice_monitor : public ug_adder2
{
public:
    // Sort order 0: the sort leaves it there, after what it watches.
    ug_voice_monitor();

    ug_base* CreateInstance() override { return new ug_voice_monitor(); }
    // Finds its voice and its container's setter; reports about every 10 ms.
    int32_t Start() override;
    // The voice plays again: reports restart and nothing is requested.
    void Resume() override;
    // Stream states of its inputs; other kinds as the module base.
    void DispatchEvent(const TimedEvent* event) override;
    // Events, then the peak, the reports and the release and reset requests.
    void ProcessSubBlock(int32_t blockPosition, int32_t sampleCount) override;

    // An input's stream state changed: silence is counted from now.
    void InputsChanged();

    int32_t ReportInterval() const { return reportInterval_; }

private:
    void QueueOnSetter(int64_t time, int32_t kind, int32_t pinIndex, int32_t size);

    Voice* voice_ = nullptr;
    ug_base* setter_ = nullptr;
    int32_t releaseState_ = 0; // 0 watching, 1 release requested, 2 reset requested
    int64_t releaseTime_ = 0;  // the voice's release time when the reset was requested
    uint8_t streaming_ = 2;    // 2 when any input streams, else 0
    uint8_t reportedStreaming_ = 0;
    int32_t blocksUntilReport_ = 0;
    int32_t reportInterval_ = 1;
    float peak_ = 0.0f;
    int32_t silenceCountdown_ = 0; // samples
};
