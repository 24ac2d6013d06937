#pragma once
// Module types for tests of voices and containers, registered in the process-wide registry:
//   "Test Voice Source"  a polyphonic note source that wants voice mutes. Inputs bound to host
//                        controls "Voice/Gate", "Voice/Pitch", "Voice/VelocityKeyOn" and
//                        "Voice/Active"; output "Out" (volts) carries the velocity while the gate
//                        is up (streaming) and 0 otherwise (a single value).
//   "Test Audio Sink"    one linear audio input and no output: voices are summed into it.
//   "Test Voice Float"   a polyphonic module (cloned per voice, not a source): input "In" (float),
//                        linear input "Audio" (volts), output "Out" (volts).
//   "TS Patch Parameter Setter" a stand-in used only when the runtime registers no setter of its
//                        own: it feeds parameter, module-parameter and voice host-control inputs
//                        from outputs of its own and serves the pending-note retry (kind 15).
//   "TS Patch Automator" a stand-in likewise: MIDI plugs only, plug 3 its MIDI output.
// Also "Test Float 1x1" and the other types of the audio master's tests.

#include "engine/master/testing/master_test_types.h"

#include <cstdint>
#include <vector>

// Registers the types once per process (and the audio master's test types). [test thread]
void RegisterVoiceTestTypes();

class TestVoiceSource : public StoredTestModule
{
public:
    struct Received
    {
        int64_t time;
        int32_t plugIndex; // 0 gate, 1 pitch, 2 velocity, 3 active
        float value;
    };

    TestVoiceSource();
    ug_base* CreateInstance() override { return new TestVoiceSource(); }
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The last value received on `plugIndex`, or `fallback` when none arrived.
    float Last(int32_t plugIndex, float fallback = -1.0f) const;

    std::vector<Received> received;

private:
    void Render(int32_t blockPosition, int32_t sampleCount);
};
