// Loads the built pack the way the plug-in does and talks to it only through its export.

#include "platform/library.h"
#include "sdk/testing/sdk_test_host.h"

#include "sdk/mp_api.h"
#include "sdk/mp_gui_api.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
// Path of the built pack, fixed at build time through TS_SHAPER_PACK_PATH; every test here opens
// or reads this one file.
const std::string kPackPath = TS_SHAPER_PACK_PATH;

// The names of the symbols a shared library exports: defined global or weak entries of its dynamic
// symbol table.
std::set<std::string> exportedSymbols(const std::string& path)
{
    // Reads the whole file into memory; a file that cannot be opened gives an empty vector, so the
    // size check below returns an empty set.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::set<std::string> names;
    // Too short for a 64-bit ELF header: the empty set makes the export test fail on a comparison
    // rather than read past the buffer.
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Only 64-bit ELF images are read; a 32-bit build or a file that is not ELF also gives an
    // empty set.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    // Copies section header i, found at e_shoff plus i times e_shentsize, into an aligned local
    // rather than casting into the byte buffer.
    const auto section = [&](size_t i)
    {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    // Looks for the dynamic symbol table; its sh_link is the index of the string table that holds
    // the symbol names.
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        // The entry count is the section size over the entry size, e.g. 0x60 bytes give 4 entries;
        // entry 0 is the null symbol, which the undefined and unnamed checks skip.
        for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k)
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + k * sizeof(Elf64_Sym), sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Imports (undefined), local bindings and unnamed entries are dropped, so only defined
            // global or weak symbols remain.
            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL || symbol.st_name == 0)
                continue;
            // Each name is the NUL-terminated string at the string table's offset plus st_name.
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// Opens the pack and fetches its factory through the export. Failures are recorded with EXPECT and
// leave factory null, so each test must ASSERT_NE on factory before using it.
struct LoadedPack
{
    platform::Library library{kPackPath};
    vexa::IMpUnknown* factory = nullptr;

    LoadedPack()
    {
        EXPECT_TRUE(library.isOpen()) << library.error();
        // Looked up by name and cast to the SDK's factory function type, the same route the
        // plug-in takes.
        auto getFactory = reinterpret_cast<vexa::MP_GetFactoryFunction>(library.symbol("MP_GetFactory"));
        EXPECT_NE(getFactory, nullptr);
        void* out = nullptr;
        // Without the export the call is skipped and out stays null, so factory ends up null.
        if (getFactory != nullptr)
        {
            EXPECT_EQ(getFactory(&out), vexa::MP_OK);
        }
        factory = static_cast<vexa::IMpUnknown*>(out);
    }

    // Queries the second factory interface again on every call; HandsOutOneFactoryThroughItsExport
    // compares its pointer with the IID_IMpFactory answer.
    vexa::IMpFactory2* factory2() const
    {
        void* found = nullptr;
        EXPECT_EQ(factory->queryInterface(vexa::IID_IMpFactory2, &found), vexa::MP_OK);
        return static_cast<vexa::IMpFactory2*>(found);
    }
};
} // namespace

TEST(ShaperPack, ExportsOnlyMpGetFactory)
{
    // The set must be exactly one name, so any other exported symbol fails this test.
    EXPECT_EQ(exportedSymbols(kPackPath), std::set<std::string>{"MP_GetFactory"});
}

TEST(ShaperPack, HandsOutOneFactoryThroughItsExport)
{
    LoadedPack pack;
    ASSERT_NE(pack.factory, nullptr);
    auto getFactory = reinterpret_cast<vexa::MP_GetFactoryFunction>(pack.library.symbol("MP_GetFactory"));
    void* again = nullptr;
    // A second call to the export must hand back the very object the first call gave.
    EXPECT_EQ(getFactory(&again), vexa::MP_OK);
    EXPECT_EQ(again, pack.factory);

    void* factory1 = nullptr;
    EXPECT_EQ(pack.factory->queryInterface(vexa::IID_IMpFactory, &factory1), vexa::MP_OK);
    // Both factory interfaces must resolve to the same pointer.
    EXPECT_EQ(factory1, pack.factory2());

    int32_t version = 0;
    char16_t text[40] = {};
    // The buffer length, 40 char16_t units, is passed so the pack knows how much room the text
    // has.
    EXPECT_EQ(pack.factory2()->describeSdk(&version, 40, text), vexa::MP_OK);
    EXPECT_EQ(version, 30800);
    EXPECT_EQ(std::u16string(text), u"GCC Compiler V1014 (Release)");
}

