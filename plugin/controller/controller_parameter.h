#pragma once
// The controller side of a patch parameter: the raw value of each voice, name, range, enum list,
// MIDI assignment and grab state; conversions between raw, plain, normalised and text forms; the
// DSP side's value and MIDI-learn messages; and where each change goes (the DSP side for private
// parameters, the host for host-visible ones, a controller command for host-control ones).
//
// Every GUI element bound to a parameter reads and writes it through numbered fields
// (parameter_fields.h). All of it runs on the UI thread (under the GUI lock).

#include "engine/util/conversions.h"
#include "platform/timer_manager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MpController;
class my_input_stream;

// Byte size of a fixed-size value of `datatype`: 4 for enum, float and int; 8 for double and
// int64; 1 for bool; 0 for every other (variable-size) datatype.
int32_t dataTypeSize(int32_t datatype);

// A field's bytes. They stay valid until the parameter changes or is destroyed.
struct FieldBytes
{
    const void* data = nullptr;
    int32_t size = 0;
};

class MpParameter : public TimerClient
{
public:
    // Ticks of the emulated grab's timer.
    static constexpr int32_t kGrabTimerMs = 50;
    // Voices beyond this are refused: a value for one would allocate every voice before it.
    static constexpr int32_t kMaxVoices = 4096;

    explicit MpParameter(MpController* controller) : controller_(controller) {}

    // The emulated grab: ends (observers told field 14) on the fifth tick after the last DSP value.
    bool OnTimer() override;
    // Fields 1-4, 7, 8, 11, 12, 14 and 15 here; the private classes add 0, 5 and 6. Other fields
    // are empty.
    virtual FieldBytes GetField(int32_t field, int32_t voice);
    // Field 14 here; the private classes add 0 and 15. True when the value changed.
    virtual bool SetField(int32_t field, int32_t size, const void* bytes, int32_t voice);
    // A DSP-to-controller message addressed to the parameter's handle.
    virtual void OnDspMessage(int32_t id, my_input_stream& stream) = 0;
    virtual int32_t GetHostTag() = 0;
    virtual bool IsPolyphonic() = 0;
    virtual int32_t GetHostControl() = 0;
    // Normalised value (0 to 1) of voice 0.
    virtual float GetNormalized() = 0;
    virtual double GetValueAsDouble() = 0;
    virtual std::u16string NormalizedToText(double normalized) = 0;
    // Text a host or a user typed; nothing for a text the parameter cannot show (it then keeps its
    // value).
    virtual std::optional<double> TextToNormalized(std::u16string_view text) = 0;
    virtual double NormalizedToValue(double normalized) = 0;
    virtual double ValueToNormalized(double value) = 0;
    // Passes a change made on the controller side on (DSP side, host or command).
    virtual void PublishChange(int32_t field, int32_t voice) = 0;
    // Called after a value is taken from the parameter document or a preset.
    virtual void SnapshotValue() {}

    // Holds the parameter grabbed while the DSP side moves it: grabbed for four more grab ticks
    // after each call; a grab by the user is left alone.
    void BeginTimedGrab();

    // Set by the creator.
    void SetHandle(int32_t handle) { handle_ = handle; }
    void SetDatatype(int32_t datatype) { datatype_ = datatype; }
    void SetModule(int32_t moduleHandle, int32_t moduleParameterId);
    void SetPersistent(bool persistent) { persistent_ = persistent; }
    void SetIgnoreProgramChange(bool ignore) { ignoreProgramChange_ = ignore; }
    void SetName(std::u16string name) { name_ = std::move(name); }
    void SetEnumList(std::u16string list) { enumList_ = std::move(list); }
    // What a host shows after the value ("Hz", "%"); empty when the document names none.
    void SetUnit(std::u16string unit) { unit_ = std::move(unit); }
    void SetMidiController(int32_t id) { midiController_ = id; }
    void SetMidiSysex(std::u16string sysex) { midiSysex_ = std::move(sysex); }
    void SetRange(double minimum, double maximum);
    void SetHostControl(int32_t hostControl) { hostControl_ = hostControl; }
    void SetPolyphonic(bool polyphonic) { polyphonic_ = polyphonic; }
    // Stores a voice's value without telling anyone (creation, document reading).
    void InitVoiceValue(int32_t voice, RawBytes value);
    // Whether the range holds the numbers preset texts give (a range the patch document gave);
    // false at first.
    void SetRangeHoldsValues(bool holds) { rangeHoldsValues_ = holds; }
    // The raw value a preset's value text holds for this parameter, by the rule the DSP side holds it
    // by (engine/util/value_text.h): a number held within the range where the range holds values, a
    // list's value held to its items, a switch on for any number but 0; nothing for a text that is
    // not one finite number, which leaves the parameter as it is.
    std::optional<RawBytes> RawFromPresetText(std::string_view text) const;

