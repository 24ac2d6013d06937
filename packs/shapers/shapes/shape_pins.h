#pragma once
// Control pin kinds of the pack's DSP modules, beside the SDK's audio pins and StringInPin.
// [audio thread]

#include "sdk/mp_pins.h"

#include <cstdint>
#include <string>

using EnumInPin = MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_ENUM>;
using IntInPin = MpControlPin<int32_t, vexa::MP_IN, vexa::MP_DT_INT>;
using FloatInPin = MpControlPin<float, vexa::MP_IN, vexa::MP_DT_FLOAT>;
using StringOutPin = MpControlPin<std::u16string, vexa::MP_OUT, vexa::MP_DT_TEXT>;
