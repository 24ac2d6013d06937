/*
 * Tests latency compensation on a two-path patch, where source 10 reaches module 12 both directly
 * and through module 11, whose reported latency each test chooses. The checks cover which adjuster
 * is inserted on the early input and what delay it gets, how reported latencies are clamped to the
 * limit of each latency mode, and which patch latency the master reports. A fixture then runs a
 * lone LatencyAdjustEventBased2 in a container with stored test modules on its output, checking
 * restamped values at several targets, MIDI, a zero delay and cloning.
 */
#include "engine/master/testing/built_master.h"

#include "engine/core/i_sdk_module.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/master/latency_adjust.h"
#include "engine/master/latency_adjust_event_based.h"
#include "engine/master/ug_vst_io.h"
#include "engine/util/datatypes.h"
#include "engine/util/pin_description.h"
#include "engine/voices/ug_container.h"
#include "registry/module_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
// Source 10 feeds module 12 directly (input 2) and through module 11 (input 1), whose reported
// latency the test chooses.
std::string twoPathDocument(std::string_view type1x1, std::string_view type2x1)
{
    // Each line runs from output plug 1 of its source; module 12's plug 0 takes the late path
    // through 11 and its plug 1 the early, direct one.
    const std::string modules =
        ModuleElement(type1x1, 10) + ModuleElement(type1x1, 11) + ModuleElement(type2x1, 12);
    const std::string lines =
        LineElement(10, 1, 11, 0) + LineElement(11, 1, 12, 0) + LineElement(10, 1, 12, 1);
    return PatchDocument(FirstContainer(0, 0, false, false, modules, lines));
}

// A hook for BuiltMaster that puts `samples` into the fake shell's latency table under `handle`.
auto reportedLatency(int32_t handle, int32_t samples)
{
    return [handle, samples](FakeShellDsp& shell) { shell.latencies[handle] = samples; };
}
} // namespace

