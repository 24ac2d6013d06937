/*
 * Stands in for the patch manager in voice and container tests. StartVoice and
 * RouteControllerValue append to public vectors that a test can read, and the MIDI channel is
 * stored and returned. CompleteSetup and ExpectMidi count their calls. Every lookup or factory
 * returns null, zero or false.
 */
#pragma once
// A patch manager for voice and container tests: it answers a voice start with the pitch of the
// voice's key (1 volt per octave, 5 volts at key 69) and records the voice starts and the controller
// values it is given. Every other operation does nothing.

#include "engine/parameters/i_dsp_patch_manager.h"
#include "engine/voices/voice_list.h"

#include <cstdint>
#include <string>
#include <vector>

class FakePatchManager : public IDspPatchManager
{
public:
    // One StartVoice call: its timestamp, the voice's index and key, and whether it was a
    // retrigger.
    struct VoiceStart
    {
        int64_t time;
        int32_t voiceIndex;
        int32_t key;
        bool retrigger;
    };
    // One RouteControllerValue call, with the normalised value as given; the two trailing flags
    // are not kept.
    struct ControllerValue
    {
        int64_t time;
        int32_t controllerId;
        float value;
    };

    // Twelve keys make one volt: key 69 gives 5, key 81 gives 6 and key 57 gives 4.
    static float PitchOfKey(int32_t key) { return static_cast<float>(key - 69) / 12.0f + 5.0f; }

    float StartVoice(IParameterContainer*, int64_t timestamp, Voice* voice, bool retrigger) override
    {
        starts.push_back({timestamp, voice->index, voice->key, retrigger});
        return PitchOfKey(voice->key);
    }
    void RouteControllerValue(IParameterContainer*, int64_t timestamp, int32_t controllerId, float normalized,
                              bool, bool) override
    {
        controllerValues.push_back({timestamp, controllerId, normalized});
    }
    // The glide start pitches sent, in volts.
    std::vector<float> GlideStartPitches() const
    {
        std::vector<float> pitches;
        for (const ControllerValue& value : controllerValues)
        {
            // Only controller ids whose top byte is 0x12 are kept. The normalised value times 10
            // gives volts, so 0.6 becomes 6, the pitch of key 81.
            if ((value.controllerId & 0xFF000000) == 0x12000000)
                pitches.push_back(value.value * 10.0f);
        }
        return pitches;
    }

    void CompleteSetup() override { ++completeSetups; }
    void OnMidi(VoiceControlState*, int64_t, const uint8_t*, int32_t, bool) override {}
    void ExpectMidi() override { ++midiExpected; }
    void ApplyCurrentProgram() override {}
    void ReceiveContainerMessage(int32_t, my_input_stream&) override {}
    void SetControllerValueRaw(int64_t, int32_t, const void*, int32_t) override {}
    void SetPresetXml(const std::string&) override {}
    void SetParameterNormalized(int64_t, int32_t, float) override {}
    void SetParameterRamp(int64_t, int32_t, float, int32_t) override {}
    size_t HostAutomationConnections(bool) const override { return 0; }
    bool ContinuousHostValue(int32_t, float&) const override { return false; }
    void GetPresetXml(std::string&, bool) override {}
    // Lookups and factories return null, so no parameter ever exists in this manager.
    dsp_patch_parameter_base* FindHostControlParameter(int32_t) override { return nullptr; }
    dsp_patch_parameter_base* CreateParameterByTypeId(int32_t) override { return nullptr; }
    dsp_patch_parameter_base* CreateParameter(const InterfaceObject&, int32_t) override { return nullptr; }
    dsp_patch_parameter_base* ConnectHostControlPlug(int32_t, UPlug*) override { return nullptr; }
    void ConnectHostControl(int32_t, UPlug*) override {}
    dsp_patch_parameter_base* ConnectParameterPlug(int32_t, UPlug*) override { return nullptr; }
    ug_base* FindPolyphonicSourceForContainer(IParameterContainer*) override { return nullptr; }
    void SetProgramNumber(int32_t) override {}
    int32_t GetProgramNumber() const override { return 0; }
    void ChangeProgram(int32_t) override {}
    void SetMidiChannel(int32_t channel) override { midiChannel = channel; }
    int32_t GetMidiChannel() const override { return midiChannel; }
    void SuppressNoteHandling() override {}
    void SetParameterControllerId(dsp_patch_parameter_base*, int32_t) override {}
    IParameterContainer* GetContainer() const override { return nullptr; }
    void AttachContainer(IParameterContainer*) override {}
    dsp_patch_parameter_base* FindParameter(int32_t, int32_t) override { return nullptr; }

    std::vector<VoiceStart> starts;
    std::vector<ControllerValue> controllerValues;
    // Stays -1 until SetMidiChannel is called.
    int32_t midiChannel = -1;
    // Counts of the CompleteSetup and ExpectMidi calls.
    int completeSetups = 0;
    int midiExpected = 0;
};
