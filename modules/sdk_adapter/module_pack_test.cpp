// Module packs built apart from this test, named by an embedded test module database and loaded
// from the test program's own folder, the way the plug-in loads packs from its folder.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/module_creation.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/core/testing/test_module.h"
#include "engine/events/samp_block.h"
#include "engine/master/engine_driver.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/parameters/testing/byte_streams.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/packed_xml.h"
#include "engine/voices/ug_container.h"
#include "modules/sdk_adapter/ug_plugin3.h"
#include "platform/library.h"
#include "platform/library_image.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/testing/library_damage.h"
#include "registry/left_out_modules.h"
#include "registry/module_factory.h"
#include "sdk/mp_gui_api.h"

namespace
{
// Fixture: one registry loaded from the embedded module database, a fake audio master with
// 32-sample blocks whose shell writes GUI messages into a 1024-byte lock-free queue, and a
// container that modules made by Make are added to.
class ModulePackTest : public ::testing::Test
{
protected:
    ModulePackTest()
    {
        // Types are looked up in this database, so it must be loaded before any Type call.
        registry.LoadModuleDatabase();
        master.blockSize = 32;
        container.audioMaster = &master;
        shell.guiQueue = &guiQueue;
    }

    Module_Info3& Type(const char16_t* id)
    {
        // Only pack types pass this cast; the EXPECT marks an id of any other kind as a test
        // failure.
        auto* type = dynamic_cast<Module_Info3*>(registry.FindModuleInfo(id));
        EXPECT_NE(type, nullptr);
        return *type;
    }

    // A module of a pack type, set up from a "Module" element in the container.
    ug_base* Make(const char16_t* id, int handle = 3)
    {
        // A missing pack or one that does not make the type gives null here, and Make returns
        // before touching the container.
        ug_base* module = CreateModule(Type(id));
        if (!module)
            return nullptr;
        container.AddModule(module);
        TiXmlDocument document;
        // The Id attribute becomes the module's handle: the default 3 comes back as the first word
        // of the GUI message, and a test passing 8 finds it in the latency report.
        document.Parse(("<Module Id=\"" + std::to_string(handle) + "\"/>").c_str());
        const PackedXml packed(document);
        module->SetupFromXml(&master, *packed.RootElement());
        return module;
    }

    ModuleFactory registry{&platform::findResource};
    lock_free_fifo guiQueue{1024};
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    ug_container container;
};

TEST_F(ModulePackTest, FirstCreationLoadsThePackAndLaterOnesReuseIt)
{
    Module_Info3& type = Type(u"Test Pack Gain");
    // A type starts with its pack unloaded; the first CreateModule loads it.
    EXPECT_FALSE(type.IsLoaded());

    const std::unique_ptr<ug_base> first(CreateModule(type));
    // A pack whose factory answers IMpFactory2 gives an adapter over IMpPlugin2.
    ASSERT_NE(dynamic_cast<ug_plugin3<vexa::IMpPlugin2>*>(first.get()), nullptr);
    EXPECT_TRUE(type.IsLoaded());
    EXPECT_EQ(first->moduleInfo, &type);
    // The pack's latency of 3 is already on the module right after creation.
    EXPECT_EQ(first->latency, 3);

    vexa::IMpFactory2* factory = type.GetPackFactory();
    const std::unique_ptr<ug_base> second(CreateModule(type));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(type.GetPackFactory(), factory); // the same image, still loaded
    // One pack image serves both modules, yet each gets its own SDK object.
    EXPECT_NE(static_cast<ug_plugin3Base*>(second.get())->SdkObject(),
              static_cast<ug_plugin3Base*>(first.get())->SdkObject());
    EXPECT_TRUE(type.LoadIfNeeded());
}

TEST_F(ModulePackTest, PackModuleProcessesAudioAndTalksToItsGuiAcrossTheBinaryBoundary)
{
    // A test module with one volts output feeds pin 0, the gain's input.
    TestModule* source = new TestModule({{u"Out", DIR_OUT, DT_VOLTS}});
    container.AddModule(source);
    source->audioMaster = &master;
    source->CreatePlugsFromDescription();
    source->CreateAllPlugStorage();
    ug_base* gain = Make(u"Test Pack Gain");
    ASSERT_NE(gain, nullptr);
    ug_base::ConnectPlugs(source, source->plugs[0], gain->plugs[0]);
    // The source buffer holds the ramp 0 to 31, one whole 32-sample block.
    float* in = source->plugs[0]->SampleBlock()->samples;
    for (int i = 0; i < 32; ++i)
        in[i] = static_cast<float>(i);

    EXPECT_EQ(gain->Start(), 0);
    // Start makes the pack declare its latency; the report pairs handle 3 with 3 samples.
    EXPECT_EQ(master.latencyReports, (std::vector<std::pair<int32_t, int32_t>>{{3, 3}}));
    const float half = 0.5f;
    // A 4-byte float event for pin 1, the gain, set to 0.5 before any slice runs.
    ug_base::QueuePinEvent(gain, 0, 1, DT_FLOAT, &half, 4);
    source->plugs[0]->SendStreamState(0, 2);
    // Two slices of 16 cover the 32 samples, so the check crosses a slice boundary: sample 20 must
    // be 0.5 x 20 = 10.
    master.RunSlice(16);
    master.RunSlice(16);

    const float* out = gain->plugs[2]->SampleBlock()->samples;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out[i], 0.5f * static_cast<float>(i)) << i;

