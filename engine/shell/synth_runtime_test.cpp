/*
 * Tests SynthRuntime on one thread. They check when Rebuild replaces the running TsAudioMaster and
 * when it keeps it, how equal patch texts are shared across instances, and what empty or broken
 * text builds. They also cover latency announcements and the waking of the message sender, file
 * names resolved against the plug-in folder, and which shell state outlives a rebuild or the
 * instance itself. Helpers build a one-channel patch and read message ids off the queue the
 * controller side reads. Services are set on the runtime before its first Rebuild.
 */
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/shell/synth_runtime.h"

#include "engine/core/lookup_table.h"
#include "engine/core/shared_tables.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/queue/que_message.h"
#include "engine/shell/i_shell_services.h"
#include "engine/util/shared_text.h"
#include "engine/util/utf8.h"
#include "platform/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// One audio channel through a module whose latency the test may report.
std::string audioPatch()
{
    RegisterMasterTestTypes();
    // Module 10 is the one whose entry in the shell's latency table sets the patch latency in the
    // latency test.
    const std::string modules = ModuleElement("Test Audio 1x1", 10);
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 1, 3, 1);
    return PatchDocument(FirstContainer(1, 1, false, false, modules, lines));
}

// The ids of the messages the controller side would read now; the queue is emptied.
std::vector<int32_t> takeMessageIds(SynthRuntime& runtime)
{
    DspToGuiQueue& queue = runtime.DspToGuiQueueForReader();
    std::vector<int32_t> ids;
    // Reads a header, then skips its payload by header.size; stops once fewer bytes than a whole
    // header remain.
    while (queue.ReadableBytes() >= static_cast<int32_t>(sizeof(QueMessageHeader)))
    {
        QueMessageHeader header{};
        queue.Read(sizeof header, &header);
        ids.push_back(header.id);
        queue.Skip(header.size);
    }
    return ids;
}

// Counts wakes, so a test can tell whether a block asked the message sender to run.
struct CountingServices final : IShellServices
{
    void WakeMessageSender() override { ++wakes; }
    int wakes = 0;
};
} // namespace

TEST(SynthRuntimeTest, RebuildHappensOnlyWhenRateOrInternalBlockSizeChangesUnlessForced)
{
    const std::string patch = audioPatch();
    SynthRuntime runtime;
    EXPECT_EQ(runtime.AudioMaster(), nullptr);

    runtime.Rebuild(44100, 512, patch, 0, false);
    TsAudioMaster* first = runtime.AudioMaster();
    ASSERT_NE(first, nullptr);
    // 512 host samples at 44100 Hz give an internal block of 128.
    EXPECT_EQ(first->BlockSize(), 128);
    EXPECT_TRUE(first->IsStarted());

    // A master that ran a block is told from a new one by its clock.
    float in[64] = {}, out[64] = {};
    const float* inputs[] = {in};
    float* outputs[] = {out};
    first->ProcessHostBlock(64, inputs, outputs, 1, 1);

    // Same rate and internal block size: Rebuild keeps the running master, so its clock still
    // reads the 64 samples it processed.
    runtime.Rebuild(44100, 512, patch, 0, false);
    EXPECT_EQ(runtime.AudioMaster()->SampleClock(), 64);
    // 1024 samples give the same internal block of 128.
    runtime.Rebuild(44100, 1024, patch, 0, false);
    EXPECT_EQ(runtime.AudioMaster()->SampleClock(), 64);

    // Forced, Rebuild makes a new master whose clock starts at 0, even with nothing changed.
    runtime.Rebuild(44100, 1024, patch, 0, true);
    TsAudioMaster* forced = runtime.AudioMaster();
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->SampleClock(), 0);
    EXPECT_TRUE(forced->IsStarted());

    // A new rate alone is enough to rebuild; so is an internal block size of 96 at 48000 Hz.
    runtime.Rebuild(48000, 1024, patch, 0, false);
    EXPECT_EQ(runtime.AudioMaster()->SampleRate(), 48000.0f);
    runtime.Rebuild(48000, 96, patch, 0, false);
    EXPECT_EQ(runtime.AudioMaster()->BlockSize(), 96);
}

