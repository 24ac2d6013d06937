/*
 * A scriptable IParameterContainer for tests. Public fields set before a test decide what the
 * queries answer: handle, audio master, patch manager, polyphony, per-plug containers and voices.
 * Every command the code under test issues is appended to a public vector or counter, which the
 * test inspects afterwards. Voices are FakeVoice records kept by key in `voices`; FindVoiceForKey
 * hands out their addresses as Voice pointers, and VoiceKey and VoiceIndex cast them back. Queries
 * with no configured answer fall back to the container itself (VoiceContainer, PlugContainer) or
 * to null.
 */
#pragma once
// A container for parameter and patch-manager tests: settable handle, audio master and voice-list
// state, and a record of every call the parameters make on it. `Voice` is opaque to the parameters:
// the fake hands out its own voice records behind `Voice` pointers; FindVoiceForKey answers the one
// registered for a key.

#include "engine/parameters/i_parameter_container.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A voice as this fake hands it out: `key` is what VoiceKey reports and `index` is what VoiceIndex
// reports, which is 1 unless a test sets it.
struct FakeVoice
{
    int32_t key = 0;
    int32_t index = 1;
};

// The pointer is only a reinterpretation of the record's address, and VoiceKey and VoiceIndex cast
// it back, so it must come from a FakeVoice that is still alive. Entries in the `voices` map keep
// their addresses while other keys are added.
inline Voice* asVoice(FakeVoice& voice)
{
    return reinterpret_cast<Voice*>(&voice);
}

class FakeParameterContainer : public IParameterContainer
{
public:
    int32_t ContainerHandle() const override { return handle; }
    ITsAudioMaster* ContainerAudioMaster() const override { return audioMaster; }
    IDspPatchManager* ContainerPatchManager() const override { return patchManager; }
    // When voiceContainer is unset, the container serves as its own voice container.
    IParameterContainer* VoiceContainer() override { return voiceContainer ? voiceContainer : this; }
    int64_t TranslateTimestamp(IParameterContainer* source, int64_t timestamp) override
    {
        // Shifts every timestamp by the same timeShift, whatever the source container; with
        // timeShift 10, 100 becomes 110.
        return timestamp + timeShift;
    }
    IParameterContainer* PlugContainer(const UPlug& plug) const override
    {
        auto it = plugContainers.find(&plug);
        // A plug with no registered container maps to this container; the const_cast is needed
        // because the method is const but returns a mutable pointer.
        return it != plugContainers.end() ? it->second : const_cast<FakeParameterContainer*>(this);
    }
    ug_base* QueryPolyphonicSource(UPlug& input) override
    {
        auto it = polyphonicSources.find(&input);
        return it != polyphonicSources.end() ? it->second : nullptr;
    }

    // Answers from the flag alone, independent of what polyphonicSources holds.
    bool HasPolyphonicSource() const override { return polyphonicSource; }
    void SetHoldPedal(bool down) override { holdPedal.push_back(down); }
    int32_t Polyphony() const override { return polyphony; }
    void SetPolyphony(int32_t voices) override { polyphony = voices; }
    int32_t VoiceReserve() const override { return reserve; }
    void SetVoiceReserve(int32_t voices) override { reserve = voices; }
    // Modes 4 and 5 are the only ones treated as monophonic.
    bool IsMonophonicMode(int32_t mode) const override { return mode == 4 || mode == 5; }
    // Only the key is recorded; the timestamp is dropped.
    void ReleaseKey(int64_t timestamp, int16_t key) override { released.push_back(key); }
    void KillKey(int64_t timestamp, int32_t key) override { killed.push_back(key); }
    void NoteOff(int64_t timestamp, int32_t key) override { notesOff.push_back({timestamp, key}); }
    // voiceIndex is not recorded; notesOn keeps only the timestamp and key.
    void QueueNoteOn(int64_t timestamp, int32_t key, int32_t voiceIndex) override
    {
        notesOn.push_back({timestamp, key});
    }
    // Counts the calls; the timestamp is ignored.
    void NoteOnPending(int64_t timestamp) override { ++pendingServed; }
    void ExpectNotes() override { notesExpected = true; }
    // Returns null for keys with no registered FakeVoice.
    Voice* FindVoiceForKey(int32_t key) override
    {
        auto it = voices.find(key);
        return it != voices.end() ? asVoice(it->second) : nullptr;
    }
    void SetHostControlValue(int32_t hostControl, int32_t size, const void* data) override
    {
        // Only the control id is kept; size and data are never read.
        hostControlValues.push_back(hostControl);
    }
    int32_t VoiceKey(const Voice& voice) const override
    {
        return reinterpret_cast<const FakeVoice&>(voice).key;
    }
    int32_t VoiceIndex(const Voice& voice) const override
    {
        return reinterpret_cast<const FakeVoice&>(voice).index;
    }

    void EnableTransportForwarding() override { transportForwarding = true; }
    void SetAutomatorMidiChannel(int32_t channel) override { automatorChannel = channel; }
    bool HasMidiAutomatorOutput() const override { return midiAutomatorOutput; }
    void SendProgramChange(int32_t program) override { programChanges.push_back(program); }
    void SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                             const std::u16string& sysex, bool fromProgramChange, int32_t* lastSent) override
    {
        // sysex is not recorded and lastSent is not written, so the caller's value stays as it
        // was.
        parameterChanges.push_back({normalized, index, controllerId, fromProgramChange});
    }
    void ConnectParameterToPlug(dsp_patch_parameter_base& parameter, UPlug& input) override
    {
        // Stores addresses only, so the caller's parameter and plug must outlive any inspection of
        // `connected`.
        connected.push_back({&parameter, &input});
    }
    bool RouteHostControlToParent(int32_t hostControl, UPlug& input) override
    {
        routedToParent.push_back(hostControl);
        // Every attempt is recorded, but success is reported only when hasParent is set.
        return hasParent;
    }

    struct TimedKey
    {
        int64_t timestamp;
        int32_t key;
    };
    struct ParameterChange
    {
        float normalized;
        int32_t index;
        int32_t controllerId;
        bool fromProgramChange;
    };
    struct Connection
    {
        dsp_patch_parameter_base* parameter;
        UPlug* input;
    };

    // The defaults are handle 1, polyphony 8, reserve 3, a polyphonic source present, no parent
    // and no MIDI automator output.
    int32_t handle = 1;
    ITsAudioMaster* audioMaster = nullptr;
    IDspPatchManager* patchManager = nullptr;
    IParameterContainer* voiceContainer = nullptr;
    int64_t timeShift = 0;
    std::map<const UPlug*, IParameterContainer*> plugContainers;
    std::map<const UPlug*, ug_base*> polyphonicSources;
    bool polyphonicSource = true;
    int32_t polyphony = 8;
    int32_t reserve = 3;
    bool midiAutomatorOutput = false;
    bool hasParent = false;
    // Keyed by MIDI key; FindVoiceForKey returns the addresses of these entries.
    std::map<int32_t, FakeVoice> voices;

    std::vector<bool> holdPedal;
    std::vector<int16_t> released;
    std::vector<int32_t> killed;
    std::vector<TimedKey> notesOff;
    std::vector<TimedKey> notesOn;
    int pendingServed = 0;
    bool notesExpected = false;
    std::vector<int32_t> hostControlValues;
    bool transportForwarding = false;
    // Stays -99 until SetAutomatorMidiChannel is called.
    int32_t automatorChannel = -99;
    std::vector<int32_t> programChanges;
    std::vector<ParameterChange> parameterChanges;
    std::vector<Connection> connected;
    std::vector<int32_t> routedToParent;
};
