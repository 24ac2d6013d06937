#pragma once
// Module types: one `Module_Info` describes one module id (its name, flags, latency and pins).
//
// This is the part of the description that engine modules read; the module registry completes the
// class (readers, creation routines, the SDK and pack kinds). Descriptions are filled while module
// types are registered and only read afterwards, from any thread; engine modules keep plain
// pointers to their type.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/util/pin_description.h"
#include "engine/util/utf8.h"

class ug_base;

// Makes a new engine module of a classic type.
using CreateModuleRoutine = ug_base* (*)();

// Bits of `Module_Info::TypeFlags`. They describe a module type; the engine modules made from it
// carry flags of their own (their module flag word).
enum ModuleTypeFlags : std::int32_t
{
    MTF_DISPLAY_ON_STRUCTURE = 0x100,
    MTF_OWN_PIN_LIST = 0x1000, // pins come from the module's own pin list, not the description
};

// A constant description of a classic type in the runtime's data.
struct StaticModuleRecord
{
    const char* id; // ASCII
    std::int32_t nameTextId;     // not used by the runtime
    std::int32_t categoryTextId; // not used by the runtime
    CreateModuleRoutine createModule;
    std::int32_t typeFlags;
    const StaticPinRecord* pins;
    std::int32_t pinCount;
};

class Module_Info
{
public:
    using PinMap = std::map<std::int32_t, std::unique_ptr<InterfaceObject>>;

    // An empty classic description filed under `id` (filled later by a static record or a reader).
    explicit Module_Info(std::u16string id) : id_(std::move(id)) {}
    Module_Info(const Module_Info&) = delete;
    Module_Info& operator=(const Module_Info&) = delete;
    virtual ~Module_Info() = default;

    // The display name; the id when the description gives none.
    virtual std::u16string Name() const { return name_.empty() ? id_ : name_; }

    const std::u16string& Id() const { return id_; }
    std::int32_t TypeFlags() const { return typeFlags_; }
    std::int32_t Latency() const { return latency_; }
    // DSP pins by pin id.
    const PinMap& DspPins() const { return dspPins_; }

    // Reads a static record into this description (pins in row order, ids 0, 1, 2 ...).
    void ReadStaticRecord(const StaticModuleRecord& record)
    {
        typeFlags_ |= record.typeFlags | MTF_DISPLAY_ON_STRUCTURE;
        id_ = widenAnsiChars(record.id);
        for (std::int32_t i = 0; i < record.pinCount; ++i)
            dspPins_.try_emplace(i, std::make_unique<InterfaceObject>(i, record.pins[i]));
    }

protected:
    std::int32_t typeFlags_ = 0;

private:
    std::u16string id_;
    std::u16string name_;
    PinMap dspPins_;
    std::int32_t latency_ = 0;
};
