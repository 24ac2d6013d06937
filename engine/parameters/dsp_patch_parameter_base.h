#pragma once
// A DSP-side patch parameter: a value of the patch that lives outside the modules (a knob, a
// host-automatable value, a host control such as the program name or the polyphony, a per-key
// voice value). It stores one value per patch (program) and, when polyphonic, per MIDI key; sends
// its current value to the input plugs of the modules it drives; takes values from MIDI, host
// automation, the controller ("ppc"), module output plugs and presets; reports engine-side changes
// to the controller ("ppc" as a QueClient); and, for host controls, changes the engine itself
// (voice allocation, polyphony, oversampling, patch cables, silence optimisation).
//
// The value type is left to `dsp_patch_parameter<T, Meta>` (dsp_patch_parameter.h). Owned by its
// container's patch manager. Set up on the building thread, then used on the audio thread only.

#include "engine/events/dsp_msg_target.h"
#include "engine/queue/que_client.h"

#include "patch_storage.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IDspPatchManager;
class ITsAudioMaster;
class ITsShellDsp;
class IParameterContainer;
class InterfaceObject;
class PackedXmlElement;
class UPlug;
class Voice;
class my_input_stream;
class my_output_stream;

class dsp_patch_parameter_base : public dsp_msg_target, public QueClient
{
public:
    static constexpr int32_t kMaxVoices = 128;
    static constexpr int32_t kDefaultPatchCount = 128;
    // One patch per program number (0 to 127); a document's larger "PatchCount" is cut to this.
    static constexpr int32_t kMaxPatchCount = 128;

    dsp_patch_parameter_base();
    ~dsp_patch_parameter_base() override;
    dsp_patch_parameter_base(const dsp_patch_parameter_base&) = delete;
    dsp_patch_parameter_base& operator=(const dsp_patch_parameter_base&) = delete;

    // Queue messages from the controller: "CCID", "CCSX", "GRAB", "meta", "ppc\0". Values are read
    // only as far as the payload holds them; a voice or patch outside the storages is ignored.
    void ReceiveMessage(int32_t messageId, my_input_stream& payload) override;

