#pragma once
// A module that holds other modules: the top of the patch, every sub-patch, and the polyphonic part
// of a synthesiser. A container is at once a module (its own plugs are where lines inside and
// outside meet), a voice list (its modules are held per voice; voice 0 is the shared part) and the
// container its patch parameters serve (IParameterContainer); towards the modules it holds it is
// their IModuleContainer.
//
// It may own a patch manager (the parameters of its sub-patch); it owns the hidden modules that
// connect parameters, host controls and MIDI to its modules; after the build it realises the
// user's patch cables as feedback delays, analyses polyphony, inserts voice mutes and a monitor per
// voice, removes its boundary plugs, computes latencies and sort orders and clones its voices.
//
// Building runs on the building thread; "setp"/"setc", voice events and priming on the audio thread.

#include "engine/core/i_module_container.h"
#include "engine/core/ug_base.h"
#include "engine/parameters/i_parameter_container.h"
#include "engine/voices/voice_list.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IDspPatchManager;
class IMidiAutomatorOutput;
class PackedXmlElement;

class ug_container : public VoiceList, public ug_base, public IParameterContainer, public IModuleContainer
{
public:
    // Voice 0, the shared part, exists from the start.
    ug_container();
    // Deletes its patch manager, then its own plugs, then its voices with their modules.
    ~ug_container() override;

    ug_base* CreateInstance() override { return new ug_container(); }

    // Module operations.
    // Kind 6 (program change) reaches every module as Reserved11; other kinds as the base.
    void DispatchEvent(const TimedEvent* event) override;
    // The container and its shared part; the clone's boundary plugs take the clones' plugs as proxies
    // and the clone's routing setter is the clone of this one's.
    ug_base* CloneIntoMap(ITsAudioMaster* master, std::map<ug_base*, ug_base*>& clones) override;
    // The base set-up, then "Polyphonic" (0), "VoiceCount" (6) and "VoiceReserveCount" (3); the
    // voice counts are the shell's persistent values when it keeps any (host controls 21, 22).
    void SetupFromXml(ITsAudioMaster* master, const PackedXmlElement& element) override;
    // Its own latency as a module, then that of every module of every voice.
    int32_t ComputeLatency() override;
    // Wakes itself, starts every voice, completes its patch manager's set-up.
    int32_t Start() override;
    void Stop() override;
    // "noti" as the base; "setp" to its patch manager; "setc" to its automators.
    void HandleGuiMessage(int32_t messageId, my_input_stream& payload) override;
    // As the base, then on every module of every voice.
    void AssignVoice(int32_t voiceNumber) override;
    // On every module of every voice, then CreateVoices.
    void AfterVoiceSetup() override;
    // As the base, then every module of the shared part copies its connections to its clone.
    void CopyConnectionsToClone(ug_base* prototype, std::map<ug_base*, ug_base*>& clones) override;
    // Its own patch manager, else its parent's; null when none.
    IDspPatchManager* PatchManager() override;
    // On every module of every voice (nested containers recurse), then on itself.
    void ForEachContainer(const std::function<void(ug_container*)>& action) override;

    // IModuleContainer.
    ug_container* AsContainer() override { return this; }
    ug_base& ContainerModule() override { return *this; }
    void ResetVoice(int64_t timestamp, int32_t voiceIndex) override
    {
        VoiceList::ResetVoice(timestamp, voiceIndex);
    }
    void SetVoiceActivity(const TimedEvent& event) override { VoiceList::SetVoiceActivity(event); }
    void ReleaseVoice(int64_t timestamp, int32_t voiceIndex) override
    {
        VoiceList::ReleaseVoice(timestamp, voiceIndex);
    }

    // Modules. [building thread]
    // `module` joins the container's last voice (during the build the shared part) and is owned.
    void AddModule(ug_base* module) override;
    void AddModuleToVoice(Voice* voice, ug_base* module);
    // Takes the module out of voice `voiceIndex`, or out of whichever voice holds it; it is not
    // deleted. False when no voice holds it.
    bool RemoveModule(ug_base* module, int32_t voiceIndex);
    // The shared part's modules.
    const std::vector<ug_base*>& Modules() const { return voices.front()->modules; }
    // Every module of every voice, in voice and module order.
    void ForEachModule(const std::function<void(ug_base*)>& action) const;

