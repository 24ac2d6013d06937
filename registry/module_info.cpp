/*
 * Implements the module type descriptions: classic types built from fixed fields, static records
 * or prototype pin lists, and the SDK subclasses that override identity, file name and object
 * creation. The filing steps, ReadStaticRecord and FilePrototypePins, put pins into the DSP pin
 * map keyed by pin id and skip any id already filed, so the first filing wins. Pins that carry a
 * parameter also go through AddParameterFromPin, which uses FindOrAddParameter and rewrites that
 * parameter's fields on each call. Pin lookups by position walk the maps in key order.
 */
#include "registry/module_info.h"

#include <iterator>

#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"

// Only the id is set: the type flags stay 0 and the type has no DSP part until a static record or
// a reader fills it.
Module_Info::Module_Info(std::u16string id) : id_(std::move(id)) {}

// Delegates with an empty name and category, so Name() falls back to the id.
Module_Info::Module_Info(std::u16string id, int32_t /*nameTextId*/, int32_t /*categoryTextId*/,
                         FirstRoutine first, CreateModuleRoutine createModule, int32_t typeFlags)
    : Module_Info(std::move(id), std::u16string(), std::u16string(), first, createModule, typeFlags)
{
}

// The given flags keep their bits and gain MTF_OWN_PIN_LIST; for example 0x20 becomes 0x1020.
Module_Info::Module_Info(std::u16string id, std::u16string name, std::u16string category, FirstRoutine first,
                         CreateModuleRoutine createModule, int32_t typeFlags)
    : typeFlags_(typeFlags | MTF_OWN_PIN_LIST), hasDspPart_(true), firstRoutine_(first),
      createModule_(createModule), id_(std::move(id)), name_(std::move(name)), category_(std::move(category))
{
}

Module_Info::Module_Info(CreateModuleRoutine createModule, const char* descriptionXml)
    : createModule_(createModule)
{
    // createModule_ is already set when the reader runs, so reading the description cannot lose
    // it.
    ReadFirstPluginOf(descriptionXml);
}

Module_Info::~Module_Info() = default;

std::u16string Module_Info::FileName() const
{
    // Classic types answer the same file name whatever their id.
    return u"Tessorin.exe";
}

vexa::IMpUnknown* Module_Info::CreateSdkObject(int32_t subtype)
{
    // A part is made only for the GUI subtype and only once a GUI create routine has been given;
    // any other subtype answers null.
    return subtype == vexa::MP_SUBTYPE_GUI && createGui_ ? createGui_() : nullptr;
}

bool Module_Info::IsInModulePack() const
{
    return false;
}

void Module_Info::CallFirstRoutine()
{
    if (firstRoutine_)
        firstRoutine_();
}

std::u16string Module_Info::Category() const
{
    return category_;
}

std::u16string Module_Info::Name() const
{
    // An empty name falls back to the id, as the classic text-id constructor always leaves it.
    return name_.empty() ? id_ : name_;
}

std::u16string Module_Info::ReservedText() const
{
    return {};
}

int32_t Module_Info::ApiGeneration() const
{
    return 0;
}

int32_t Module_Info::GraphicsApi() const
{
    return 0;
}

bool Module_Info::LoadIfNeeded()
{
    // Classic types have nothing to load, so this reports success.
    return true;
}

bool Module_Info::IsLoaded() const
{
    return false;
}

bool Module_Info::IsExternal() const
{
    return false;
}

namespace
{
// Finds the n-th entry in pin-id order, not the pin with id n, stepping linearly through the map.
// For pins with ids 0, 3 and 7, n = 2 gives the pin with id 7 and n = 3 gives null.
const InterfaceObject* nthPin(const Module_Info::PinMap& pins, int32_t n)
{
    // Negative n is rejected before the cast to an unsigned size.
    if (n < 0 || static_cast<std::size_t>(n) >= pins.size())
        return nullptr;
    return std::next(pins.begin(), n)->second.get();
}
} // namespace

const InterfaceObject* Module_Info::PinDescriptionAt(int32_t n) const
{
    return nthPin(guiPins_, n);
}

const InterfaceObject* Module_Info::DspPinDescriptionAt(int32_t n) const
{
    return nthPin(dspPins_, n);
}

const InterfaceObject* Module_Info::DspPinDescriptionById(int32_t pinId) const
{
    // Unlike DspPinDescriptionAt, this looks the pin up by its id key.
    const auto found = dspPins_.find(pinId);
    return found == dspPins_.end() ? nullptr : found->second.get();
}

void Module_Info::ReadStaticRecord(const StaticModuleRecord& record)
{
    // Flags accumulate over repeated reads, and MTF_DISPLAY_ON_STRUCTURE is always added.
    typeFlags_ |= record.typeFlags | MTF_DISPLAY_ON_STRUCTURE;
    id_ = widenAnsiChars(record.id);
    createModule_ = record.createModule;
    for (int32_t i = 0; i < record.pinCount; ++i)
    {
        // An id filed earlier keeps its first description, and this row is dropped.
        if (dspPins_.contains(i))
            continue;
        auto pin = std::make_unique<InterfaceObject>(i, record.pins[i]);
        if (pin->Flags() & PF_PATCH_PARAMETER)
        {
            // Every patch-parameter pin of a record is filed under parameter 0, so a later such
            // pin in the same record overwrites that parameter's name, flags, datatype and
            // default.
            pin->SetParameterId(0);
            AddParameterFromPin(*pin);
        }
        dspPins_.emplace(i, std::move(pin));
    }
    // The DSP part is marked even when the record has no pins.
    hasDspPart_ = true;
}