    // Typed operations (dsp_patch_parameter.h). `voice` is the MIDI key of a polyphonic parameter
    // (0 otherwise); voices and patches outside the storages are ignored.
    // Stores a value from outside (host automation, MIDI and other controller values) at normalised
    // position 0..1 through SetValueAt. Outside positions count an empty or reversed range from its
    // other end, so that they rise with the plain value. A position past 0 or 1 is taken as that
    // end; one that is not finite is no value (the parameter keeps what it had).
    virtual void SetNormalizedAt(int64_t timestamp, int32_t voice, float normalized, bool notify) = 0;
    // The same for a parameter that is not polyphonic, from host automation: a float value goes to
    // the plugs as the end of a straight line over `samples` samples (UPlug::SendRamp). [audio thread]
    void SetNormalizedRampAt(int64_t timestamp, float normalized, int32_t samples);
    // True for a ranged type whose range is empty or reversed (see SetNormalizedAt).
    virtual bool CountsFromOtherEnd() const = 0;
    // Where a parameter that moves continuously (a float) stands as a host sees it: GetNormalized
    // counted from the other end where CountsFromOtherEnd. False for every other type. [any thread]
    virtual bool ContinuousHostPosition(float& normalized) const = 0;
    // For a parameter with steps (a list, an integer, a switch): the step that a host's position
    // `normalized` (finite) selects, the value SetNormalizedAt would store for it, as a number
    // (a switch 0 or 1). False for every other type. So a host's point that selects the step
    // already held is known to change nothing before the value path is entered. [audio thread]
    virtual bool HostStep(float normalized, int32_t& step) const = 0;
    // The step held now (voice 0 of the current patch) as HostStep gives it; false for every other
    // type and where the current patch lies outside the storage. [audio thread]
    virtual bool HeldHostStep(int32_t& step) const = 0;
    virtual bool IsVariableSize() const = 0;
    // Bytes of a fixed-size value (0 for variable-size types).
    virtual int32_t ValueSize() const = 0;
    // Informational type code.
    virtual int32_t TypeCode() const = 0;
    // Reads a "Parameter" element of the patch document (attributes, per-patch values). [building thread]
    virtual void SetupFromXml(const PackedXmlElement& element);
    // A value of the patch document, taken as the patch was made. True when the stored bytes
    // changed. UTF-8 text; a number that is not finite leaves the value as it was.
    virtual bool SetValueFromText(std::string_view text, int32_t voice, int32_t patch) = 0;
    virtual std::string GetValueText(int32_t patch, int32_t voice) const = 0;
    // The text of a value's stored bytes, as GetValueText gives it. [any thread]
    virtual std::string TextOfValue(PatchValue value) const = 0;
    // The bytes of `text` as a preset or state holds it, by the rule of engine/util/value_text.h: a
    // number is held within the range the patch gave (SetRangeMinimum, SetRangeMaximum) or to the
    // list's items; false (bytes untouched) for a text that is not one finite number. [any thread]
    virtual bool BytesFromText(std::string_view text, std::vector<uint8_t>& bytes) const = 0;
    // The voice's storage reads one value of `patch`; false when nothing was stored.
    virtual bool ReadValue(my_input_stream& stream, int32_t voice, int32_t patch);
    // The value as a message carries it: an int32 byte count first for variable-size types.
    virtual void WriteValue(my_output_stream& stream, int32_t voice, int32_t patch) const;
    virtual void ReadMetadata(my_input_stream& stream) = 0;
    virtual bool SetValueFromPlug(int32_t voice, UPlug& plug) = 0;
    virtual float GetNormalized(int32_t voice) const = 0;
    // Voice 0 of the current patch; when changed, reports to the MIDI automator output, applies the
    // value and marks it for the controller. Positions are held and refused as SetNormalizedAt's.
    virtual void SetNormalized(float normalized) = 0;
    // Every patch of every voice.
    virtual void SetAllFromWideText(std::u16string_view text) = 0;
    virtual void SetRangeMinimum(double minimum) = 0;
    virtual void SetRangeMaximum(double maximum) = 0;
    virtual void SetMetadataText(std::u16string_view text) = 0;

    // QueClient: the "ppc\0" message to the controller with every dirty (voice, patch) value.
    int32_t MessageSize(int32_t freeBytes) override;
    void WriteMessage(my_msg_que_output_stream& stream, int32_t size) override;

    // Stores value bytes of `voice` in the current patch. When they changed: with notify (and unless
    // created from a module description) marks them for the controller; then reports to the MIDI
    // automator output and applies them to the graph and the engine.
    void SetValueAt(int64_t timestamp, int32_t voice, const void* data, int32_t size, bool notify);
    // Reports to the MIDI automator output, then applies the current value (at the end of the running
    // slice).
    void Apply(bool fromProgramChange, int32_t voice, bool suppressRebuild);
    // Stores value bytes into `patch` of voice 0 without allocating: a variable-size value takes
    // `buffer` (of `size` bytes) and hands the bytes it replaced back in it; a fixed-size value of
    // another size is refused. True when the stored bytes changed.
    bool StoreTaking(int32_t patch, std::unique_ptr<uint8_t[]>& buffer, int32_t size);
    // Marks the current patch of `voice` for the next "ppc" to the controller.
    void MarkForGui(bool keepEngineFlag, int32_t voice);
    // A module output wrote the parameter: stores the plug's value and marks it for the controller.
    void TakeFromPlug(int32_t voice, UPlug& plug);
    // Appends an output plug to the plugs the parameter drives; other plugs are ignored.
    void AddPlug(UPlug* plug);
    // The controller id becomes `controllerId` and is registered with the manager; with reply, "lern"
    // tells the controller.
    void SetControllerId(int32_t controllerId, bool reply);
    // New storages: `voices` (1 to 128) of `patches` (1 to 128) each. [building thread]
    void ResizeStorage(int32_t patches, int32_t voices);
    // Set-up for a parameter a module declares. `parameterFlags`: 0x400000 polyphonic, 0x800000
    // polyphonic gate. [building thread]
    void SetupFromDescription(const InterfaceObject& pin, int32_t parameterFlags);
    // The manager changed programs; a parameter with several patches applies the new program's value
    // when it differs from the old one's.
    void OnProgramChanged(int32_t oldPatch, int32_t newPatch);

