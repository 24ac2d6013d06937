/*
 * Registers the audio master's test module types in the process-wide factory and builds patch
 * document text for tests. Ten plain types are kept as a static table of ids and pin lists. Each
 * is created as a StoredTestModule through a factory function instantiated per table index. Text
 * and blob relays, plus an IO Mod double that ties container plugs, are registered separately.
 * RegisterMasterTestTypes does all of this exactly once. The string helpers nest together:
 * PatchDocument wraps FirstContainer text, which wraps ModuleElement and LineElement text.
 */
#include "engine/master/testing/master_test_types.h"

#include "engine/core/module_creation.h"
#include "engine/core/module_flags.h"
#include "engine/util/conversions.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "registry/module_factory.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// Input pins default to empty text unless the caller gives a default, such as u"0" for the audio
// inputs.
TestPin in(const char16_t* name, int8_t datatype, const char16_t* defaultText = u"")
{
    return {name, DIR_IN, datatype, defaultText};
}

TestPin out(const char16_t* name, int8_t datatype)
{
    return {name, DIR_OUT, datatype};
}

// Ties a container's plugs to the modules inside; its plugs come from "Plug" elements only.
class TestIoMod : public ug_base
{
public:
    // These flags are set in the constructor, so every instance made through CreateInstance
    // carries them too.
    TestIoMod() { flags |= module_flags::kTiedPlugs | module_flags::kPolyphonicAggregator; }
    ug_base* CreateInstance() override { return new TestIoMod(); }
    void DescribePins(PinDescriptionList& pins) override
    {
        // The single "Spare" pin is the template the container duplicates and renames. It takes no
        // plug itself (PF_NO_PLUG), which is why the module's plugs come only from the document.
        AddPinDescription(pins, nullptr, u"Spare", DIR_IN, DT_VOLTS, u"0", u"",
                          PF_CONTAINER_IO | PF_NO_PLUG | PF_AUTO_DUPLICATE | PF_AUTO_RENAME, u"", nullptr);
    }
    // After the base start, the module sleeps while idle and queues one notification event at its
    // current clock.
    int32_t Start() override
    {
        ug_base::Start();
        processRoutine = &ug_base::SleepWhenIdle;
        QueueEvent(new TimedEvent(clock, event_kind::kNotification, 1, 0));
        return 0;
    }
};

// Passes each value of its "In" on through "Out" at once: a text ("Test Text 1x1") or a blob ("Test
// Blob 1x1"; "Test Blob Parameter 1x1" where "In" is parameter 0). Both have room for kRoom units from
// construction, so a value up to that long passes through without allocating.
template <int8_t Datatype, int32_t InFlags> class TestRelay final : public ug_base
{
public:
    static constexpr size_t kRoom = 4096;
    using Value = std::conditional_t<Datatype == DT_TEXT, std::u16string, Blob>;

    // Reserving in the constructor, rather than on first use, moves the allocation out of
    // processing.
    TestRelay()
    {
        processRoutine = &ug_base::SleepWhenIdle;
        in_.reserve(kRoom);
        out_.reserve(kRoom);
    }
    ug_base* CreateInstance() override { return new TestRelay(); }
    void DescribePins(PinDescriptionList& pins) override
    {
        AddPinDescription(pins, &in_, u"In", DIR_IN, Datatype, u"", u"", InFlags, u"", nullptr);
        AddPinDescription(pins, &out_, u"Out", DIR_OUT, Datatype, u"", u"", 0, u"", nullptr);
    }
    // Only changes on plug 0 ("In") are relayed. The value is copied into the output storage and
    // sent on plug 1 at the module's clock, so each arriving value goes out in the same step.
    void InputStateChanged(int64_t, UPlug* input, int32_t) override
    {
        if (input != plugs[0])
            return;
        out_ = in_;
        SendPlugValue(this, clock, plugs[1]);
    }

private:
    Value in_;
    Value out_;
};

template <class Relay> ug_base* createRelay()
{
    return new Relay();
}

// The default type flags of 0x100 are the same ones the shell and voice type files register with.
void registerClassic(const char16_t* id, CreateModuleRoutine create, int32_t typeFlags = 0x100)
{
    moduleFactory().RegisterModule(
        WithPrototypePins(std::make_unique<Module_Info>(id, 0, 0, nullptr, create, typeFlags)));
}

// One row of the static type table: the id, the pins a new instance gets, and the type flags.
struct TestType
{
    const char16_t* id;
    std::vector<TestPin> pins;
    int32_t typeFlags = 0x100;
};

// Must equal the number of rows in testTypes. The registration index sequence is fixed at compile
// time, so registerAll aborts if the table and this count disagree.
constexpr size_t kTestTypeCount = 10;

const std::vector<TestType>& testTypes()
{
    static const std::vector<TestType> types = {
        {u"Test Audio 1x1", {in(u"In", DT_VOLTS, u"0"), out(u"Out", DT_VOLTS)}},
        {u"Test Audio 2x1", {in(u"In1", DT_VOLTS, u"0"), in(u"In2", DT_VOLTS, u"0"), out(u"Out", DT_VOLTS)}},
        {u"Test Float 1x1", {in(u"In", DT_FLOAT), out(u"Out", DT_FLOAT)}},
        {u"Test Float 2x1", {in(u"In1", DT_FLOAT), in(u"In2", DT_FLOAT), out(u"Out", DT_FLOAT)}},
        {u"Test Int Out", {out(u"Out", DT_INT)}},
        {u"Test Int In", {in(u"In", DT_INT)}},
        {u"Test Enum In", {in(u"In", DT_ENUM)}},
        {u"Test MIDI 1x1", {in(u"In", DT_MIDI), out(u"Out", DT_MIDI)}},
        {u"Test MIDI Feedback", {in(u"In", DT_MIDI), out(u"Out", DT_MIDI)}, 0x100 | MTF_BREAKS_FEEDBACK},
        {u"TS IntToFloat", {in(u"In", DT_INT), out(u"Out", DT_FLOAT)}},
    };
    return types;
}