ParameterDescription& Module_Info::FindOrAddParameter(int32_t parameterId)
{
    // operator[] inserts an empty pointer for a new id, which the next step fills; an existing
    // parameter is returned unchanged.
    auto& parameter = parameters_[parameterId];
    if (!parameter)
    {
        parameter = std::make_unique<ParameterDescription>();
        parameter->id = parameterId;
    }
    return *parameter;
}

void Module_Info::AddParameterFromPin(const InterfaceObject& pin)
{
    // The bits pins and parameters share: ignorePatchChange, 0x20000 (private for a parameter),
    // host connection, isPolyphonic and the polyphonic gate.
    constexpr int32_t kFlagsFromPin = 0xE20002;
    ParameterDescription& parameter = FindOrAddParameter(pin.ParameterId());
    parameter.name = pin.Name();
    // Only the shared bits survive and PDF_PERSISTENT is always set; pin flags 0x400002 give
    // 0x1400002.
    parameter.flags = (pin.Flags() & kFlagsFromPin) | PDF_PERSISTENT;
    parameter.datatype = static_cast<uint8_t>(pin.Datatype());
    parameter.defaultText = pin.DefaultText();
    // Metadata is written only for enums; for other datatypes, metadata set by an earlier call
    // stays.
    if (parameter.datatype == DT_ENUM)
        parameter.metadata = pin.MetadataText();
}

void Module_Info::FilePrototypePins(PinDescriptionList& pins)
{
    // The vector index becomes the pin id. Filed pins are moved out, so afterwards the caller's
    // list holds null where a pin was filed and keeps the pins whose id was already taken.
    for (std::size_t i = 0; i < pins.size(); ++i)
    {
        std::unique_ptr<InterfaceObject>& pin = pins[i];
        const auto pinId = static_cast<int32_t>(i);
        if (dspPins_.contains(pinId))
            continue;
        pin->SetPinId(pinId);
        pin->SetValuePointer(nullptr);
        if (pin->IsGuiPin())
            pin->SetFlags(pin->Flags() | PF_PROTOTYPE_GUI);
        if (pin->IsParameterPin())
        {
            // A negative parameter id is changed to 0 before the parameter is filed.
            if (pin->ParameterId() < 0)
                pin->SetParameterId(0);
            // Only value fields file a parameter, and GUI pins do so only as outputs. A GUI input
            // parameter pin is filed as a pin but adds no parameter.
            if (pin->ParameterField() == FT_VALUE && (!pin->IsGuiPin() || pin->Direction() == DIR_OUT))
                AddParameterFromPin(*pin);
        }
        dspPins_.emplace(pinId, std::move(pin));
    }
}

Module_Info3_base::Module_Info3_base(std::u16string id) : Module_Info(std::move(id))
{
    // The id-only base leaves the flags at 0, so SDK types start with MTF_DISPLAY_ON_STRUCTURE
    // alone (0x100) and without MTF_OWN_PIN_LIST.
    typeFlags_ = (typeFlags_ & ~MTF_OWN_PIN_LIST) | MTF_DISPLAY_ON_STRUCTURE;
}

vexa::IMpUnknown* Module_Info3_base::CreateSdkObject(int32_t /*subtype*/)
{
    // Subclasses that can make parts override this; the base makes none.
    return nullptr;
}

std::u16string Module_Info3_base::ReservedText() const
{
    return reservedText_;
}

int32_t Module_Info3_base::ApiGeneration() const
{
    // Classic types answer 0 here.
    return 2;
}

int32_t Module_Info3_base::GraphicsApi() const
{
    return graphicsApi_;
}

std::u16string Module_Info3_base::ReservedText2() const
{
    return {};
}

Module_Info3_internal::Module_Info3_internal(std::u16string id) : Module_Info3_base(std::move(id)) {}

// The id starts empty and is filled by the reader, as in the classic XML constructor.
Module_Info3_internal::Module_Info3_internal(const char* descriptionXml) : Module_Info3_base(std::u16string())
{
    ReadFirstPluginOf(descriptionXml);
}

void Module_Info3_internal::AddCreateRoutine(int32_t subtype, SdkCreateRoutine routine)
{
    // try_emplace leaves an existing routine in place, so a second routine for the same subtype is
    // ignored.
    createRoutines_.try_emplace(subtype, routine);
}

vexa::IMpUnknown* Module_Info3_internal::CreateSdkObject(int32_t subtype)
{
    const auto found = createRoutines_.find(subtype);
    // A subtype with no routine answers null; otherwise a new object comes from its routine.
    return found == createRoutines_.end() ? nullptr : found->second();
}

Module_Info3::Module_Info3(std::u16string id, std::u16string packFileName)
    : Module_Info3_base(std::move(id)), packFileName_(std::move(packFileName))
{
}

std::u16string Module_Info3::FileName() const
{
    return packFileName_;
}

bool Module_Info3::IsInModulePack() const
{
    return true;
}

bool Module_Info3::IsExternal() const
{
    return true;
}

bool Module_Info3::HasNoPins() const
{
    // The three maps are checked together, so a type with only parameters still counts as having
    // pins.
    return Parameters().empty() && GuiPins().empty() && DspPins().empty();
}