TEST(LatencyCompensation, TheEarlierPathGetsADelayOfTheDifference)
{
    BuiltMaster built(twoPathDocument("Test Float 1x1", "Test Float 2x1"), {.latencyMode = 1},
                      reportedLatency(11, 64));
    ug_base* module = built.Module(12);
    // 64 is the latency along the path through module 11; the direct path adds none.
    EXPECT_EQ(module->computedLatency, 64);

    UPlug* early = module->plugs[1];
    ASSERT_EQ(early->connections.size(), 1u);
    // The early input's single connection is the adjuster's output plug, so its owner is the
    // adjuster inserted between source 10 and module 12.
    auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(early->connections.front()->owner);
    ASSERT_NE(adjuster, nullptr);
    EXPECT_EQ(adjuster->moduleInfo->Id(), u"TS LatencyAdjust-eventbased2");
    // The delay is the difference between the two paths, 64 - 0.
    EXPECT_EQ(adjuster->latency, 64);
    EXPECT_EQ(adjuster->Datatype(), DT_FLOAT);
    ASSERT_EQ(adjuster->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(adjuster->plugs[0]->connections.front(), built.Module(10)->plugs[1]);
    // The late path is left alone.
    EXPECT_EQ(module->plugs[0]->connections.front(), built.Module(11)->plugs[1]);
}

TEST(LatencyCompensation, LatencyModeOneLimitsLatenciesToFiftyMilliseconds)
{
    BuiltMaster built(twoPathDocument("Test Float 1x1", "Test Float 2x1"), {.latencyMode = 1},
                      reportedLatency(11, 5000));
    // Mode 1 allows 50 ms, 2400 samples at the master's rate here, so the reported 5000 is cut to
    // 2400 on both modules and in the adjuster.
    EXPECT_EQ(built.Master().LatencyLimit(), 2400);
    EXPECT_EQ(built.Module(11)->computedLatency, 2400);
    EXPECT_EQ(built.Module(12)->computedLatency, 2400);
    auto* adjuster =
        dynamic_cast<LatencyAdjustEventBased2*>(built.Module(12)->plugs[1]->connections.front()->owner);
    ASSERT_NE(adjuster, nullptr);
    EXPECT_EQ(adjuster->latency, 2400);
}

TEST(LatencyCompensation, ReportedLatenciesAreTakenWithinZeroAndTheLimit)
{
    struct Case
    {
        int32_t reported;
        int32_t taken;
    };
    // Negative reports, down to the int32 minimum, are taken as 0, the int32 maximum as the limit
    // of 2400, and 2399, just under the limit, as reported.
    for (const Case c : {Case{-100000, 0}, Case{-1, 0}, Case{std::numeric_limits<int32_t>::min(), 0},
                         Case{std::numeric_limits<int32_t>::max(), 2400}, Case{2399, 2399}})
    {
        BuiltMaster built(twoPathDocument("Test Float 1x1", "Test Float 2x1"), {.latencyMode = 1},
                          reportedLatency(11, c.reported));
        EXPECT_EQ(built.Module(11)->computedLatency, c.taken) << c.reported;
        EXPECT_EQ(built.Module(12)->computedLatency, c.taken) << c.reported;
        UPlug* early = built.Module(12)->plugs[1];
        ASSERT_EQ(early->connections.size(), 1u);
        auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(early->connections.front()->owner);
        // With no latency taken both paths match, so the early input stays on the source and the
        // cast finds no adjuster.
        if (c.taken == 0)
        {
            EXPECT_EQ(adjuster, nullptr) << c.reported;
            continue;
        }
        ASSERT_NE(adjuster, nullptr) << c.reported;
        EXPECT_EQ(adjuster->latency, c.taken) << c.reported;
    }
}

TEST(LatencyCompensation, LatencyModesGiveTheirLimits)
{
    // Mode 0 and the unknown mode 7 give no limit; mode 1 gives 50 ms (2400 samples at 48 kHz,
    // 2205 at 44.1 kHz) and mode 2 one second.
    EXPECT_EQ(TsAudioMaster(48000.0f, nullptr, 0).LatencyLimit(), 0);
    EXPECT_EQ(TsAudioMaster(48000.0f, nullptr, 1).LatencyLimit(), 2400);
    EXPECT_EQ(TsAudioMaster(44100.0f, nullptr, 1).LatencyLimit(), 2205);
    EXPECT_EQ(TsAudioMaster(44100.0f, nullptr, 2).LatencyLimit(), 44100);
    EXPECT_EQ(TsAudioMaster(44100.0f, nullptr, 7).LatencyLimit(), 0);
}

TEST(LatencyCompensation, WithoutALimitNothingIsCompensated)
{
    BuiltMaster built(twoPathDocument("Test Float 1x1", "Test Float 2x1"), {.latencyMode = 0},
                      reportedLatency(11, 64));
    // With a limit of 0 the reported 64 is not taken, no adjuster is inserted and the patch
    // latency stays 0.
    EXPECT_EQ(built.Module(11)->latency, 0);
    EXPECT_EQ(built.Module(12)->plugs[1]->connections.front(), built.Module(10)->plugs[1]);
    EXPECT_EQ(built.Master().PatchLatency(), 0);
}

TEST(LatencyCompensation, AnEarlierAudioInputGetsAnAudioAdjusterDelayingByTheDifference)
{
    BuiltMaster built(twoPathDocument("Test Audio 1x1", "Test Audio 2x1"), {.latencyMode = 1},
                      reportedLatency(11, 64));
    EXPECT_EQ(built.Module(12)->computedLatency, 64);
    ASSERT_EQ(built.Module(12)->plugs[1]->connections.size(), 1u);
    ug_base* adjuster = built.Module(12)->plugs[1]->connections.front()->owner;
    auto* sdkModule = dynamic_cast<ISdkModule*>(adjuster);
    ASSERT_NE(sdkModule, nullptr);
    EXPECT_EQ(adjuster->moduleInfo->Id(), u"TS LatencyAdjust");
    EXPECT_EQ(adjuster->latency, 64);
    // The wrapper's SDK object is the LatencyAdjust part, which must hold the same delay as the
    // wrapper's latency.
    auto* part = dynamic_cast<LatencyAdjust*>(static_cast<vexa::IMpPlugin2*>(sdkModule->SdkObject()));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Delay(), 64);
    ASSERT_EQ(adjuster->plugs[0]->connections.size(), 1u);
    EXPECT_EQ(adjuster->plugs[0]->connections.front(), built.Module(10)->plugs[1]);
}

TEST(LatencyCompensation, ThePatchLatencyIsThatOfThePluginOutput)
{
    const std::string modules = ModuleElement("Test Audio 1x1", 10);
    // Module 3 carries the plugin's channels: its plug 0 feeds module 10, whose result comes back
    // on plug 1.
    const std::string lines = LineElement(3, 0, 10, 0) + LineElement(10, 1, 3, 1);
    BuiltMaster built(PatchDocument(FirstContainer(1, 1, false, false, modules, lines)), {.latencyMode = 1},
                      reportedLatency(10, 64));
    // The patch latency equals the latency computed for the plugin output, the 64 reported by
    // module 10.
    EXPECT_EQ(built.Master().PatchLatency(), 64);
    EXPECT_EQ(built.Master().PluginOutput()->computedLatency, 64);
}

// ---- The event-based adjuster at work.

class EventAdjusterTest : public ::testing::Test
{
protected:
    EventAdjusterTest()
    {
        master.blockSize = 100;
        container.audioMaster = &master;
    }

    LatencyAdjustEventBased2* AddAdjuster(int8_t datatype, int32_t delay)
    {
        auto* adjuster = new LatencyAdjustEventBased2();
        container.AddModule(adjuster);
        adjuster->AttachHelperModule(&container);
        adjuster->AddPlugs(datatype);
        // The delay is set directly as the module's latency, the value latency compensation would
        // give it.
        adjuster->latency = delay;
        return adjuster;
    }

