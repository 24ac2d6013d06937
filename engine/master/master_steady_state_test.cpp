// Host blocks must not allocate once the patch runs: this program counts every global allocation
// while a built patch processes audio, host MIDI and value events.
#include "engine/core/testing/allocation_counter.h"
#include "engine/core/ug_base.h"
#include "engine/master/engine_driver.h"
#include "engine/master/midi_out_ring.h"
#include "engine/master/testing/master_test_types.h"
#include "engine/master/ts_audio_master.h"
#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MasterSteadyState, HostBlocksWithAudioMidiAndValuesAllocateNothing)
{
    RegisterMasterTestTypes();
    // Module 10 gets one plug with Default 5, and module 11 gets two plugs marked AutoCopy 2.
    const std::string modules =
        ModuleElement("Level Adj", 10, "<Plug Idx=\"1\" Default=\"5\"/>") +
        ModuleElement("Switch (Many->1)", 11,
                      "<Plug AutoCopy=\"2\" Id=\"2\"/><Plug AutoCopy=\"2\" Id=\"3\"/>");
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 2, 3, 2) + LineElement(3, 1, 11, 2) +
                              LineElement(3, 0, 11, 3) + LineElement(11, 1, 3, 3) + LineElement(3, 4, 3, 5);
    EngineDriver driver(PatchDocument(FirstContainer(2, 2, true, true, modules, lines)),
                        {.sampleRate = 48000.0f, .maxBlockSize = 256});
    // The pin events are queued straight onto module 11, so the test needs it as a ug_base.
    auto* selector = dynamic_cast<ug_base*>(driver.Master().FindByHandle(11));
    ASSERT_NE(selector, nullptr);

    std::vector<float> in0(256, 0.25f), in1(256, -0.5f), out0(256), out1(256);
    const std::vector<const float*> inputs = {in0.data(), in1.data()};
    const std::vector<float*> outputs = {out0.data(), out1.data()};
    const uint8_t note[3] = {0x90, 60, 100};
    MidiOutRing* ring = driver.Master().PluginOutputMidiRing();
    ASSERT_NE(ring, nullptr);

    int midiOut = 0;
    // As the processor does, the block is entered before the host's values and MIDI are queued: the
    // events are made and freed in the master's own caches.
    TsAudioMaster& master = driver.Master();
    // A failed ASSERT inside the lambda returns from the lambda only, so the loop still runs its
    // remaining rounds.
    auto block = [&](int round)
    {
        ASSERT_TRUE(master.EnterBlock());
        // The value alternates between 0 and 1, so the switch receives a new int32 value in every
        // block. It is stamped 17 samples after the block's clock.
        const int32_t choice = round % 2;
        ug_base::QueuePinEvent(selector, driver.SampleClock() + 17, 0, DT_ENUM, &choice, 4);
        master.QueueHostMidi(3, note, 3);
        // Block sizes mix full and partial blocks: rounds 0, 3, 6 and so on run 256 samples, and
        // the others run 77.
        master.ProcessEnteredBlock(round % 3 == 0 ? 256 : 77, inputs.data(), outputs.data(), 2, 2);
        master.LeaveBlock();
        // The ring is drained after LeaveBlock, as the processor does, so the next block starts
        // with it empty.
        MidiOutRing::Record record{};
        while (ring->Peek(record))
        {
            ++midiOut;
            ring->Pop();
        }
    };
    // These 20 uncounted rounds let every cache and buffer reach its working size before any
    // allocation is counted.
    for (int round = 0; round < 20; ++round)
        block(round);

    // Only the counted rounds count toward the MIDI total. One record per block gives the 200
    // expected below.
    midiOut = 0;
    startCountingAllocations();
    for (int round = 0; round < 200; ++round)
        block(round);
    const int allocations = stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(midiOut, 200);
    // 0.125 is half of the 0.25 held on in0.
    EXPECT_EQ(out0[0], 0.125f);
}

TEST(MasterSteadyState, AnOversampledContainerAllocatesNothing)
{
    RegisterMasterTestTypes();
    // Each OversampleFilter setting builds its own driver, and the setting is named in the failure
    // message.
    for (int filter : {7, 12})
    {
        // The first container's input passes a container oversampled 4 times, straight through.
        const std::string oversampled =
            "<Module Type=\"Container\" Id=\"10\" ExpandInline=\"0\" Oversample=\"4\" OversampleFilter=\"" +
            std::to_string(filter) +
            "\"><Plugs><Plug Direction=\"0\" Datatype=\"5\"/><Plug Direction=\"1\" Datatype=\"5\"/></Plugs>"
            "<Modules><Module Type=\"IO Mod\" Id=\"11\"><Plugs>"
            "<Plug Direction=\"1\" Datatype=\"5\" TiedTo=\"10\" TiedToPinIdx=\"3\"/>"
            "<Plug Direction=\"0\" Datatype=\"5\" TiedTo=\"10\" TiedToPinIdx=\"4\"/></Plugs></Module>" +
            ModuleElement("Level Adj", 12, "<Plug Idx=\"1\" Default=\"5\"/>") + "</Modules><Lines>" +
            LineElement(11, 0, 12, 0) + LineElement(12, 2, 11, 1) + "</Lines></Module>";
        EngineDriver driver(
            PatchDocument(FirstContainer(1, 1, false, false, oversampled,
                                         LineElement(3, 0, 10, 3) + LineElement(10, 4, 3, 1))),
            {.sampleRate = 48000.0f, .maxBlockSize = 256});
        std::vector<float> in(256), out(256);
        // The input is a ramp that repeats every 50 samples: 0, 0.02, up to 0.98.
        for (size_t n = 0; n < in.size(); ++n)
            in[n] = static_cast<float>(n % 50) / 50.0f;
        const std::vector<const float*> inputs = {in.data()};
        const std::vector<float*> outputs = {out.data()};
        for (int round = 0; round < 20; ++round)
            driver.ProcessBlock(round % 3 == 0 ? 256 : 77, inputs, outputs);
        startCountingAllocations();
        for (int round = 0; round < 200; ++round)
            driver.ProcessBlock(round % 3 == 0 ? 256 : 77, inputs, outputs);
        EXPECT_EQ(stopCountingAllocations(), 0) << "filter " << filter;
        // Round 199 runs only 77 samples, so out[100] was last written by round 198, the final
        // 256-sample block.
        EXPECT_NE(out[100], 0.0f);
    }
}