    // The SDK payload is the id, the size, then the bytes: 4, 4, "ping", 12 bytes in all.
    std::vector<uint8_t> message(8);
    const int32_t id = 4;
    const int32_t size = 4;
    std::memcpy(message.data(), &id, 4);
    std::memcpy(message.data() + 4, &size, 4);
    message.insert(message.end(), {'p', 'i', 'n', 'g'});
    PayloadStream payload(message);
    gain->ReceiveMessage(que_msg_id::sdk, payload);
    // The queue entry is five 32-bit words then the 4 text bytes: 20 + 4 = 24.
    ASSERT_EQ(guiQueue.ReadableBytes(), 24);
    int32_t words[5];
    char text[4];
    guiQueue.Read(sizeof words, words);
    guiQueue.Read(sizeof text, text);
    // Handle 3, the sdk message id, then 12 for what follows (the answer id, the size and 4
    // bytes), the pack's answer id 5 and size 4.
    EXPECT_EQ(words[0], 3);
    EXPECT_EQ(words[1], que_msg_id::sdk);
    EXPECT_EQ(words[2], 12);
    EXPECT_EQ(words[3], 5); // the pack answers with id + 1
    EXPECT_EQ(words[4], 4);
    EXPECT_EQ(std::string(text, 4), "ping");
}

TEST_F(ModulePackTest, MissingPackGivesNoModuleAndStaysUnloaded)
{
    Module_Info3& type = Type(u"Missing Pack Gain");
    // A missing pack gives null on the module path and the GUI object path alike, and a failed
    // LoadIfNeeded leaves the type unloaded.
    EXPECT_EQ(CreateModule(type), nullptr);
    EXPECT_EQ(type.CreateSdkObject(vexa::MP_SUBTYPE_GUI), nullptr);
    EXPECT_FALSE(type.LoadIfNeeded());
    EXPECT_FALSE(type.IsLoaded());
}

TEST_F(ModulePackTest, PackThatFailedToLoadIsProbedAgainOnlyInTheNextPatchBuild)
{
    const std::filesystem::path late =
        std::filesystem::path(platform::ownModuleFolder()) / "ts_adapter_late_pack.tsm";
    // Any copy left from an earlier run is removed so that the first probe finds nothing.
    std::filesystem::remove(late);
    Module_Info3& type = Type(u"Late Pack Gain");
    // The failed probe is remembered until the next patch build.
    EXPECT_FALSE(type.LoadIfNeeded());

    // The late pack now exists, yet it loads only after BeginPatchBuild clears the remembered
    // failure.
    std::filesystem::copy_file(TS_ADAPTER_TEST_PACK_PATH, late);
    EXPECT_FALSE(type.LoadIfNeeded()); // not probed again in the same build
    Module_Info3::BeginPatchBuild();
    EXPECT_TRUE(type.LoadIfNeeded());
    // Windows keeps a loaded library's file from being deleted.
    type.UnloadPack();
    std::filesystem::remove(late);
}

TEST_F(ModulePackTest, PackNamesReachingOutsideThePluginFolderAreRefused)
{
    // The first names a pack that exists; only its "./" keeps it from loading.
    for (const char16_t* id : {u"Folder Gain", u"Climbing Gain", u"Backslash Gain"})
    {
        Module_Info3& type = Type(id);
        // Each id names a pack path that leaves the plugin folder; creation and loading both
        // refuse it.
        EXPECT_EQ(CreateModule(type), nullptr);
        EXPECT_FALSE(type.LoadIfNeeded());
    }
}

TEST(PackLibraryPath, APackIsLoadedOnlyFromAKnownFolder)
{
    EXPECT_EQ(packLibraryPath("/plugins/x.vst3/Contents/x86_64-linux/", u"gain.tsm"),
              "/plugins/x.vst3/Contents/x86_64-linux/gain.tsm");
    // A bare name would send the loader through the system's library paths.
    EXPECT_EQ(packLibraryPath("", u"gain.tsm"), "");
    // A name that climbs with ".." gives an empty path, as an empty name does.
    EXPECT_EQ(packLibraryPath("/plugins/", u"../gain.tsm"), "");
    EXPECT_EQ(packLibraryPath("/plugins/", u""), "");
}