TEST(SynthRuntimeTest, InstancesBuiltFromEqualPatchTextsHoldOneCopyOfItAndARebuildFromAnotherTextLetsItGo)
{
    // Each instance's text arrives in a buffer of its own, as a host's plug-in instances read it.
    const std::string patch = audioPatch();
    // The probe holds the shared copy for this text, so use_count counts every other holder of it.
    const std::shared_ptr<const std::string> probe = sharedText(patch);
    const long before = probe.use_count();
    {
        SynthRuntime first;
        SynthRuntime second;
        first.Rebuild(44100, 512, std::string(patch), 0, false);
        second.Rebuild(44100, 512, std::string(patch), 0, false);
        ASSERT_TRUE(first.AudioMaster() && first.AudioMaster()->IsStarted());
        ASSERT_TRUE(second.AudioMaster() && second.AudioMaster()->IsStarted());
        // The parsed document's cache keeps the process's copy too, once, whatever the instances do.
        const long withInstances = probe.use_count();
        // Each started instance adds one reference; the parsed document's cache may add one more,
        // which gives the range of two to three.
        EXPECT_LE(withInstances, before + 3);
        EXPECT_GE(withInstances, before + 2);

        // Rebuilt from another text, the instance holds that one; rebuilt from an equal text again,
        // it keeps what it holds.
        second.Rebuild(44100, 512, audioPatch() + " ", 0, true);
        // Rebuilt from a different text, the second instance drops its reference to this one.
        EXPECT_EQ(probe.use_count(), withInstances - 1);
        // Rebuilding from an equal text leaves the count unchanged: the instance keeps the copy it
        // has.
        first.Rebuild(44100, 512, std::string(patch), 0, true);
        EXPECT_EQ(probe.use_count(), withInstances - 1);
    }
    // With both instances gone, at most the cache's reference remains beyond the starting count.
    EXPECT_LE(probe.use_count(), before + 1);
}

TEST(SynthRuntimeTest, RebuildClearsAReloadRequest)
{
    SynthRuntime runtime;
    runtime.Rebuild(44100, 512, audioPatch(), 0, false);
    // The reload request made through the master's shell is what ReloadRequested reports until the
    // next Rebuild.
    runtime.AudioMaster()->Shell()->RequestReload();
    EXPECT_TRUE(runtime.ReloadRequested());
    runtime.Rebuild(44100, 512, audioPatch(), 0, true);
    EXPECT_FALSE(runtime.ReloadRequested());
}

TEST(SynthRuntimeTest, EmptyOrBrokenPatchTextGivesASilentEngineWithoutChannels)
{
    SynthRuntime runtime;
    // Empty text still yields a master, but one that is not started and reports no latency.
    runtime.Rebuild(44100, 512, "", 0, false);
    ASSERT_NE(runtime.AudioMaster(), nullptr);
    EXPECT_FALSE(runtime.AudioMaster()->IsStarted());
    EXPECT_EQ(runtime.Latency(), 0);

    for (const char* text :
         {"<Document><DSP>", "not a document", "<Document/>", "<Document><DSP/></Document>"})
    {
        // Forced each time, so every broken text gets a master of its own.
        runtime.Rebuild(44100, 512, text, 1, true);
        TsAudioMaster* master = runtime.AudioMaster();
        ASSERT_NE(master, nullptr) << text;
        EXPECT_EQ(master->PluginInputChannelCount(), 0) << text;
        EXPECT_EQ(master->PluginOutputChannelCount(), 0) << text;
        EXPECT_EQ(master->PatchLatency(), 0) << text;
        float sample = 1.0f;
        float* outputs[] = {&sample};
        // A master with no channels must run a block given no inputs.
        master->ProcessHostBlock(1, nullptr, outputs, 0, 0);
    }
    // None of these silent masters left a message for the controller.
    EXPECT_TRUE(takeMessageIds(runtime).empty());
}

TEST(SynthRuntimeTest, LatencyIsAnnouncedOnlyWhenItChanges)
{
    const std::string patch = audioPatch();
    SynthRuntime runtime;
    runtime.Rebuild(44100, 512, patch, 1, false);
    EXPECT_EQ(runtime.Latency(), 0);
    EXPECT_TRUE(takeMessageIds(runtime).empty());

    // Set before a forced rebuild, the table entry gives the new engine a latency of 64; the
    // change from 0 sends exactly one ltnc message.
    runtime.AudioMaster()->Shell()->LatencyTable()[10] = 64;
    runtime.Rebuild(44100, 512, patch, 1, true);
    EXPECT_EQ(runtime.Latency(), 64);
    EXPECT_EQ(takeMessageIds(runtime), std::vector<int32_t>{que_msg_id::ltnc});

    // The latency is still 64, so this rebuild sends nothing.
    runtime.Rebuild(44100, 512, patch, 1, true);
    EXPECT_EQ(runtime.Latency(), 64);
    EXPECT_TRUE(takeMessageIds(runtime).empty());
}

TEST(SynthRuntimeTest, RebuildDropsWhatTheOldEngineLeftForTheController)
{
    const std::string patch = audioPatch();
    SynthRuntime runtime;
    runtime.Rebuild(44100, 512, patch, 0, false);
    runtime.AudioMaster()->SendFadeDone();
    // The forced rebuild drops the old master's fade message; only the new master's one is read.
    runtime.Rebuild(44100, 512, patch, 0, true);
    runtime.AudioMaster()->SendFadeDone();
    EXPECT_EQ(takeMessageIds(runtime), std::vector<int32_t>{que_msg_id::fade});
}