    // Patch manager and hidden modules. [building thread]
    // Reads "PatchManager": program, MIDI channel and one parameter per child of "Parameters".
    void CreatePatchManager(const PackedXmlElement& element);
    // The "TS Patch Automator" (unless the shared part holds one) and "MIDI Automator Output" of a
    // container with a patch manager, made through the registry.
    void CreateAutomator();
    bool HasPatchManager() const { return patchManager_ != nullptr; }
    // A patch manager the container does not own (an oversampler's proxy).
    void SetPatchManager(IDspPatchManager* manager);
    // The hidden modules, made on first use through the registry; null when the type is not
    // registered. The default setter always exists.
    ug_base* PatchParameterSetter() override;
    ug_base* PatchParameterWatcher() override;
    ug_base* DefaultSetter() override;
    ug_base* PatchAutomator() const { return automator_; }
    ug_base* MidiAutomatorOutput() const { return midiAutomatorOutput_; }
    // A new inserted adder for a second source of `datatype` (only volts: "Float Adder2"); else null.
    ug_base* AdderForDatatype(int32_t datatype) override;
    // An input bound to a host control: 39 joins the setter's snap plugs, 11 and 12 the voice
    // container's setter, others the patch manager.
    void RouteHostControlPlug(int32_t hostControl, UPlug* plug) override;

    // Build passes. [building thread]
    // The user's patch cables (host control 49) become feedback-delay pairs inside their voice
    // container. Cables naming no module, an outside plug or a wrong direction are skipped.
    void RealisePatchCables();
    // Feeds the routing setter's MIDI input from the nearest enclosing automator, through "IO Mod"s.
    void CarryAutomatorMidiInward();
    // After the container's modules and lines: patch cables, silence optimisation, the routing
    // setter, description defaults; at the top also PostBuildTop and PropagateAutomatorFlags.
    void PostBuild(bool applyDefaults);
    // Over this and every nested container: automator MIDI, polyphony analysis with voice mutes and
    // monitors, and the boundary plugs (modules inside and outside are connected directly).
    void PostBuildTop();
    // Last pass at the top: reported latencies, sort orders and voices of every container, the
    // watchers' per-voice inputs. The audio master then finishes the feedback-delay pairs.
    void FinishBuild();
    void ApplyReportedLatencies();
    // ComputeSortOrder on every module whose sort order is still negative, sharing `highest`.
    void ComputeSortOrders(int32_t& highest);
    // Everything upstream of an automator is marked 0x800000.
    void PropagateAutomatorFlags();
    // A polyphonic module's outputs into shared modules pass a "TS Voice Mute" (when voice mutes are
    // wanted) and an adder that sums the voices.
    void InsertVoiceMutes(ug_base* module);

    // Voices.
    // Polyphonic by its element or because a polyphonic source joined it.
    bool IsPolyphonic() const { return polyphonic_ || hasPolyphonicSource; }
    // The nearest container at or above this one that is polyphonic (across oversamplers); the top
    // container when none is.
    ug_container* VoiceContainer() override;
    // `timestamp` of `target`'s clock in this container's clock.
    int64_t TranslateTimestamp(ug_container* target, int64_t timestamp);
    // One voice-priming tick: the next voice runs once unless the mode forbids priming. [audio thread]
    void PrimeNextVoice();