    int32_t Handle() const { return handle_; }
    int32_t Datatype() const { return datatype_; }
    int32_t ModuleHandle() const { return moduleHandle_; }
    int32_t ModuleParameterId() const { return moduleParameterId_; }
    bool IsPersistent() const { return persistent_; }
    bool IgnoresProgramChange() const { return ignoreProgramChange_; }
    const std::u16string& Name() const { return name_; }
    const std::u16string& EnumList() const { return enumList_; }
    const std::u16string& Unit() const { return unit_; }
    int32_t MidiController() const { return midiController_; }
    const std::u16string& MidiSysex() const { return midiSysex_; }
    double RangeMinimum() const { return rangeMinimum_; }
    double RangeMaximum() const { return rangeMaximum_; }
    bool IsGrabbed() const { return grabbed_; }
    int32_t VoiceCount() const { return static_cast<int32_t>(values_.size()); }

protected:
    MpController& Controller() const { return *controller_; }
    // The stored bytes of `voice`, or null when the voice does not exist.
    const RawBytes* VoiceValue(int32_t voice) const;
    // The voice's entry, growing the list with empty values; null for a voice out of bounds.
    RawBytes* VoiceSlot(int32_t voice);
    bool HasFixedSizeValue(int32_t voice) const;
    // Enum lists apply to int and int64 parameters.
    bool UsesEnumList() const;
    bool PolyphonicFlag() const { return polyphonic_; }
    int32_t HostControlSetting() const { return hostControl_; }

    uint8_t rangeScratch_[2][8] = {}; // fields 5 and 6
    float normalizedScratch_ = 0.0f;  // field 15

private:
    bool grabbed_ = false;
    int32_t grabCountdown_ = 0;
    MpController* controller_;
    int32_t handle_ = -1;
    int32_t datatype_ = 6;
    int32_t moduleHandle_ = -1;
    int32_t moduleParameterId_ = -1;
    bool persistent_ = false;
    bool ignoreProgramChange_ = false;
    std::u16string name_;
    std::u16string enumList_;
    std::u16string unit_;
    int32_t midiController_ = -1;
    std::u16string midiSysex_;
    std::vector<RawBytes> values_;
    double rangeMinimum_ = 0.0;
    double rangeMaximum_ = 1.0;
    bool rangeHoldsValues_ = false;
    int32_t hostControl_ = -1;
    bool polyphonic_ = false;
};

// A parameter that stays inside the plug-in: its changes go to the DSP side.
class MpParameter_private : public MpParameter
{
public:
    using MpParameter::MpParameter;

    FieldBytes GetField(int32_t field, int32_t voice) override;
    bool SetField(int32_t field, int32_t size, const void* bytes, int32_t voice) override;
    // "lern" (MIDI controller learned) and "ppc" (values moved by the DSP side: stored, observers
    // told, grab emulated; neither the DSP side nor the host is told again).
    void OnDspMessage(int32_t id, my_input_stream& stream) override;
    // 9999 for the Program host control, else -1.
    int32_t GetHostTag() override;
    bool IsPolyphonic() override;
    int32_t GetHostControl() override;
    float GetNormalized() override;
    double GetValueAsDouble() override;
    std::u16string NormalizedToText(double normalized) override;
    // An enumerated parameter takes an item (entered_text.h: its name in any letter case, or its
    // position; a range list's items are their numbers, without a unit); an int, int64, float, double or bool
    // parameter one finite number inside its range (value_text.h's entered number: blanks and a
    // unit after it aside). Any other text, and any text for other datatypes, is nothing.
    std::optional<double> TextToNormalized(std::u16string_view text) override;
    double NormalizedToValue(double normalized) override;
    double ValueToNormalized(double value) override;
    // MpController::SendParameterToDsp, whatever the field.
    void PublishChange(int32_t field, int32_t voice) override;
};

// A parameter the host sees under its host tag: changes go to the host, which sends them to the
// processor itself.
class MpParameter_native : public MpParameter_private
{
public:
    using MpParameter_private::MpParameter_private;

    int32_t GetHostTag() override { return hostTag_; }
    bool IsPolyphonic() override { return false; }
    // Fields 0 and 15: the value to the host; field 14: the grab to the host.
    void PublishChange(int32_t field, int32_t voice) override;
    // Keeps GetValueAsDouble.
    void SnapshotValue() override;

    void SetHostTag(int32_t tag) { hostTag_ = tag; }
    double Snapshot() const { return snapshot_; }
    // The normalised value the parameter document gives (what a host's "reset" returns to), kept
    // once the document is read.
    void KeepAsDefault() { defaultNormalized_ = GetNormalized(); }
    double DefaultNormalized() const { return defaultNormalized_; }

private:
    int32_t hostTag_ = -1;
    double snapshot_ = 0.0;
    double defaultNormalized_ = 0.0;
};

// The parameter of a host control that the controller serves itself (program, program name,
// preset menus, patch commands): a change of its value runs the controller's command.
class TsParameter_vst3_hostControl : public MpParameter_private
{
public:
    TsParameter_vst3_hostControl(MpController* controller, int32_t hostControl);

    // The private setter, then MpController::OnHostControlCommand when the value changed.
    bool SetField(int32_t field, int32_t size, const void* bytes, int32_t voice) override;
    // Only the Program host control reports fields 0 and 15, to the host's program.
    void PublishChange(int32_t field, int32_t voice) override;
};
