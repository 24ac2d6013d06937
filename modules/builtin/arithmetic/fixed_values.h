#pragma once
// Constant sources: one auto-duplicated output "Spare Value" whose plugs take their values from the
// "Default" attributes of the module's "Plug" elements in the patch document. At start every plug
// announces its value once (an audio plug a single value, any other plug its value), then the
// module sleeps for good: it has no inputs to wake it.
//   "Fixed Values" (`ug_fixed_values`): volts, defaults written in volts.
//   "TS:Fixed Values_Bool", "..._Float", "..._Int", "..._Text": the typed forms.
//
// [building thread, except the first process call on the audio thread]

#include "engine/core/ug_base.h"

#include <cstdint>

class ug_fixed_values_base : public ug_base
{
public:
    explicit ug_fixed_values_base(int8_t datatype);
    void DescribePins(PinDescriptionList& pins) override;
    // Every plug gets its storage, so that non-audio values have a place before the defaults land.
    void AllocateAudioBuffers() override;
    // The clone has storage of its own and the values of the module it was cloned from.
    ug_base* Clone() override;
    // Announces every plug's value at the module clock, then sleeps.
    int32_t Start() override;

private:
    int8_t datatype_;
};

class ug_fixed_values : public ug_fixed_values_base
{
public:
    ug_fixed_values();
    ug_base* CreateInstance() override;
};

class ug_fixed_values_bool : public ug_fixed_values_base
{
public:
    ug_fixed_values_bool();
    ug_base* CreateInstance() override;
};

class ug_fixed_values_float : public ug_fixed_values_base
{
public:
    ug_fixed_values_float();
    ug_base* CreateInstance() override;
};

class ug_fixed_values_int : public ug_fixed_values_base
{
public:
    ug_fixed_values_int();
    ug_base* CreateInstance() override;
};

class ug_fixed_values_text : public ug_fixed_values_base
{
public:
    ug_fixed_values_text();
    ug_base* CreateInstance() override;
};