    // IParameterContainer. [audio thread, connections on the building thread]
    int32_t ContainerHandle() const override { return handle; }
    ITsAudioMaster* ContainerAudioMaster() const override { return audioMaster; }
    IDspPatchManager* ContainerPatchManager() const override;
    int64_t TranslateTimestamp(IParameterContainer* source, int64_t timestamp) override;
    IParameterContainer* PlugContainer(const UPlug& plug) const override;
    ug_base* QueryPolyphonicSource(UPlug& input) override;
    bool HasPolyphonicSource() const override { return hasPolyphonicSource; }
    void SetHoldPedal(bool down) override { holdPedal = down; }
    int32_t Polyphony() const override { return VoiceList::Polyphony(); }
    void SetPolyphony(int32_t voiceCount) override { VoiceList::SetPolyphony(voiceCount); }
    int32_t VoiceReserve() const override { return VoiceList::VoiceReserve(); }
    void SetVoiceReserve(int32_t voiceCount) override { VoiceList::SetVoiceReserve(voiceCount); }
    bool IsMonophonicMode(int32_t allocationMode) const override
    {
        return voice_mode::isMonophonic(allocationMode);
    }
    void ReleaseKey(int64_t timestamp, int16_t key) override { VoiceList::ReleaseKey(timestamp, key); }
    void KillKey(int64_t timestamp, int32_t key) override { VoiceList::KillKey(timestamp, key); }
    void NoteOff(int64_t timestamp, int32_t key) override { VoiceList::NoteOff(timestamp, key); }
    void QueueNoteOn(int64_t timestamp, int32_t key, int32_t voiceIndex) override
    {
        VoiceList::QueueNoteOn(timestamp, key, voiceIndex);
    }
    void NoteOnPending(int64_t timestamp) override { VoiceList::NoteOnPending(timestamp); }
    void ExpectNotes() override { VoiceList::ExpectNotes(); }
    Voice* FindVoiceForKey(int32_t key) override { return VoiceList::FindVoiceForKey(key); }
    void SetHostControlValue(int32_t hostControl, int32_t size, const void* data) override
    {
        VoiceList::SetHostControlValue(hostControl, size, data);
    }
    int32_t VoiceKey(const Voice& voice) const override { return voice.key; }
    int32_t VoiceIndex(const Voice& voice) const override { return voice.index; }
    // The container's automators (ug_container_automators.cpp); nothing when it has none.
    void EnableTransportForwarding() override;
    void SetAutomatorMidiChannel(int32_t channel) override;
    bool HasMidiAutomatorOutput() const override;
    void SendProgramChange(int32_t program) override;
    void SendParameterChange(float normalized, int32_t index, int32_t controllerId,
                             const std::u16string& sysex, bool fromProgramChange, int32_t* lastSent) override;
    void ConnectParameterToPlug(dsp_patch_parameter_base& parameter, UPlug& input) override;
    bool RouteHostControlToParent(int32_t hostControl, UPlug& input) override;

protected:
    // VoiceList: what the voice list needs of its container.
    ug_container* VoiceListContainer() override { return this; }
    ITsAudioMaster* VoiceListAudioMaster() override { return audioMaster; }
    IDspPatchManager* VoiceListPatchManager() override { return PatchManager(); }
    IParameterContainer* VoiceListParameterContainer() override { return this; }
    int64_t TimestampForPlug(const UPlug& plug, int64_t timestamp) override;
    void QueueOnParameterSetter(TimedEvent* event) override;

private:
    // A hidden module of type `id`, made through the registry, added and attached; null when the
    // type is not registered.
    ug_base* MakeHiddenModule(std::u16string_view id);

    std::unique_ptr<IDspPatchManager> ownPatchManager_;
    IDspPatchManager* patchManager_ = nullptr; // own, or an oversampler's proxy
    ug_base* automator_ = nullptr;             // "TS Patch Automator"
    ug_base* midiAutomatorOutput_ = nullptr;   // "MIDI Automator Output"
    ug_base* setter_ = nullptr;                // routing "TS Patch Parameter Setter"
    ug_base* watcher_ = nullptr;
    ug_base* defaultSetter_ = nullptr;
    // The "MIDI Automator Output" as what parameters report to, cast once: every value a parameter
    // takes from a host is reported.
    IMidiAutomatorOutput* automatorOutput_ = nullptr;
    int32_t primingCounter_ = -1;
    bool polyphonic_ = false;
};
