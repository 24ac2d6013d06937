/*
 * Builds pin descriptions from three sources, a module's own argument list, a description record
 * and a static table row, each copying its fields and then applying one shared flag rule to audio
 * inputs. Only the argument constructor derives a parameter id from the flags and a host control
 * from the pin name; the description constructor looks its host control up by the record's
 * host-connect text, and the static one derives only the parameter field from the row's optional
 * text.
 */
#include "engine/util/pin_description.h"

#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"

#include <string_view>

namespace
{
std::u16string textOrEmpty(const char16_t* text)
{
    // Static rows may hold null texts; they become empty strings.
    return text ? std::u16string(text) : std::u16string();
}

int32_t fieldFromOptionalText(const char16_t* text)
{
    if (!text)
        return FT_VALUE;
    const std::u16string_view t(text);
    if (t == u"{FT_SHORT_NAME}")
        return FT_SHORT_NAME;
    if (t == u"{FT_ENUM_LIST}")
        return FT_ENUM_LIST;
    return FT_VALUE;
}
} // namespace

InterfaceObject::InterfaceObject(void* valuePointer, std::u16string name, int8_t direction, int8_t datatype,
                                 std::u16string defaultText, std::u16string metadata, int32_t flags,
                                 std::u16string_view /*helpText*/, void* memberPointer)
    : memberPointer_(memberPointer), direction_(direction), name_(std::move(name)),
      defaultText_(std::move(defaultText)), metadata_(std::move(metadata)), flags_(flags),
      datatype_(datatype), valuePointer_(valuePointer)
{
    if (flags_ & (PF_PARAMETER | PF_PATCH_PARAMETER))
        parameterId_ = 0;
    if (flags_ & PF_HOST_CONNECT)
        hostControlId_ = hostControlIdFromName(name_);
    applyAudioInputRule();
}

InterfaceObject::InterfaceObject(int32_t pinId, const DescriptionPinRecord& record)
    : direction_(record.direction), name_(record.name), defaultText_(record.defaultText),
      metadata_(record.metadata), flags_(record.flags), datatype_(record.datatype), pinId_(pinId),
      hostControlId_(hostControlIdFromName(record.hostConnect))
{
    applyAudioInputRule();
}

InterfaceObject::InterfaceObject(int32_t pinId, const StaticPinRecord& record)
    : direction_(static_cast<int8_t>(record.direction)), name_(textOrEmpty(record.name)),
      defaultText_(textOrEmpty(record.defaultText)), metadata_(textOrEmpty(record.metadata)),
      flags_(record.flags), datatype_(static_cast<int8_t>(record.datatype)), pinId_(pinId),
      parameterField_(fieldFromOptionalText(record.optionalText))
{
    applyAudioInputRule();
}

void InterfaceObject::applyAudioInputRule()
{
    // A pin already carrying PF_LINEAR_INPUT is left alone; otherwise the bit is ORed in, so a pin
    // that already has it is unchanged.
    if (direction_ == DIR_IN && datatype_ == DT_VOLTS && (flags_ & PF_LINEAR_INPUT) == 0)
        flags_ |= PF_NONLINEAR_AUDIO_INPUT;
}