TEST(ShaperPack, AnswersMinusTwoForAWrongSubtype)
{
    LoadedPack pack;
    ASSERT_NE(pack.factory, nullptr);
    // Preset to a non-null value (its own address) so the test can see a refused call clear it to
    // null.
    void* object = &object;
    // A DSP id asked for as a GUI part, then a GUI id asked for as a DSP part; each must be
    // refused.
    EXPECT_EQ(pack.factory2()->createModule(u"KV_Waveshaper", vexa::MP_SUBTYPE_GUI, &object),
              vexa::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
    object = &object;
    EXPECT_EQ(pack.factory2()->createModule(u"KV_ShapeEditor4", vexa::MP_SUBTYPE_DSP, &object),
              vexa::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
}

TEST(ShaperPack, ItsModulesRunOnThePacksOwnCopyOfTheSdk)
{
    LoadedPack pack;
    ASSERT_NE(pack.factory, nullptr);
    // Six pins as the waveshaper declares them, and a block of 16 samples.
    SdkTestHost host(pack.factory, u"KV_Waveshaper",
                     {{0, vexa::MP_IN, vexa::MP_DT_TEXT},
                      {1, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {2, vexa::MP_IN, vexa::MP_DT_AUDIO},
                      {3, vexa::MP_IN, vexa::MP_DT_ENUM},
                      {4, vexa::MP_OUT, vexa::MP_DT_AUDIO},
                      {5, vexa::MP_OUT, vexa::MP_DT_AUDIO}},
                     16);
    ASSERT_EQ(host.createResult(), vexa::MP_OK);

    // The module's code (its SDK base included) lies in the pack, not in this program's SDK copy.
    void* firstOperation = (*reinterpret_cast<void***>(host.module()))[0];
    Dl_info info{};
    // dladdr gives 0 when the address lies in no loaded object; otherwise dli_fname names the file
    // holding the module's first virtual function. Both paths are made canonical so a relative or
    // linked path still compares equal.
    ASSERT_NE(dladdr(firstOperation, &info), 0);
    EXPECT_EQ(std::filesystem::canonical(info.dli_fname), std::filesystem::canonical(kPackPath));

    // The shape maps x to -x: input n/40 - 0.2 runs from -0.2 (n = 0) to 0.175 (n = 15), so n = 0
    // must come out as 0.2.
    host.sendText(0, u"(-5,5)(5,-5)");
    host.sendStreaming(1, true);
    for (int32_t n = 0; n < 16; ++n)
        host.input(1)[n] = static_cast<float>(n) / 40.0f - 0.2f;
    ASSERT_TRUE(host.runBlock());
    for (int32_t n = 0; n < 16; ++n)
        EXPECT_NEAR(host.output(4)[n], -host.input(1)[n], 1e-6f);
}

// Every DSP module of the pack, made through the loaded pack's factory, runs a block on a shape.
TEST(ShaperPack, CreatesEachDspModuleThroughItsFactory)
{
    // Short aliases that keep the pin tables below readable.
    constexpr auto in = vexa::MP_IN;
    constexpr auto out = vexa::MP_OUT;
    constexpr auto text = vexa::MP_DT_TEXT;
    constexpr auto audio = vexa::MP_DT_AUDIO;
    constexpr auto enumeration = vexa::MP_DT_ENUM;
    constexpr auto integer = vexa::MP_DT_INT;
    constexpr auto real = vexa::MP_DT_FLOAT;
    // shapePin is the pin that gets the shape text, outPin the pin that is checked after the
    // block.
    struct Module
    {
        std::u16string id;
        std::vector<SdkTestHost::Pin> pins;
        int32_t shapePin;
        int32_t outPin; // a text output that answers the shape, or an audio output
    };
    // Pin 0 is the shape text; pins 1 to 12 cycle by pin % 3: 1 gives int, 2 enum, 0 float, so pin
    // 1 is int, pin 2 enum, pin 3 float, up to pin 12 float; pin 13 is the text output.
    std::vector<SdkTestHost::Pin> stepModulatorPins = {{0, in, text}};
    for (int32_t pin = 1; pin <= 12; ++pin)
        stepModulatorPins.push_back({pin, in, pin % 3 == 1 ? integer : (pin % 3 == 2 ? enumeration : real)});
    stepModulatorPins.push_back({13, out, text});
    const std::vector<Module> modules = {
        {u"KV_ShapeEnv",
         {{0, in, text},
          {1, in, real},
          {2, in, audio},
          {3, in, enumeration},
          {4, in, integer},
          {5, in, audio},
          {6, out, audio}},
         0,
         6},
        {u"KV_ShapePulser",
         {{0, in, text}, {1, in, audio}, {2, in, audio}, {3, in, enumeration}, {4, out, audio}},
         0,
         4},
        {u"KV_ShapeAmp", {{0, in, text}, {1, in, real}, {2, in, real}, {3, out, text}}, 0, 3},
        {u"KV_ShapeShift", {{0, in, text}, {1, in, real}, {2, out, text}}, 0, 2},
        {u"KV_ShapeMorpher", {{0, in, text}, {1, in, text}, {2, in, real}, {3, out, text}}, 0, 3},
        {u"KV_SNMod", {{0, in, text}, {1, in, integer}, {2, in, real}, {3, in, real}, {4, out, text}}, 0, 4},
        {u"KV_SSMod", stepModulatorPins, 0, 13},
        {u"KV_ShapeOsc",
         {{0, in, enumeration},
          {1, in, text},
          {2, in, enumeration},
          {3, in, audio},
          {4, in, audio},
          {5, in, audio},
          {6, in, audio},
          {7, in, enumeration},
          {8, out, audio}},
         1,
         8},
    };

    LoadedPack pack;
    ASSERT_NE(pack.factory, nullptr);
    for (const Module& module : modules)
    {
        // A narrow copy of the id for failure messages; each char16_t is cut to char, which keeps
        // the ASCII ids shown here intact.
        const std::string name(module.id.begin(), module.id.end());
        SdkTestHost host(pack.factory, module.id, module.pins, 16);
        ASSERT_EQ(host.createResult(), vexa::MP_OK) << name;
        // The same check as the waveshaper test: the module's code must come from the pack file.
        void* firstOperation = (*reinterpret_cast<void***>(host.module()))[0];
        Dl_info info{};
        ASSERT_NE(dladdr(firstOperation, &info), 0) << name;
        EXPECT_EQ(std::filesystem::canonical(info.dli_fname), std::filesystem::canonical(kPackPath)) << name;

        // A three-node shape on each module's shape pin (pin 1 for KV_ShapeOsc).
        host.sendText(module.shapePin, u"(-5,1)(0,2)(5,3)");
        host.runBlock();
        // Decides by the declared pin type whether to count text values sent on outPin or check
        // audio samples.
        const bool textOut = std::any_of(module.pins.begin(), module.pins.end(),
                                         [&](const SdkTestHost::Pin& p)
                                         { return p.id == module.outPin && p.datatype == text; });
        if (textOut)
        {
            // The start event's empty text, then the shape (the morpher waits for its second shape).
            const auto sent = std::count_if(host.values.begin(), host.values.end(),
                                            [&](const auto& value) { return value.pinId == module.outPin; });
            EXPECT_EQ(sent, module.id == u"KV_ShapeMorpher" ? 1 : 2) << name;
        }
        else
        {
            // For an audio output, all 16 samples must be finite.
            for (int32_t n = 0; n < 16; ++n)
                ASSERT_TRUE(std::isfinite(host.output(module.outPin)[n])) << name;
        }
    }
}

TEST(ShaperPack, UnloadsAndLoadsAgain)
{
    // Each round's LoadedPack closes the library when it goes out of scope, so the second round
    // loads the pack afresh.
    for (int round = 0; round < 2; ++round)
    {
        LoadedPack pack;
        ASSERT_NE(pack.factory, nullptr);
        void* object = nullptr;
        // The module is made and released inside the round, before LoadedPack closes the library.
        ASSERT_EQ(pack.factory2()->createModule(u"KV_Waveshaper", vexa::MP_SUBTYPE_DSP, &object),
                  vexa::MP_OK);
        // Objects go back to the pack before it unloads.
        EXPECT_EQ(static_cast<vexa::IMpUnknown*>(object)->release(), 0);
    }
}

// The ids the pack registers, each made through the loaded pack's factory under its subtype; the
// older build lacks the loader and saver with interpolation.
TEST(ShaperPack, MakesEachOfItsModulesThroughItsFactory)
{
    struct Entry
    {
        std::u16string id;
        int32_t subtype;
    };
    // Subtype 0 is asked for DSP parts and 2 for GUI parts, matching the interface queried below.
    const std::vector<Entry> entries = {
        {u"KV_ShapeAmp", 0},    {u"KV_ShapeEditor4", 2}, {u"KV_ShapeEditor4c", 2}, {u"KV_ShapeEnv", 0},
        {u"KV_ShapeLoader", 2}, {u"KV_ShapeLoader2", 2}, {u"KV_ShapeMorpher", 0},  {u"KV_SNMod", 0},
        {u"KV_ShapeOsc", 0},    {u"KV_ShapePulser", 0},  {u"KV_ShapeSaver", 2},    {u"KV_ShapeSaver2", 2},
        {u"KV_ShapeShift", 0},  {u"KV_SSMod", 0},        {u"KV_SSModGUI", 2},      {u"KV_Waveshaper", 0},
    };
    LoadedPack pack;
    ASSERT_NE(pack.factory, nullptr);
    int32_t made = 0;
    for (const Entry& entry : entries)
    {
        const std::string name(entry.id.begin(), entry.id.end());
#ifdef TS_OLDER_SHAPER_PACK
        // With TS_OLDER_SHAPER_PACK these two ids must be refused; every other id must be made.
        const bool registered = entry.id != u"KV_ShapeLoader2" && entry.id != u"KV_ShapeSaver2";
#else
        const bool registered = true;
#endif
        // Preset non-null so a refusal must visibly clear it.
        void* object = &object;
        EXPECT_EQ(pack.factory2()->createModule(entry.id.c_str(), entry.subtype, &object),
                  registered ? vexa::MP_OK : vexa::MP_NOSUPPORT)
            << name;
        // A non-null object exactly when the id is expected to be registered; a mismatch stops the
        // test.
        ASSERT_EQ(object != nullptr, registered) << name;
        if (object == nullptr)
            continue;
        ++made;
        // A GUI part answers the GUI interface, a DSP part the DSP one.
        auto* unknown = static_cast<vexa::IMpUnknown*>(object);
        void* face = nullptr;
        EXPECT_EQ(unknown->queryInterface(
                      entry.subtype == 2 ? vexa::IID_IMpUserInterface2B : vexa::IID_IMpPlugin2, &face),
                  vexa::MP_OK)
            << name;
        // Drops the reference that queryInterface handed out, so the final release can report a
        // count of 0.
        static_cast<vexa::IMpUnknown*>(face)->release();
        EXPECT_EQ(unknown->release(), 0) << name;
    }
#ifdef TS_OLDER_SHAPER_PACK
    // 16 entries minus the two refused ids.
    EXPECT_EQ(made, 14);
#else
    EXPECT_EQ(made, 16);
#endif
}

#ifdef TS_OLDER_SHAPER_PACK
// The plug-in loads packs that its documents name from its own folder; the older pack is neither
// named nor placed there.
TEST(ShaperPack, NoPluginDocumentNamesTheOlderPack)
{
    // Counts regular files so that an empty or wrong resources folder fails instead of passing
    // with nothing searched.
    int32_t documents = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TS_RESOURCES_DIR))
    {
        if (!entry.is_regular_file())
            continue;
        ++documents;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Each file's raw bytes are searched for the pack's name.
        EXPECT_EQ(text.find("KorvelDideduvIdozuvi"), std::string::npos) << entry.path();
    }
    EXPECT_GT(documents, 0);
    // The module folder must not hold a file of that name either.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TS_PLUGIN_MODULE_DIR) /
                                         "KorvelDideduvIdozuvi_x64.tsm"));
}
#endif