// One function per table index, since the factory takes a plain function with no context. Each
// call builds a module from that row's pins.
template <size_t Index> ug_base* createTestType()
{
    return new StoredTestModule(testTypes()[Index].pins);
}

// The fold registers every row in index order, each with its own id, factory and flags.
template <size_t... Index> void registerTestTypes(std::index_sequence<Index...>)
{
    (registerClassic(testTypes()[Index].id, &createTestType<Index>, testTypes()[Index].typeFlags), ...);
}

ug_base* createIoMod()
{
    return new TestIoMod();
}

void registerAll()
{
    // Checked at run time because the table is built at run time while the count is a compile-time
    // constant. Without this check, a shorter table would be indexed past its end.
    if (testTypes().size() != kTestTypeCount)
        std::abort();
    registerTestTypes(std::make_index_sequence<kTestTypeCount>());
    registerClassic(u"Test Text 1x1", &createRelay<TestRelay<DT_TEXT, 0>>);
    registerClassic(u"Test Blob 1x1", &createRelay<TestRelay<DT_BLOB, 0>>);
    registerClassic(u"Test Blob Parameter 1x1", &createRelay<TestRelay<DT_BLOB, PF_PATCH_PARAMETER>>);
    // The first registration of an id wins, so the runtime's own "IO Mod" is used once it exists.
    registerClassic(u"IO Mod", &createIoMod, 0x104);
}
} // namespace

// Rebuilds the pin list from this instance's own descriptions, including name, direction,
// datatype, default and flags, so the new instance has the same pins as the prototype.
ug_base* StoredTestModule::CreateInstance()
{
    PinDescriptionList pins;
    DescribePins(pins);
    std::vector<TestPin> copy;
    for (const auto& pin : pins)
        copy.push_back({pin->Name(), pin->Direction(), pin->Datatype(), pin->DefaultText(), pin->Flags()});
    return new StoredTestModule(std::move(copy));
}

void RegisterMasterTestTypes()
{
    // std::call_once keeps a second call, even from another thread, from registering the ids
    // twice.
    static std::once_flag once;
    std::call_once(once, &registerAll);
}

// The top container always has Id 1; the caller's text is inserted as is, with no escaping.
std::string PatchDocument(std::string_view topModules, std::string_view topLines)
{
    std::string text =
        "<?xml version=\"1.0\" ?>\n<Document><DSP><Module Type=\"Container\" Id=\"1\"><Modules>";
    text += topModules;
    text += "</Modules><Lines>";
    text += topLines;
    text += "</Lines></Module></DSP></Document>";
    return text;
}

// Plugs are listed in a fixed order: audio inputs, then audio outputs, then the MIDI input, then
// the MIDI output. For FirstContainer(1, 1, false, false, ...), IO Mod plug 0 is tied to container
// pin 3 and IO Mod plug 1 to container pin 4.
std::string FirstContainer(int audioIns, int audioOuts, bool midiIn, bool midiOut, std::string_view modules,
                           std::string_view lines)
{
    struct PlugSpec
    {
        int direction;
        int datatype;
    };
    std::vector<PlugSpec> specs;
    for (int i = 0; i < audioIns; ++i)
        specs.push_back({DIR_IN, DT_VOLTS});
    for (int i = 0; i < audioOuts; ++i)
        specs.push_back({DIR_OUT, DT_VOLTS});
    if (midiIn)
        specs.push_back({DIR_IN, DT_MIDI});
    if (midiOut)
        specs.push_back({DIR_OUT, DT_MIDI});

    std::string containerPlugs;
    std::string ioPlugs;
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const std::string datatype = std::to_string(specs[i].datatype);
        containerPlugs +=
            "<Plug Direction=\"" + std::to_string(specs[i].direction) + "\" Datatype=\"" + datatype + "\"/>";
        // Inside, the IO Mod's plug faces the other way.
        ioPlugs += "<Plug Direction=\"" + std::to_string(1 - specs[i].direction) + "\" Datatype=\"" +
                   datatype + "\" TiedTo=\"2\" TiedToPinIdx=\"" + std::to_string(i + 3) + "\"/>";
    }
    // The IO Mod (Id 3) is written ahead of the caller's modules, inside a container with Id 2.
    std::string text = "<Module Type=\"Container\" Id=\"2\" ExpandInline=\"0\"><Plugs>" + containerPlugs +
                       "</Plugs><Modules><Module Type=\"IO Mod\" Id=\"3\"><Plugs>" + ioPlugs +
                       "</Plugs></Module>";
    text += modules;
    text += "</Modules><Lines>";
    text += lines;
    text += "</Lines></Module>";
    return text;
}

std::string ModuleElement(std::string_view type, int id, std::string_view plugs)
{
    std::string text = "<Module Type=\"" + std::string(type) + "\" Id=\"" + std::to_string(id) + "\"";
    // With no plug defaults, the element closes itself.
    if (plugs.empty())
        return text + "/>";
    return text + "><Plugs>" + std::string(plugs) + "</Plugs></Module>";
}

std::string LineElement(int from, int fromPin, int to, int toPin)
{
    return "<Line From=\"" + std::to_string(from) + "\" FromPin=\"" + std::to_string(fromPin) + "\" To=\"" +
           std::to_string(to) + "\" ToPin=\"" + std::to_string(toPin) + "\"/>";
}
