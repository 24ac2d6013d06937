#pragma once
// The values a preset text carries, held apart from the parameters, so that the text is written and
// read on another thread while the audio thread only copies values at a block boundary:
//
//   capture   Prepare (reads only what the build fixed: the parameter list and flags) lays out one
//             slot per parameter the text carries, with room for its value and SysEx text; Capture
//             copies patch 0 of voice 0, the controller id and the SysEx text into the slots, or
//             answers false when a value outgrew its room (Grow, then Capture again); WriteXml
//             prints the text.
//   restore   ReadXml turns a text into entries, in the order the text applies them; Apply stores
//             and applies them. A replaced value's bytes stay in the entry until it goes.
//   carry     PairWith finds, in the manager of another master built from the same document, the
//             parameters with the slots' handles; ApplyChangesSince applies to them every slot that
//             differs from an earlier capture of the same preparation. CarryTo pairs and applies every
//             captured slot: a new master starts from the old one's values bit for bit, where a
//             preset text keeps six digits of a number.
//
// [Capture, Apply, ApplyChangesSince: the thread that holds the graph, no allocation; CarryTo: the
// thread building the new master; the rest: any thread, no lock]

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DspPatchManager;
class IDspPatchManager;
class dsp_patch_parameter_base;

class PresetValues
{
public:
    // One slot per parameter of `manager` the preset text carries; includeUnsaved: also the
    // parameters that are not persistent but have no host control and drive a plug. False, with
    // no slots, for a manager that keeps no parameters of its own (or none).
    bool Prepare(IDspPatchManager* manager, bool includeUnsaved);
    // False, with the needed room noted, when a value or SysEx text does not fit its slot.
    bool Capture();
    // Room for what the last Capture did not fit, with some to spare.
    void Grow();
    // The same slots as `other`, with the same room.
    void PrepareLike(const PresetValues& other);
    void WriteXml(std::string& text) const;

    // False for a text that does not parse or has no "Preset" (or "Parameters") root.
    bool ReadXml(IDspPatchManager* manager, const std::string& text);
    // True for a text that ReadXml takes, whatever parameters it names.
    static bool IsPresetText(const std::string& text);
    void Apply();

    // The parameters of `target` with the slots' handles, for ApplyChangesSince.
    void PairWith(IDspPatchManager* target);
    // `before` was captured with the same preparation; slots whose capture failed are left out.
    void ApplyChangesSince(const PresetValues& before);
    // Pairs with `target` and applies every captured slot to it, as a preset would, keeping the
    // slots as they are for a later ApplyChangesSince.
    void CarryTo(IDspPatchManager* target);

    bool IsEmpty() const { return slots_.empty(); }

private:
    enum class Kind
    {
        Name,
        Category,
        Value
    };
    struct Slot
    {
        dsp_patch_parameter_base* parameter = nullptr; // read by Capture, written by Apply
        dsp_patch_parameter_base* target = nullptr;    // written by ApplyChangesSince
        Kind kind = Kind::Value;
        // The value: `size` bytes in a buffer of `room` (never null once laid out).
        std::unique_ptr<uint8_t[]> bytes;
        int32_t size = 0;
        int32_t room = 0;
        bool hasValue = false;
        bool hasMidi = false;
        int32_t controllerId = -1;
        std::u16string sysex;
        bool captured = false;
        int32_t neededRoom = 0;
        size_t neededSysex = 0;
    };
    static void SetBytes(Slot& slot, const std::vector<uint8_t>& bytes);
    static bool SameValue(const Slot& a, const Slot& b);
    // Stores the slot's value into `parameter` and applies it when it changed. Per-key values keep
    // what they have, and so, fromPreset, do those the controller wants kept on a program change.
    void StoreAndApply(Slot& slot, dsp_patch_parameter_base& parameter, bool fromPreset) const;

    DspPatchManager* manager_ = nullptr;
    std::vector<Slot> slots_;
};