    StoredTestModule* AddTarget(ug_base* adjuster, int8_t datatype)
    {
        auto* target = new StoredTestModule({{u"In", DIR_IN, datatype}});
        container.AddModule(target);
        target->audioMaster = &master;
        target->CreatePlugsFromDescription();
        target->CreateAllPlugStorage();
        // Each target's input plug, with storage, is fed by the adjuster's output plug 1; several
        // targets share that plug.
        ug_base::ConnectPlugs(adjuster, adjuster->plugs[1], target->plugs[0]);
        return target;
    }

    void Run(int32_t blocks)
    {
        // Each block is one slice of 100 samples, the master's block size.
        for (int32_t i = 0; i < blocks; ++i)
            master.RunSlice(100);
    }

    FakeAudioMaster master;
    ug_container container;
};

TEST_F(EventAdjusterTest, ValuesArriveLaterByTheDelayAtEveryTargetAndInitialValuesStayAtZero)
{
    LatencyAdjustEventBased2* adjuster = AddAdjuster(DT_FLOAT, 64);
    StoredTestModule* first = AddTarget(adjuster, DT_FLOAT);
    StoredTestModule* second = AddTarget(adjuster, DT_FLOAT);
    for (ug_base* module :
         {static_cast<ug_base*>(adjuster), static_cast<ug_base*>(first), static_cast<ug_base*>(second)})
        module->Start();

    const float initial = 0.5f;
    const float later = 0.25f;
    // An initial value stamped 0 and a later one stamped 1000, both on the adjuster's input plug
    // 0.
    ug_base::QueuePinEvent(adjuster, 0, 0, DT_FLOAT, &initial, 4);
    ug_base::QueuePinEvent(adjuster, 1000, 0, DT_FLOAT, &later, 4);
    // Eleven slices reach sample 1100, past 1064, where the delayed value is due.
    Run(11);

    for (StoredTestModule* target : {first, second})
    {
        ASSERT_EQ(target->inputChanges.size(), 2u);
        EXPECT_EQ(target->inputChanges[0].time, 0);
        // The initial value keeps time 0 and the later one arrives 64 samples late, at every
        // target alike.
        EXPECT_EQ(target->inputChanges[1].time, 1064);
        EXPECT_EQ(*static_cast<const float*>(target->plugs[0]->valuePointer), 0.25f);
    }
    // With nothing left to forward the adjuster sleeps.
    EXPECT_FALSE(master.IsAwake(adjuster));
}

TEST_F(EventAdjusterTest, MidiIsDelayedLikeValues)
{
    LatencyAdjustEventBased2* adjuster = AddAdjuster(DT_MIDI, 30);
    StoredTestModule* target = AddTarget(adjuster, DT_MIDI);
    adjuster->Start();
    target->Start();
    Run(1);
    // The first slice's spans and dispatches are cleared, so only what the note causes is left.
    target->spans.clear();
    target->dispatchedKinds.clear();

    const uint8_t note[3] = {0x90, 60, 100};
    ug_base::QueuePinEvent(adjuster, 120, 0, DT_MIDI, note, 3);
    Run(2);
    EXPECT_EQ(target->dispatchedKinds, std::vector<int32_t>{event_kind::kMidi});
    ASSERT_GE(target->spans.size(), 2u);
    // The note sent at 120 with a delay of 30 starts the target's second span at 150.
    EXPECT_EQ(target->spans[1].clock, 150);
}

TEST_F(EventAdjusterTest, AZeroDelayPassesEventsThrough)
{
    LatencyAdjustEventBased2* adjuster = AddAdjuster(DT_INT, 0);
    StoredTestModule* target = AddTarget(adjuster, DT_INT);
    adjuster->Start();
    target->Start();
    const int32_t value = 42;
    ug_base::QueuePinEvent(adjuster, 30, 0, DT_INT, &value, 4);
    Run(1);
    ASSERT_EQ(target->inputChanges.size(), 1u);
    // With a delay of 0 the value keeps its time of 30.
    EXPECT_EQ(target->inputChanges[0].time, 30);
    EXPECT_EQ(*static_cast<const int32_t*>(target->plugs[0]->valuePointer), 42);
}

TEST_F(EventAdjusterTest, AClonedAdjusterKeepsItsDelayAndDatatype)
{
    LatencyAdjustEventBased2* adjuster = AddAdjuster(DT_DOUBLE, 17);
    auto* clone = dynamic_cast<LatencyAdjustEventBased2*>(adjuster->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->latency, 17);
    EXPECT_EQ(clone->Datatype(), DT_DOUBLE);
    // The clone gets its own two plugs, of the datatype the source remembered.
    ASSERT_EQ(clone->plugs.size(), 2u);
    EXPECT_EQ(clone->plugs[1]->datatype, DT_DOUBLE);
    container.AddModule(clone);
}
