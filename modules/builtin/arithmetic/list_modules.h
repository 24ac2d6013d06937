#pragma once
// Modules that turn a number into an entry of an enum list. The list is the "EnumList" attribute of
// the module's output plug in the patch document.
//
// "Voltage To List", "Voltage To List2" ("Signal in" audio, "List Out" enum): the input range
// 0..10 V covers the list; entry i is centred on i x 10 / (n - 1) V. While the input streams, each
// sample outside the current entry's thresholds is evaluated (hysteresis); a static input is
// evaluated once and the module sleeps. An empty list counts as one entry of value 0.
// "TS Int To List" ("Signal in" int, "List Out" enum): the entry at the index, limited to the list.
// "List Out" is sent only when its value changes.
//
// [audio thread, except DescribePins, SetupFromXml and Start on the building thread]

#include "engine/core/ug_base.h"

#include <cstdint>
#include <string>
#include <vector>

// What the list modules share: the list read from the patch document and kept by clones, and the
// "List Out" value (plug 1) sent only when it changes.
class ug_enum_list_out : public ug_base
{
public:
    // The clone keeps the list.
    ug_base* Clone() override;
    // The base reading, then the list from the "EnumList" of a "Plug" element.
    void SetupFromXml(ITsAudioMaster* master, const PackedXmlElement& element) override;
    // Sleeps until an input changes; nothing sent yet, the list's entries read.
    int32_t Start() override;

protected:
    // Sends the value of entry `index` (0 .. values_.size() - 1) on "List Out" at `time` when it
    // differs from the last one sent; true when sent.
    bool SendEntry(int64_t time, int32_t index);

    std::u16string listText_;
    std::vector<int16_t> values_; // at least one entry after Start
    int16_t current_ = -32768;    // no value sent yet
};

class ug_voltage_to_enum : public ug_enum_list_out
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    int32_t Start() override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

    // The input range, in float units, outside which entry `index` is evaluated again.
    virtual void SetThresholds(int32_t index);

protected:
    // Picks the entry for sample `x` and sends its value at `time` when it changed.
    void Evaluate(int64_t time, float x);
    // Per sample: evaluates every sample outside the thresholds.
    void TrackStream(int32_t start, int32_t count);

    float entryCount_ = 0.0f;
    float lower_ = 1e8f;
    float upper_ = 1e8f;
    float* input_ = nullptr;
};

// Thresholds at the rounding boundaries of the entry, widened by 1/6 of a step on each side.
class ug_voltage_to_enum2 : public ug_voltage_to_enum
{
public:
    ug_base* CreateInstance() override;
    void SetThresholds(int32_t index) override;
};

class ug_int_to_enum : public ug_enum_list_out
{
public:
    ug_base* CreateInstance() override;
    void DescribePins(PinDescriptionList& pins) override;
    void InputStateChanged(int64_t time, UPlug* input, int32_t state) override;

private:
    int32_t input_ = 0;
};
