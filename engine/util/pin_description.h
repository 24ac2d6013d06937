#pragma once
// Pin descriptions: one `InterfaceObject` per pin of a module type, made from a module's own pin
// list, from a module-description pin record or from a static pin record. Plugs are made from them;
// the controller and the editor read them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Pin flag bits of `InterfaceObject::Flags`.
enum PinFlags : int32_t
{
    // Set at construction on every audio input (direction 0, datatype 5) without PF_LINEAR_INPUT.
    PF_NONLINEAR_AUDIO_INPUT = 0x1,
    PF_IGNORE_PATCH_CHANGE = 0x2,
    PF_AUTO_RENAME = 0x4,
    PF_AUTO_DUPLICATE = 0x8,
    PF_FILENAME = 0x10,
    PF_NO_PLUG = 0x40, // no plug is made for this pin from the description
    PF_ADDER_INPUT = 0x80,
    PF_PRIVATE = 0x100,
    PF_LINEAR_INPUT = 0x200,
    PF_GUI = 0x400,
    PF_NO_AUTOMATION = 0x2000,
    PF_PARAMETER = 0x8000,        // parameter pin of a module pin list or static record
    PF_PATCH_PARAMETER = 0x10000, // bound to a patch parameter by parameterId
    PF_MINIMISED = 0x40000,
    PF_CONTAINER_IO = 0x80000,
    PF_PROTOTYPE_GUI = 0x100000, // GUI pin of a type whose pins come from a prototype module
    PF_HOST_CONNECT = 0x200000,  // bound to a host control
    PF_POLYPHONIC = 0x400000,
    PF_FLAG_800000 = 0x800000, // only reported by HasFlag800000
    PF_AUTO_CONFIGURE_PARAMETER = 0x2000000,
    PF_PASS_TO_PLUG = 0x4000000, // handed on to the plug
    PF_REDRAW_ON_CHANGE = 0x8000000,
};

enum PinDirection : int8_t
{
    DIR_IN = 0,
    DIR_OUT = 1,
};

// Which field of a parameter a pin carries (the controller's parameter field ids).
enum ParameterFieldId : int32_t
{
    FT_VALUE = 0,
    FT_SHORT_NAME = 1,
    FT_ENUM_LIST = 7,
};

// One row of a constant pin table of a static module record.
struct StaticPinRecord
{
    const char16_t* name;
    uint8_t direction; // 0 in, 1 out
    uint8_t datatype;  // datatype code (datatypes.h)
    const char16_t* defaultText;
    const char16_t* metadata; // enum list or range text
    int32_t flags;
    const char16_t* optionalText; // null, "{FT_SHORT_NAME}" or "{FT_ENUM_LIST}"
};

// The fields a module-description reader collects for one pin.
struct DescriptionPinRecord
{
    int8_t direction = DIR_IN;
    std::u16string name;
    std::u16string defaultText;
    std::u16string metadata;
    int32_t flags = 0;
    int8_t datatype = 0;
    std::u16string hostConnect; // host-control name, empty for none
};

// What readers of a pin description ask of it, in this order.
class IPlugDescriptionDecorator
{
public:
    virtual bool IsGuiPin() const = 0;
    virtual bool IsGuiParameterPin() const = 0;
    virtual bool IsParameterPin() const = 0;
    virtual int32_t ParameterId() const = 0;
    virtual int32_t ParameterField() const = 0;
    virtual int32_t HostControlId() const = 0;
    virtual bool IsPrivate() const = 0;
    virtual bool IsAutoDuplicate() const = 0;
    virtual int32_t PinId() const = 0;
    virtual bool IsHostConnect() const = 0;
    virtual bool NoAutomaticPlug() const = 0;
    virtual std::u16string DefaultText() const = 0;
    virtual bool IsPolyphonic() const = 0;
    virtual bool HasFlag800000() const = 0;

protected:
    ~IPlugDescriptionDecorator() = default;
};

