#pragma once
// The value a module's plug holds, read in the form a parameter type stores. Numbers convert by the
// plug's datatype (an enum plug's 16-bit value widens, a float truncates into the int32 range); a
// plug of an unrelated datatype, or without storage, reads as the type's empty value.
// [audio thread]

#include "engine/util/conversions.h"

#include <cstdint>
#include <string>

class UPlug;

int32_t plugInt32(const UPlug& plug);
float plugFloat(const UPlug& plug);
bool plugBool(const UPlug& plug);
std::u16string plugText(const UPlug& plug);
Blob plugBlob(const UPlug& plug);
