#pragma once
// Module types. One `Module_Info` describes one module id: its pins per part, its parameters, its
// flags and latency, and how to make its parts (the engine module, the module SDK objects).
//
// Class family (bases first):
//   Module_Info            classic built-in types, made by their create routine
//   Module_Info3_base      types written against the module SDK
//   Module_Info3_internal  SDK types compiled into the runtime (create routines per subtype)
//   Module_Info3           SDK types that live in a module pack
//
// Descriptions are filled while module types are registered: at the registry's first use and while
// the module database is read (both on one thread at a time, see module_factory.h). After that they
// are only read, from any thread, for the life of the process; engine modules and SDK objects keep
// plain pointers to their type.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/util/pin_description.h"
#include "platform/library.h"

#include "sdk/mp_api.h"

class TiXmlElement;
class ug_base;

// Makes a new engine module of a classic type (null when allocation fails).
using CreateModuleRoutine = ug_base* (*)();
// Makes a new module SDK object of one part of a type, holding one reference for the caller.
using SdkCreateRoutine = vexa::IMpUnknown* (*)();
// Given at registration; no registration of the system gives one.
using FirstRoutine = void (*)();

// Bits of `Module_Info::TypeFlags`. They describe a module type; the engine modules made from it
// carry flags of their own (their module flag word).
enum ModuleTypeFlags : int32_t
{
    MTF_IO = 0x4,        // "IO Mod"
    MTF_PLUGIN_IO = 0x8, // plug-in I/O, adders, automator output, voice monitor
    MTF_POLYPHONIC = 0x20,
    MTF_POLYPHONIC_SOURCE = 0x40,
    MTF_DISPLAY_ON_PANEL = 0x80, // has a "GUI" section that shows on the panel
    MTF_DISPLAY_ON_STRUCTURE = 0x100,
    MTF_OWN_PIN_LIST = 0x1000,     // pins come from the module's own pin list, not the description
    MTF_NO_GUI_DRAWN = 0x2000,     // no graphics API, "none" or "WPF-internal"
    MTF_BREAKS_FEEDBACK = 0x20000, // sort-order computation stops at it (feedback delays)
    MTF_ALWAYS_EXPORT = 0x2000000,
};

// Bits of `ParameterDescription::flags`.
enum ParameterDescriptionFlags : int32_t
{
    PDF_IGNORE_PATCH_CHANGE = 0x2,
    PDF_FILENAME = 0x10,
    PDF_PRIVATE = 0x20000,
    PDF_POLYPHONIC = 0x400000,
    PDF_POLYPHONIC_GATE = 0x800000,
    PDF_PERSISTENT = 0x1000000, // set by default
};

struct ParameterDescription
{
    int32_t id = 0;
    int32_t flags = PDF_PERSISTENT;
    int32_t automation = -1; // MIDI controller class, -1 none
    std::u16string name;
    std::u16string defaultText;
    std::u16string metadata;
    uint8_t datatype = 0;
};

// A place on the panel where patch cables attach, in GUI-object coordinates.
struct PatchPointDescription
{
    int32_t pinId = 0;
    int32_t centerX = 0;
    int32_t centerY = 0;
    int32_t radius = 0;
};

// A constant description of a classic type in the runtime's data.
struct StaticModuleRecord
{
    const char* id;         // ASCII
    int32_t nameTextId;     // not used by the runtime
    int32_t categoryTextId; // not used by the runtime
    CreateModuleRoutine createModule;
    int32_t typeFlags;
    const StaticPinRecord* pins;
    int32_t pinCount;
};

class Module_Info
{
public:
    using PinMap = std::map<int32_t, std::unique_ptr<InterfaceObject>>;
    using ParameterMap = std::map<int32_t, std::unique_ptr<ParameterDescription>>;

    // An empty classic description filed under `id` (filled later by a static record or a reader).
    explicit Module_Info(std::u16string id);

    // Classic forms: fill the fields, add MTF_OWN_PIN_LIST and mark the type as having a DSP part. The
    // pins come from a prototype module (WithPrototypePins, engine/core/module_creation.h). The two
    // text ids are not used.
    Module_Info(std::u16string id, int32_t nameTextId, int32_t categoryTextId, FirstRoutine first,
                CreateModuleRoutine createModule, int32_t typeFlags);
    Module_Info(std::u16string id, std::u16string name, std::u16string category, FirstRoutine first,
                CreateModuleRoutine createModule, int32_t typeFlags);

    // Classic type described by XML: id and description from the first "Plugin" of the text's
    // "PluginList" (UTF-8). A text that does not parse leaves the id empty, so the registry refuses it.
    Module_Info(CreateModuleRoutine createModule, const char* descriptionXml);

