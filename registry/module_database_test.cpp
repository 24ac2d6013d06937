/*
 * Tests `ModuleFactory::LoadModuleDatabase` through a resource finder that counts its calls and
 * sleeps. The tests check that the database is read once, even when two threads load at once or
 * the resource is missing. They check that pack entries become `Module_Info3` and entries without
 * a file become `Module_Info3_internal`, and that a registered SDK type is completed. They also
 * check that an entry with a taken id is skipped and that a malformed document registers nothing.
 * The finder is a plain function, so its state lives in globals that `SetUp` resets before each
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "registry/module_factory.h"

namespace
{
// A resource finder that counts its calls and answers `document` for "database.ts.xml".
std::atomic<int> finderCalls{0};
// A null document makes the finder answer "not found". Each test starts in this state.
const char* document = nullptr;

std::optional<std::string_view> findTestResource(std::string_view name)
{
    ++finderCalls;
    // Long enough for a second thread to arrive while the first one reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (name != "database.ts.xml" || !document)
        return std::nullopt;
    return std::string_view(document);
}

class ModuleDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        finderCalls = 0;
        document = nullptr;
    }
    // Each test gets a new registry bound to the counting finder, so no loaded state is carried
    // over.
    ModuleFactory registry{&findTestResource};
};

// "Builtin" has no file and matches the SDK type the first test registers. "ADSR" collides with
// the type the second test registers. The second "Pack A" repeats an id the first "Pack A" has
// already filed.
constexpr char kDatabase[] = R"(<?xml version="1.0" ?>
<Document>
  <PluginList>
    <Plugin id="Pack A" name="A" imbeddedFilename="Pack.tsm"><Audio><Pin name="in" /></Audio></Plugin>
    <Plugin id="Builtin" name="Completed"><PatchPoints><PatchPoint pinId="3" /></PatchPoints></Plugin>
    <Plugin id="ADSR" name="Not the envelope" imbeddedFilename="Other.tsm" />
    <Plugin id="Pack B" imbeddedFilename="Pack.tsm" />
    <Plugin id="Pack A" name="A again" imbeddedFilename="Pack.tsm" />
    <Plugin id="Internal" />
  </PluginList>
</Document>
)";
} // namespace

TEST_F(ModuleDatabase, IsReadOnceAndFilesPackAndBuiltinTypes)
{
    document = kDatabase;
    registry.RegisterSdkFactory(vexa::MP_SUBTYPE_DSP, u"Builtin", nullptr);
    registry.LoadModuleDatabase();
    // The second call must return on the loaded flag without asking the finder again, so the count
    // stays 1.
    registry.LoadModuleDatabase();
    EXPECT_EQ(finderCalls, 1);

    const Module_Info* packA = registry.FindModuleInfo(u"Pack A");
    ASSERT_NE(packA, nullptr);
    ASSERT_NE(dynamic_cast<const Module_Info3*>(packA), nullptr);
    EXPECT_EQ(packA->Name(), u"A");
    EXPECT_EQ(packA->FileName(), u"Pack.tsm");
    EXPECT_TRUE(packA->IsInModulePack());
    EXPECT_TRUE(packA->IsExternal());
    EXPECT_EQ(packA->ApiGeneration(), 2);
    EXPECT_FALSE(dynamic_cast<const Module_Info3*>(packA)->HasNoPins());
    EXPECT_TRUE(dynamic_cast<const Module_Info3*>(registry.FindModuleInfo(u"Pack B"))->HasNoPins());

    // A built-in SDK type is completed by its entry, once: a second read would append its patch
    // point again.
    const Module_Info* builtin = registry.FindModuleInfo(u"Builtin");
    EXPECT_EQ(builtin->Name(), u"Completed");
    EXPECT_EQ(builtin->PatchPoints().size(), 1u);

    const Module_Info* internal = registry.FindModuleInfo(u"Internal");
    ASSERT_NE(internal, nullptr);
    EXPECT_NE(dynamic_cast<const Module_Info3_internal*>(internal), nullptr);
    EXPECT_EQ(internal->FileName(), u"Tessorin.exe");
}

TEST_F(ModuleDatabase, AnEntryWhoseIdIsTakenIsSkippedAndTheWalkGoesOn)
{
    document = kDatabase;
    // Registered before the load, so the database's "ADSR" entry finds its id taken by a type that
    // is not `Module_Info3_internal` and is skipped.
    registry.RegisterModule(std::make_unique<Module_Info>(u"ADSR", 402, 144, nullptr, nullptr, 0x100));
    const Module_Info* adsr = registry.FindModuleInfo(u"ADSR");
    registry.LoadModuleDatabase();

    EXPECT_EQ(registry.FindModuleInfo(u"ADSR"), adsr);
    EXPECT_EQ(adsr->Name(), u"ADSR");
    EXPECT_FALSE(adsr->IsInModulePack());
    // Entries after the colliding ones are still filed, and a repeated pack id keeps its first entry.
    EXPECT_NE(registry.FindModuleInfo(u"Pack B"), nullptr);
    EXPECT_NE(registry.FindModuleInfo(u"Internal"), nullptr);
    // The repeated "Pack A" finds its id in use by a `Module_Info3` and is skipped, so the name "A
    // again" never appears.
    EXPECT_EQ(registry.FindModuleInfo(u"Pack A")->Name(), u"A");
}

TEST_F(ModuleDatabase, AMissingResourceIsNotLookedForAgain)
{
    // The loaded flag is set before the finder is asked, so a miss also counts as loaded and the
    // later document is never looked up.
    registry.LoadModuleDatabase();
    document = kDatabase;
    registry.LoadModuleDatabase();
    EXPECT_EQ(finderCalls, 1);
    EXPECT_TRUE(registry.Descriptions().empty());
}

TEST_F(ModuleDatabase, ABrokenDatabaseRegistersNothing)
{
    // The cases are an unclosed element (the parse fails), a PluginList not under Document, a
    // Plugin not under PluginList, and empty text.
    for (const char* broken : {"<Document><PluginList><Plugin id=\"A\" imbeddedFilename=\"x\"></Document>",
                               "<PluginList><Plugin id=\"A\" imbeddedFilename=\"x\" /></PluginList>",
                               "<Document><Plugin id=\"A\" imbeddedFilename=\"x\" /></Document>", ""})
    {
        // A new factory for each case, so the loaded flag from an earlier case does not stop the
        // read.
        ModuleFactory fresh{&findTestResource};
        document = broken;
        fresh.LoadModuleDatabase();
        EXPECT_TRUE(fresh.Descriptions().empty()) << broken;
    }
}

TEST_F(ModuleDatabase, TwoThreadsLoadingAtOnceReadItOnce)
{
    document = kDatabase;
    // The finder's 20 ms sleep runs while the first caller holds the factory's mutex, so the other
    // caller blocks on it.
    std::thread other([&] { registry.LoadModuleDatabase(); });
    registry.LoadModuleDatabase();
    // Whichever came second waited for the whole read.
    EXPECT_NE(registry.FindModuleInfo(u"Internal"), nullptr);
    other.join();
    EXPECT_EQ(finderCalls, 1);
}
