/*
 * Reads a plug's untyped value pointer according to its datatype tag. The numeric readers switch
 * over the tags and convert: int and bool go through plugInt32, and float goes through plugFloat.
 * Text and blob accept only their exact datatype, through valueAs, and return a copy. Any other
 * tag, or a null pointer, gives the type's zero or empty value.
 */
#include "plug_values.h"

#include "engine/core/plug.h"
#include "engine/util/datatypes.h"
#include "engine/util/float_to_int.h"

namespace
{
template <typename T> const T* valueAs(const UPlug& plug, int8_t datatype)
{
    // Returns a typed pointer only when the tag matches; a mismatched tag or a null valuePointer
    // gives null.
    return plug.datatype == datatype ? static_cast<const T*>(plug.valuePointer) : nullptr;
}

} // namespace

int32_t plugInt32(const UPlug& plug)
{
    if (plug.valuePointer == nullptr)
        return 0;
    switch (plug.datatype)
    {
    case DT_ENUM:
        // An enum plug stores 16 bits; the signed value is widened to int32.
        return *static_cast<const int16_t*>(plug.valuePointer);
    case DT_INT:
        return *static_cast<const int32_t*>(plug.valuePointer);
    case DT_BOOL:
        // Any non-zero byte reads as 1, so bools always come out as 0 or 1.
        return *static_cast<const uint8_t*>(plug.valuePointer) != 0 ? 1 : 0;
    case DT_FLOAT:
        return truncToInt32(*static_cast<const float*>(plug.valuePointer));
    case DT_DOUBLE:
        return truncToInt32(*static_cast<const double*>(plug.valuePointer));
    default:
        return 0;
    }
}

float plugFloat(const UPlug& plug)
{
    if (plug.valuePointer == nullptr)
        return 0.0f;
    switch (plug.datatype)
    {
    case DT_FLOAT:
        return *static_cast<const float*>(plug.valuePointer);
    case DT_DOUBLE:
        return static_cast<float>(*static_cast<const double*>(plug.valuePointer));
    case DT_ENUM:
    case DT_INT:
    case DT_BOOL:
        // Integer tags go through plugInt32, so a bool gives 0.0f or 1.0f and an enum its widened
        // value.
        return static_cast<float>(plugInt32(plug));
    default:
        return 0.0f;
    }
}

bool plugBool(const UPlug& plug)
{
    // Float tags are compared as float. A double such as 1e-50 becomes 0.0f in plugFloat and
    // therefore reads false.
    return plug.datatype == DT_FLOAT || plug.datatype == DT_DOUBLE ? plugFloat(plug) != 0.0f
                                                                   : plugInt32(plug) != 0;
}

std::u16string plugText(const UPlug& plug)
{
    const auto* text = valueAs<std::u16string>(plug, DT_TEXT);
    // Returns a copy of the plug's string, not a reference to it.
    return text ? *text : std::u16string();
}

Blob plugBlob(const UPlug& plug)
{
    const auto* blob = valueAs<Blob>(plug, DT_BLOB);
    return blob ? *blob : Blob();
}