    Module_Info(const Module_Info&) = delete;
    Module_Info& operator=(const Module_Info&) = delete;
    virtual ~Module_Info();

    // Reads one "Plugin" element into this description. A description may be read more than once:
    // identity texts are replaced, flags accumulate, "Audio" and "GUI" sections are read only the
    // first time, pins and parameters already filed keep their first reading, patch points append.
    virtual void ReadDescription(const TiXmlElement& plugin);
    // File that holds the type, named in diagnostics.
    virtual std::u16string FileName() const;
    // A new SDK object of the part `subtype` (vexa::MP_SUBTYPE_...) holding one reference, the
    // caller's; or null.
    virtual vexa::IMpUnknown* CreateSdkObject(int32_t subtype);
    virtual bool IsInModulePack() const;
    virtual void CallFirstRoutine();
    virtual std::u16string Category() const;
    virtual std::u16string Name() const;
    virtual std::u16string ReservedText() const;
    virtual int32_t ApiGeneration() const;
    // 0 none, 1 "HWND", 2 "composited", 4 "WPF-internal", 5 "VSTGUI", 6 "VexaGui".
    virtual int32_t GraphicsApi() const;
    virtual bool LoadIfNeeded();
    virtual bool IsLoaded() const;
    virtual bool IsExternal() const;

    const std::u16string& Id() const { return id_; }
    int32_t TypeFlags() const { return typeFlags_; }
    const std::u16string& HelpUrl() const { return helpUrl_; }
    int32_t Latency() const { return latency_; }
    bool HasDspPart() const { return hasDspPart_; }
    bool HasGuiPart() const { return hasGuiPart_; }
    bool HasParameters() const { return hasParameters_; }
    CreateModuleRoutine CreateRoutine() const { return createModule_; }

    const PinMap& DspPins() const { return dspPins_; }
    const PinMap& GuiPins() const { return guiPins_; }
    const PinMap& ControllerPins() const { return controllerPins_; }
    const ParameterMap& Parameters() const { return parameters_; }
    const std::vector<PatchPointDescription>& PatchPoints() const { return patchPoints_; }

    // The n-th GUI pin / DSP pin in pin-id order; null past the end.
    const InterfaceObject* PinDescriptionAt(int32_t n) const;
    const InterfaceObject* DspPinDescriptionAt(int32_t n) const;
    // The DSP pin with that pin id, or null.
    const InterfaceObject* DspPinDescriptionById(int32_t pinId) const;

    // Reads a static record into this description (pins in row order, ids 0, 1, 2 ...).
    void ReadStaticRecord(const StaticModuleRecord& record);
    // Files the pins of a classic type's own pin list, as a prototype module describes them; pins
    // already filed under a pin id keep their first description.
    void FilePrototypePins(PinDescriptionList& pins);
    // The parameter with that id; a new one (persistent, no automation, datatype 0) when none.
    ParameterDescription& FindOrAddParameter(int32_t parameterId);
    // Files (or refreshes) the parameter that a parameter pin carries.
    void AddParameterFromPin(const InterfaceObject& pin);
    // Gives a classic type a GUI part written against the module SDK: the GUI pins of the "GUI"
    // section of the first "Plugin" of `descriptionXml` (UTF-8; nothing else of it is read), and the
    // routine that makes the GUI object (subtype 2). A type keeps its first GUI part.
    void AddSdkGuiPart(const char* descriptionXml, SdkCreateRoutine createGui);

protected:
    // The reader's steps.
    void ReadParameters(const TiXmlElement& parameters);
    void ReadPins(const TiXmlElement& section, PinMap& pins, int32_t kind);
    // Reads one "Pin"; answers its pin id (also when the id was taken and the pin not filed).
    int32_t ReadPin(const TiXmlElement& pin, PinMap& pins, int32_t kind, int32_t index);
    // Reads the first "Plugin" of a description text's "PluginList": id first, then the description.
    void ReadFirstPluginOf(const char* descriptionXml);

    int32_t typeFlags_ = 0;

private:
    void checkPin(const InterfaceObject& pin) const;
    std::u16string diagnosticPrefix() const;

    bool audioSectionRead_ = false;
    bool guiSectionRead_ = false;
    bool hasParameters_ = false;
    bool hasGuiPart_ = false;
    bool hasDspPart_ = false;
    FirstRoutine firstRoutine_ = nullptr;
    CreateModuleRoutine createModule_ = nullptr;
    SdkCreateRoutine createGui_ = nullptr; // a classic type's GUI part, when it has one
    std::u16string id_;
    std::u16string name_;
    std::u16string category_;
    std::u16string helpUrl_;
    PinMap controllerPins_;
    PinMap guiPins_;
    PinMap dspPins_;
    ParameterMap parameters_;
    std::vector<PatchPointDescription> patchPoints_;
    int32_t latency_ = 0;
};