TEST_F(ModulePackTest, PackWithOnlyTheOlderFactoryMakesDspModulesAndNoSdkObjects)
{
    Module_Info3& type = Type(u"Old Factory Gain");
    ug_base* module = Make(u"Old Factory Gain", 8);
    // A pack whose factory answers only IMpFactory gives an adapter over the older IMpPlugin.
    ASSERT_NE(dynamic_cast<ug_plugin3<vexa::IMpPlugin>*>(module), nullptr);
    // GetPackFactory gives only the IMpFactory2 face, so it is null for this pack, and no GUI
    // object comes from it.
    EXPECT_EQ(type.GetPackFactory(), nullptr);
    EXPECT_EQ(type.CreateSdkObject(vexa::MP_SUBTYPE_GUI), nullptr);

    // The part was given the IMpHost face at creation and found the IVexaHost face through it.
    module->Start();
    // Handle 8 from Make and latency 3 from the pack's startProcessing.
    EXPECT_EQ(master.latencyReports, (std::vector<std::pair<int32_t, int32_t>>{{8, 3}}));
}

TEST_F(ModulePackTest, GuiOnlyTypeMakesItsGuiPartButNoModule)
{
    Module_Info3& type = Type(u"Test Pack Panel");
    // The type has a GUI part only, so neither a module nor a DSP object is made.
    EXPECT_EQ(CreateModule(type), nullptr);
    EXPECT_EQ(type.CreateSdkObject(vexa::MP_SUBTYPE_DSP), nullptr);

    vexa::IMpUnknown* gui = type.CreateSdkObject(vexa::MP_SUBTYPE_GUI);
    ASSERT_NE(gui, nullptr);
    void* face = nullptr;
    // The query adds a reference, so releasing the face leaves 1 and the object's own release
    // brings it to 0.
    ASSERT_EQ(gui->queryInterface(vexa::IID_IMpUserInterface2, &face), 0);
    EXPECT_EQ(static_cast<vexa::IMpUnknown*>(face)->release(), 1);
    EXPECT_EQ(gui->release(), 0);
    // The registry also gives null for the controller subtype of a GUI-only type.
    EXPECT_EQ(registry.CreateSdkObject(vexa::MP_SUBTYPE_CONTROLLER, u"Test Pack Panel"), nullptr);
}