    // Sends the value to the graph: plugs, or voices for polyphonic parameters (a gate starts and
    // releases notes).
    void SendToGraph(int64_t timestamp, int32_t voice);
    // Sends the current value of `voice`'s key (key 0 without a voice) to every driven plug.
    void SendToPlugs(int64_t timestamp, Voice* voice);
    void ReportToMidiAutomator(bool fromProgramChange, int32_t voice);
    void ApplyToGraphAndHost(int32_t voice, int64_t timestamp, bool fromProgramChange, bool suppressRebuild);

    // 0 for a single patch, else the manager's program number.
    int32_t CurrentPatch() const;
    // The storage of `voice`, or null outside the storages.
    PatchStorageBase* Storage(int32_t voice) const;
    // The current patch's value of `voice`; HasCurrentValue is false when the voice or the current
    // patch lies outside the storages (a program beyond this parameter's patches).
    bool HasCurrentValue(int32_t voice) const;
    PatchValue CurrentValue(int32_t voice) const;
    int32_t VoiceCount() const { return static_cast<int32_t>(storages_.size()); }
    int32_t PatchCount() const;
    const std::vector<UPlug*>& Plugs() const { return plugs_; }

    int32_t Index = -1; // position among host-visible parameters, -1 none
    IDspPatchManager* patchManager = nullptr;
    int32_t controllerId = -1; // MIDI controller id, -1 none
    std::u16string sysex;      // SysEx text of the MIDI assignment
    bool grabbed = false;
    bool polyphonic = false;     // values per MIDI key
    bool polyphonicGate = false; // the per-key value starts and releases notes
    int32_t hostControl = -1;
    bool changedInEngine = false; // changed inside the engine since the last "ppc"
    bool sdk2BackwardCompatibility = false;
    bool noControllerEcho = false; // made from a module description: never reports
    std::string sharedParameterId;
    int32_t containerHandle = -1;             // -1: any container
    IParameterContainer* container = nullptr; // the container of that handle, once attached
    int32_t moduleHandle = -1;
    int32_t moduleParamId = 0;
    bool persistent = true;
    bool ignoreProgramChange = false;
    // A list that took the place of a "Slider" feeding a "Voltage To List" of the same list: the
    // slider's handle, under which saved values are its volts (enumValueFromSliderText), and the
    // list; -1 for none.
    int32_t formerSliderHandle = -1;
    std::u16string formerSliderList;

protected:
    // Stores already-converted bytes into every patch of every voice.
    void StoreInEveryPatch(const void* data, int32_t size);
    // The manager's container, its audio master and the runtime shell, or null.
    IParameterContainer* ManagerContainer() const;
    ITsAudioMaster* AudioMaster() const;
    ITsShellDsp* Shell() const;

private:
    // Dirty entries of the "ppc\0" message that fit into a payload of `limit` bytes, and the
    // resulting payload size; `complete` tells whether every dirty entry fit.
    int32_t PpcPayloadSize(int32_t limit, bool& complete) const;
    int32_t EntrySize(int32_t voice, int32_t patch) const;
    // Clears the dirty flag of every entry no "ppc\0" message can carry, with a diagnostic: such a
    // value stays unknown to the controller rather than blocking the parameter's messages for ever.
    void DropUnsendableEntries();
    // The payload of a message carrying only the first dirty entry, or 0 when none is dirty.
    int32_t FirstEntryPayloadSize() const;
    void QueueForSend();
    void ReceivePpc(my_input_stream& stream);

    std::vector<std::unique_ptr<PatchStorageBase>> storages_;
    std::vector<UPlug*> plugs_;
    std::array<int32_t, kMaxVoices> lastSentToMidiAutomator_;
    int32_t rampSamples_ = 0; // while SetNormalizedRampAt runs: the line's length
};
