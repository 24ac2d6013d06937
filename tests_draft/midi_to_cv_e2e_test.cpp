// "Midi to CV" end to end: the plug-in built into this test on a polyphonic patch (four voices of
// "Midi to CV" whose Gate, Pitch and Velocity, summed over the voices, are the three outputs) plays
// notes that the command-line host sends as VST3 note events. The processor turns them into MIDI,
// the "TS MIDICVRedirect" in front of the module hands them to the container's patch manager, the
// voice list allocates voices and each voice's "Midi to CV" makes its outputs.

#include "plugin/plugin_factory.h"
#include "tools/host/host_context.h"
#include "tools/host/plugin_instance.h"
#include "tools/host/render.h"
#include "tools/host/test_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace host;

constexpr double kRate = 48000.0;
constexpr std::int64_t kFrames = 12000;
constexpr int kGate = 0;
constexpr int kPitch = 1;
constexpr int kVelocity = 2;
// Host parameters of the test patch.
constexpr vst3::ParamID kMonoTag = 0;
constexpr vst3::ParamID kRetriggerTag = 1;

// A key's pitch in signal units (1.0 = 10 V): 1 V per octave, key 69 at 5 V.
float pitchOf(int key)
{
    return 0.5f + static_cast<float>(key - 69) / 120.0f;
}

// Key-on velocity 100 of 127 as the patch manager makes it: (100 << 7) / 16383, in volts / 10.
constexpr float kVelocity100 = 12800.0f / 16383.0f;

class MidiToCvEndToEnd : public testing::Test
{
protected:
    AudioData Play(std::vector<NoteEvent> notes, bool mono, bool retrigger,
                   std::vector<ControllerChange> controllers = {})
    {
        RenderSettings settings;
        settings.blockSizes = {64, 100, 37};
        settings.notes = std::move(notes);
        settings.controllers = std::move(controllers);
        settings.changes = {{0, kMonoTag, mono ? 1.0 : 0.0}, {0, kRetriggerTag, retrigger ? 1.0 : 0.0}};
        return render(instance, *context.get(), input, settings);
    }

    static float At(const AudioData& out, int channel, std::int64_t sample)
    {
        return out.channels.at(static_cast<size_t>(channel)).at(static_cast<size_t>(sample));
    }

    vst3::Ptr<HostContext> context = vst3::Ptr<HostContext>::adopt(new HostContext(true));
    PluginInstance instance{&pluginFactory(), *context.get()};
    AudioData input = generateSignal("silence", 1, kFrames, kRate);
};
} // namespace