TEST(SynthRuntimeTest, MessageSenderIsWokenOnlyWhenBytesWait)
{
    SynthRuntime runtime;
    CountingServices services;
    runtime.SetShellServices(&services);
    runtime.Rebuild(44100, 512, audioPatch(), 0, false);
    float in[64] = {}, out[64] = {};
    const float* inputs[] = {in};
    float* outputs[] = {out};
    // No bytes waiting after the block, so no wake.
    runtime.AudioMaster()->ProcessHostBlock(64, inputs, outputs, 1, 1);
    EXPECT_EQ(services.wakes, 0);

    runtime.AudioMaster()->SendFadeDone();
    // The wake comes at the end of a block that finds bytes waiting.
    runtime.AudioMaster()->ProcessHostBlock(64, inputs, outputs, 1, 1);
    EXPECT_EQ(services.wakes, 1);
    takeMessageIds(runtime);
    // The queue was emptied by the read, so this block wakes nobody.
    runtime.AudioMaster()->ProcessHostBlock(64, inputs, outputs, 1, 1);
    EXPECT_EQ(services.wakes, 1);
}

TEST(SynthRuntimeTest, ResolveFileNamePutsThePluginFolderInFrontOfRelativeNames)
{
    SynthRuntime runtime;
    std::u16string folder;
    runtime.PluginFolder(folder);
    // The plug-in folder is the module's own folder, widened from UTF-8.
    EXPECT_EQ(folder, widenUtf8String(platform::ownModuleFolder()));
    ASSERT_FALSE(folder.empty());
    // Ends in a separator, so that names follow it: the one the system writes.
#ifdef _WIN32
    EXPECT_EQ(folder.back(), u'\\');
#else
    EXPECT_EQ(folder.back(), u'/');
#endif

    struct Case
    {
        std::u16string name;
        std::u16string extension;
        std::u16string expected; // after the folder, or whole when absolute
        bool absolute;
    };
    // The extension is added only when the name's last part has none, whatever its case. A dot in
    // a folder name does not count, an empty extension adds nothing, and absolute names get no
    // folder.
    const Case cases[] = {
        {u"wave", u"wav", u"wave.wav", false},
        {u"sub/Drum.WAV", u"wav", u"sub/Drum.WAV", false},
        {u"wave", u"", u"wave", false},
        {u"/samples/kick", u"wav", u"/samples/kick.wav", true},
        {u"/samples/kick.aif", u"wav", u"/samples/kick.aif", true},
        {u"dir.d/name", u"txt", u"dir.d/name.txt", false},
    };
    for (const Case& c : cases)
    {
        std::u16string out;
        runtime.ResolveFileName(out, c.name, c.extension);
        EXPECT_EQ(out, c.absolute ? c.expected : folder + c.expected) << encodeUtf8(c.name);
    }
}

TEST(SynthRuntimeTest, PersistentValuesAndLatenciesSurviveRebuilds)
{
    const std::string patch = audioPatch();
    SynthRuntime runtime;
    runtime.Rebuild(44100, 512, patch, 0, false);
    const int32_t voices = 12;
    const ByteView bytes(reinterpret_cast<const uint8_t*>(&voices), sizeof voices);
    // A second set with the same bytes returns false.
    EXPECT_TRUE(runtime.AudioMaster()->Shell()->SetPersistentValue(5, 21, bytes));
    EXPECT_FALSE(runtime.AudioMaster()->Shell()->SetPersistentValue(5, 21, bytes));
    runtime.AudioMaster()->Shell()->LatencyTable()[77] = 3;

    runtime.Rebuild(44100, 512, patch, 0, true);
    ByteView kept;
    const int32_t six = 6;
    // Six is only the default; reading 12 back shows the value survived the forced rebuild.
    runtime.AudioMaster()->Shell()->GetPersistentValue(
        kept, 5, 21, ByteView(reinterpret_cast<const uint8_t*>(&six), sizeof six));
    int32_t value = 0;
    ASSERT_EQ(kept.size(), sizeof value);
    std::memcpy(&value, kept.data(), sizeof value);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(runtime.AudioMaster()->Shell()->LatencyTable().at(77), 3);
}

TEST(SynthRuntimeTest, PerInstanceTablesGoWithTheirInstanceAndALaterOneAtTheSameAddressMissesThem)
{
    const std::string patch = audioPatch();
    // Both instances are built in this one storage, so the second has the first's address.
    alignas(SynthRuntime) unsigned char storage[sizeof(SynthRuntime)];

    auto* first = new (storage) SynthRuntime;
    first->Rebuild(44100, 512, patch, 0, false);
    LookupTable* table = nullptr;
    // With the sixth argument true the call yields a table; the next call, with it false, finds
    // the same one.
    first->AudioMaster()->AttachSharedTable(u"t-runtime-own", table, 1, 4, false, true, false);
    ASSERT_NE(table, nullptr);
    LookupTable* again = nullptr;
    first->AudioMaster()->AttachSharedTable(u"t-runtime-own", again, 1, 4, false, false, false);
    EXPECT_EQ(again, table);
    first->~SynthRuntime();

    auto* second = new (storage) SynthRuntime;
    second->Rebuild(44100, 512, patch, 0, false);
    LookupTable* found = table;
    second->AudioMaster()->AttachSharedTable(u"t-runtime-own", found, 1, 4, false, false, false);
    // The later instance at the same address does not find the first one's table, and the pointer
    // is set to null.
    EXPECT_EQ(found, nullptr);
    second->~SynthRuntime();
}
