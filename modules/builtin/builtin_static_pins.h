#pragma once
// Constant pin tables of the built-in types registered by static record. A module class builds its
// `StaticModuleRecord` from its table and its create routine; documents address these pins by
// their order, so the rows are part of the modules' contract.

#include "engine/util/pin_description.h"

extern const StaticPinRecord containerPins[4];      // "Container"
extern const StaticPinRecord floatToVoltsPins[3];   // "FloatToVolts"
extern const StaticPinRecord patchAutomatorPins[5]; // "TS Patch Automator"
extern const StaticPinRecord voltsToFloatPins[4];   // "VoltsToFloat" and "VoltsToFloat2"