// Description of one pin. Built while module types are registered or patches are built; read-only
// afterwards, so any thread may read it.
class InterfaceObject final : public IPlugDescriptionDecorator
{
public:
    // From a module's own pin list. The help text is not kept. Pin id -1; parameter id 0 when the
    // flags hold PF_PARAMETER or PF_PATCH_PARAMETER, else -1; parameter field 0; host-control id
    // looked up from the pin's name when the flags hold PF_HOST_CONNECT, else -1.
    // `valuePointer`: where the pin's value lives (may be null); `memberPointer`: address, inside the
    // module, of the member that receives the pin's buffer or value pointer (may be null).
    InterfaceObject(void* valuePointer, std::u16string name, int8_t direction, int8_t datatype,
                    std::u16string defaultText, std::u16string metadata, int32_t flags,
                    std::u16string_view helpText, void* memberPointer);

    // From a module-description pin record: no value pointer, parameter id -1, parameter field 0,
    // host-control id from the record's host-connect name. The reader sets parameter id and field.
    InterfaceObject(int32_t pinId, const DescriptionPinRecord& record);

    // From a static pin record: parameter id -1, host-control id -1; the optional text
    // "{FT_SHORT_NAME}" gives parameter field 1, "{FT_ENUM_LIST}" 7, anything else 0.
    InterfaceObject(int32_t pinId, const StaticPinRecord& record);

    bool IsGuiPin() const override { return (flags_ & PF_GUI) != 0; }
    bool IsGuiParameterPin() const override
    {
        return (flags_ & (PF_GUI | PF_PARAMETER)) == (PF_GUI | PF_PARAMETER);
    }
    bool IsParameterPin() const override { return (flags_ & (PF_PARAMETER | PF_PATCH_PARAMETER)) != 0; }
    int32_t ParameterId() const override { return parameterId_; }
    int32_t ParameterField() const override { return parameterField_; }
    int32_t HostControlId() const override { return hostControlId_; }
    bool IsPrivate() const override { return (flags_ & PF_PRIVATE) != 0; }
    bool IsAutoDuplicate() const override { return (flags_ & PF_AUTO_DUPLICATE) != 0; }
    int32_t PinId() const override { return pinId_; }
    bool IsHostConnect() const override { return (flags_ & PF_HOST_CONNECT) != 0; }
    bool NoAutomaticPlug() const override { return (flags_ & PF_NO_PLUG) != 0; }
    std::u16string DefaultText() const override { return defaultText_; }
    bool IsPolyphonic() const override { return (flags_ & PF_POLYPHONIC) != 0; }
    bool HasFlag800000() const override { return (flags_ & PF_FLAG_800000) != 0; }
    // A module made from its description gets a plug for this pin: GUI-only pins, pins marked
    // without a plug and auto-duplicated pins (whose plugs the patch document lists) get none.
    bool GetsAutomaticPlug() const
    {
        return !((IsGuiPin() && !IsGuiParameterPin()) || NoAutomaticPlug() || IsAutoDuplicate());
    }

    const std::u16string& Name() const { return name_; }
    const std::u16string& MetadataText() const { return metadata_; }
    int8_t Direction() const { return direction_; }
    int8_t Datatype() const { return datatype_; }
    int32_t Flags() const { return flags_; }
    void* ValuePointer() const { return valuePointer_; }
    void* MemberPointer() const { return memberPointer_; }
    bool IsNonLinear() const { return (flags_ & PF_LINEAR_INPUT) == 0; }

    // Set by the description reader and the registry while a module type is registered.
    void SetPinId(int32_t id) { pinId_ = id; }
    void SetParameterId(int32_t id) { parameterId_ = id; }
    void SetParameterField(int32_t field) { parameterField_ = field; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    void SetValuePointer(void* pointer) { valuePointer_ = pointer; }

private:
    void applyAudioInputRule();

    void* memberPointer_ = nullptr;
    int8_t direction_ = DIR_IN;
    std::u16string name_;
    std::u16string defaultText_;
    std::u16string metadata_;
    int32_t flags_ = 0;
    int8_t datatype_ = 0;
    void* valuePointer_ = nullptr;
    int32_t pinId_ = -1;
    int32_t parameterId_ = -1;
    int32_t parameterField_ = FT_VALUE;
    int32_t hostControlId_ = -1;
};

// A module's pin descriptions, in pin order.
using PinDescriptionList = std::vector<std::unique_ptr<InterfaceObject>>;