// A type whose pack is missing, offers no factory, or loads and offers one yet does not make the
// type (another version of the pack under its name) gives no module on any path, and is named with
// its pack and why, so that the host can tell its user why the sound lacks those modules.
TEST_F(ModulePackTest, ATypeLeftOutIsNamedWithItsPackAndWhy)
{
    struct Case
    {
        const char16_t* type;
        const char* noted;
    };
    // Each case pairs a type with the tab-separated report line it must leave: pack file, reason,
    // type, newline.
    const Case cases[] = {
        {u"Missing Pack Gain",
         "ts_adapter_missing_pack.tsm\tis missing beside the plug-in\tMissing Pack Gain\n"},
        {u"No Export Gain",
         "ts_adapter_no_export_pack.tsm\tbeside the plug-in offers no module factory\tNo Export Gain\n"},
        {u"Null Factory Gain", "ts_adapter_null_factory_pack.tsm\tbeside the plug-in offers no module "
                               "factory\tNull Factory Gain\n"},
        {u"Unmade Gain",
         "ts_adapter_test_pack.tsm\tbeside the plug-in does not make the module types the patch "
         "needs\tUnmade Gain\n"},
        {u"Unmade Old Gain", "ts_adapter_old_factory_pack.tsm\tbeside the plug-in does not make the module "
                             "types the patch needs\tUnmade Old Gain\n"},
    };
    for (const Case& c : cases)
    {
        Module_Info3& type = Type(c.type);
        // Stderr is captured to show that leaving a type out prints nothing there; the reason goes
        // only to the report.
        testing::internal::CaptureStderr();
        EXPECT_EQ(CreateModule(type), nullptr);
        EXPECT_EQ(type.CreateSdkObject(vexa::MP_SUBTYPE_GUI), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Searching the whole report lets lines from earlier cases or tests stay in it.
        EXPECT_NE(leftOutModulesReport().find(c.noted), std::string::npos) << leftOutModulesReport();
    }
}

// Copies of a test pack whose headers the system's loader would trust wrongly, each beside the
// test as a pack: refused before the loader sees it, on each system in its own form, and named
// with why.
TEST_F(ModulePackTest, ADamagedPackIsRefusedAndNamedWithWhy)
{
    // The built test pack is read whole, so each damaged copy starts from real headers.
    std::ifstream in(TS_ADAPTER_TEST_PACK_PATH, std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(in), {});
    // Damage is made in the running system's own library form, ELF or PE.
    const auto copies = platform::kOwnLibraryForm == platform::LibraryForm::elf
                            ? platform::testing::damagedElfCopies(whole)
                            : platform::testing::damagedPeCopies(whole);
    ASSERT_GT(copies.size(), 30u);
    const std::filesystem::path damaged =
        std::filesystem::path(platform::ownModuleFolder()) / "ts_adapter_damaged_pack.tsm";
    Module_Info3& type = Type(u"Damaged Pack Gain");
    for (const auto& copy : copies)
    {
        std::filesystem::remove(damaged);
        std::ofstream(damaged, std::ios::binary) << copy.bytes;
        // Each copy needs a new patch build, or the remembered failure of the previous copy would
        // stop this one from being probed.
        Module_Info3::BeginPatchBuild();
        EXPECT_EQ(CreateModule(type), nullptr) << copy.name;
        EXPECT_FALSE(type.IsLoaded()) << copy.name;
        const std::string report = leftOutModulesReport();
        // Only the start of the reason is fixed; the words after "is " depend on the damage.
        EXPECT_NE(report.find("ts_adapter_damaged_pack.tsm\tbeside the plug-in is "), std::string::npos)
            << copy.name << ": " << report;
    }
    std::filesystem::remove(damaged);
}

TEST_F(ModulePackTest, TwoThreadsCreatingFromAPackNotYetLoadedBothGetModules)
{
    for (int round = 0; round < 20; ++round)
    {
        // A fresh registry each round gives a type that has not yet loaded its pack.
        ModuleFactory fresh{&platform::findResource};
        fresh.LoadModuleDatabase();
        Module_Info* type = fresh.FindModuleInfo(u"Test Pack Gain");
        std::atomic<bool> go{false};
        std::unique_ptr<ug_base> made[2];
        std::thread threads[2];
        for (int i = 0; i < 2; ++i)
        {
            threads[i] = std::thread(
                [&, i]
                {
                    // Both threads spin until the release store below, so their CreateModule calls
                    // start as close together as the scheduler allows.
                    while (!go.load(std::memory_order_acquire))
                        std::this_thread::yield();
                    made[i].reset(CreateModule(*type));
                });
        }
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(made[0], nullptr);
        ASSERT_NE(made[1], nullptr);
        // Whichever thread loaded the pack, the shared type ends up loaded.
        EXPECT_TRUE(type->IsLoaded());
    }
}
} // namespace

TEST(PackPatch, AMissingPacksModulesLeaveThePatchWithTheirLinesWhileTheRestPlays)
{
    // Container input 0 -> "Test Pack Gain" (gain 0.5) -> output 0, and -> "Missing Pack Gain" ->
    // output 1. Both types come from the embedded test module database.
    RegisterMasterTestTypes();
    // Module 10 sets plug 1, its gain, to 0.5 by default; module 11 names a type whose pack is
    // missing.
    const std::string modules = ModuleElement("Test Pack Gain", 10, "<Plug Idx=\"1\" Default=\"0.5\"/>") +
                                ModuleElement("Missing Pack Gain", 11);
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 2, 3, 1) + LineElement(3, 0, 11, 0) +
                              LineElement(11, 1, 3, 2);
    EngineDriver driver(PatchDocument(FirstContainer(1, 2, false, false, modules, lines)),
                        {.sampleRate = 44100.0f, .maxBlockSize = 64});
    // The missing type leaves no module under handle 11, while handle 10 is an SDK adapter.
    EXPECT_NE(dynamic_cast<ug_plugin3Base*>(driver.Master().FindByHandle(10)), nullptr);
    EXPECT_EQ(driver.Master().FindByHandle(11), nullptr);
    ASSERT_EQ(driver.OutputCount(), 2);

    std::vector<float> input(300);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i % 50) * 0.01f - 0.2f;
    const std::vector<int32_t> hostBlocks = {64, 13, 51};
    const auto outputs = driver.Render({input}, hostBlocks);
    ASSERT_EQ(outputs.size(), 2u);
    for (size_t i = 0; i < input.size(); ++i)
    {
        // Output must match sample for sample, whatever host block sizes the render was split
        // into.
        ASSERT_EQ(outputs[0][i], 0.5f * input[i]) << i;
        // Output 1 is fed only through the missing module's line and stays silent.
        ASSERT_EQ(outputs[1][i], 0.0f) << i;
    }
}