// Types written against the module SDK. Their engine modules start with the instance flags.
class Module_Info3_base : public Module_Info
{
public:
    explicit Module_Info3_base(std::u16string id);

    // The base reading, then the SDK attributes of "Plugin" (instance flags, graphics API).
    void ReadDescription(const TiXmlElement& plugin) override;
    vexa::IMpUnknown* CreateSdkObject(int32_t subtype) override;
    std::u16string ReservedText() const override;
    int32_t ApiGeneration() const override;
    int32_t GraphicsApi() const override;
    virtual std::u16string ReservedText2() const;

    // Module flag bits copied into every engine module made from the type.
    int32_t InstanceFlags() const { return instanceFlags_; }

private:
    int32_t instanceFlags_ = 0;
    std::u16string reservedText_;
    int32_t graphicsApi_ = 0;
};

// SDK types compiled into the runtime: one create routine per subtype.
class Module_Info3_internal : public Module_Info3_base
{
public:
    // A type known by id only, completed later by a description.
    explicit Module_Info3_internal(std::u16string id);
    // A type read from the first "Plugin" of a description text (UTF-8).
    explicit Module_Info3_internal(const char* descriptionXml);

    // Keeps the first routine of each subtype.
    void AddCreateRoutine(int32_t subtype, SdkCreateRoutine routine);
    vexa::IMpUnknown* CreateSdkObject(int32_t subtype) override;

private:
    std::map<int32_t, SdkCreateRoutine> createRoutines_;
};

// The path a pack file name is loaded from: the name behind `folder`, or empty (nothing to load)
// when the folder is unknown (the system's library search must never choose the code) or the name
// is not a plain file name in it. [any thread]
std::string packLibraryPath(const std::string& folder, std::u16string_view packFileName);

// SDK types that live in a module pack, named by the module database. The pack library is loaded
// from the plug-in's own folder the first time one of the type's parts is made, and stays loaded
// until the plug-in library's exit (UnloadPack). Every description holds its own load of the
// library (the system counts them). [any thread, the first load is serialised]
class Module_Info3 : public Module_Info3_base
{
public:
    Module_Info3(std::u16string id, std::u16string packFileName);

    std::u16string FileName() const override;
    // The pack's object of the part `subtype` (one reference, the caller's), or null.
    vexa::IMpUnknown* CreateSdkObject(int32_t subtype) override;
    bool IsInModulePack() const override;
    // Loads the pack when needed; true when it is loaded.
    bool LoadIfNeeded() override;
    bool IsLoaded() const override;
    bool IsExternal() const override;
    // True when the type has no parameters, no GUI pins and no DSP pins.
    virtual bool HasNoPins() const;

    // Loads the pack library (the plug-in's folder followed by the pack file name) unless it is
    // loaded. A name holding a folder separator or ".." is refused: it is loaded as code. A pack
    // that loads but offers no factory (no export, an export that gives nothing, or an object that
    // answers neither factory interface) is closed again: it counts as not loadable. A pack that
    // could not be loaded is noted as left out with why (registry/left_out_modules.h: missing, the
    // file refused before the loader saw it, the loader's refusal, no factory) and probed again only
    // after the next BeginPatchBuild, so a build makes at most one file-system probe per type.
    void LoadPack();
    // The pack's vexa::IMpFactory2 with one reference for the caller, or null.
    vexa::IMpFactory2* GetPackFactory();
    // The object that the loaded pack's export gives (one reference, the caller's), or null.
    vexa::IMpUnknown* CallPackExport() const;

    // A patch build starts: packs that failed to load may be probed once more. [any thread]
    static void BeginPatchBuild();
    // Closes this description's load of the pack; a later part loads it again. Only when no part of
    // the pack is alive (the host unloads the plug-in). [host thread]
    void UnloadPack();

    // Notes this type as left out because the loaded pack does not make it. [any thread]
    void NoteNotMade() const;

private:
    // Opens the pack at `path` (empty: no such pack) into library_; empty when it is open and
    // offers a factory, else why not, for the left-out note. [under loadMutex_]
    std::string LoadRefusal(const std::string& path);
    // The open library's export gives an object that answers a factory interface. [under loadMutex_]
    bool OffersFactory() const;

    std::u16string packFileName_;
    platform::Library library_;       // written only under loadMutex_ before loaded_ is set
    std::atomic<bool> loaded_{false}; // published once library_ holds the pack
    std::mutex loadMutex_;            // serialises loading
    uint64_t failedBuild_ = 0;        // the patch build in which loading failed; 0 none
};
