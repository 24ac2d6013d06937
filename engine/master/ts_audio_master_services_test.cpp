// What the audio master offers the processor and modules at run time: latency reports and the
// reload they may cause, the host transport, host parameters and the fade message.

#include "engine/events/transport_record.h"
#include "engine/master/testing/built_master.h"
#include "engine/master/testing/shell_test_patch.h"
#include "engine/queue/lock_free_fifo.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// VST 2.4 time-information flags.
constexpr int32_t kPlaying = 0x2;
constexpr int32_t kPpqPositionValid = 0x200;
constexpr int32_t kBarsValid = 0x800;

std::string audioDocument()
{
    RegisterShellTestTypes();
    return PatchDocument(FirstContainer(1, 1, false, false, ModuleElement("Test Audio 1x1", 10),
                                        LineElement(3, 0, 10, 0) + LineElement(10, 1, 3, 1)));
}

void runBlock(BuiltMaster& built)
{
    std::vector<float> in(96, 0.0f), out(96, 0.0f);
    built.Process(96, {in.data()}, {out.data()});
}
} // namespace

TEST(AudioMasterServicesTest, OnlyAChangedReportedLatencyCausesACheckAndAReload)
{
    BuiltMaster built(audioDocument());
    // A report for a handle that names no module is kept, and the check skips it.
    built.Master().ReportLatency(555, 32);
    runBlock(built);
    EXPECT_EQ(built.shell.latencies.at(555), 32);
    EXPECT_EQ(built.shell.reloadRequests, 0);

    // Nothing known and nothing to report: no entry, no check.
    built.Master().ReportLatency(10, 0);
    runBlock(built);
    EXPECT_FALSE(built.shell.latencies.contains(10));
    EXPECT_EQ(built.shell.reloadRequests, 0);

    built.Master().ReportLatency(10, 64);
    EXPECT_EQ(built.shell.latencies.at(10), 64);
    runBlock(built);
    EXPECT_EQ(built.shell.reloadRequests, 1); // module 10 was built with latency 0

    built.Master().ReportLatency(10, 64);
    runBlock(built);
    EXPECT_EQ(built.shell.reloadRequests, 1);
}

TEST(AudioMasterServicesTest, TransportInfoAnswersTheLatestRecordWithTheZeroingRule)
{
    BuiltMaster built(audioDocument());
    EXPECT_EQ(built.Master().TransportInfo(0)->tempo, 120.0);

    TransportRecord playing;
    playing.tempo = 90.0;
    playing.ppqPos = 3.5;
    playing.barStartPos = 2.0;
    playing.samplesToNextClock = 17;
    playing.flags = kPlaying;
    built.Master().UpdateTransport(playing);
    const TransportRecord* answer = built.Master().TransportInfo(0);
    EXPECT_EQ(answer->tempo, 90.0);
    EXPECT_EQ(answer->ppqPos, 3.5);
    // Asking for the quarter-note position while playing zeroes it (and, with bars, the bar start).
    answer = built.Master().TransportInfo(kPpqPositionValid | kBarsValid);
    EXPECT_EQ(answer->ppqPos, 0.0);
    EXPECT_EQ(answer->barStartPos, 0.0);
    EXPECT_EQ(answer->samplesToNextClock, 0);
    EXPECT_TRUE(answer->flags & kPpqPositionValid);

    TransportRecord stopped;
    stopped.ppqPos = 4.0;
    built.Master().UpdateTransport(stopped);
    answer = built.Master().TransportInfo(kPpqPositionValid);
    EXPECT_EQ(answer->ppqPos, 4.0);
    EXPECT_EQ(answer->tempo, 120.0);
    EXPECT_TRUE(answer->flags & kPpqPositionValid);
}

TEST(AudioMasterServicesTest, HostParameterReachesTheParameterWithThatIndex)
{
    RegisterShellTestTypes();
    const std::string parameters = ParameterElement(
        100, kFloatParameter, "0.5",
        "Module=\"10\" ModuleParamId=\"0\" Index=\"3\" RangeMinimum=\"0\" RangeMaximum=\"1\"");
    BuiltMaster built(
        PatchWithParameters(parameters, FirstContainer(1, 1, false, false, ModuleElement("Test Gain", 10),
                                                       LineElement(3, 0, 10, 0) + LineElement(10, 1, 3, 1))));
    std::vector<float> in(96, 1.0f), out(96, 0.0f);
    built.Process(96, {in.data()}, {out.data()});
    EXPECT_EQ(out.back(), 0.5f);

    built.Master().QueueHostParameter(0, 3, 0.25f);
    built.Master().QueueHostParameter(0, 4, 1.0f); // no parameter has index 4
    built.Process(96, {in.data()}, {out.data()});
    built.Process(96, {in.data()}, {out.data()});
    EXPECT_EQ(out.back(), 0.25f);
}

TEST(AudioMasterServicesTest, FadeDoneIsAMessageWithoutPayload)
{
    lock_free_fifo queue(256);
    BuiltMaster built(audioDocument(), {}, [&queue](FakeShellDsp& shell) { shell.guiQueue = &queue; });
    built.Master().SendFadeDone();
    ASSERT_EQ(queue.ReadableBytes(), 12);
    my_msg_que_input_stream stream(queue);
    int32_t handle = 0, id = 0, size = -1;
    stream >> handle >> id >> size;
    EXPECT_EQ(handle, -4);
    EXPECT_EQ(id, que_msg_id::fade);
    EXPECT_EQ(size, 0);
}

// The master's own events are records of its stock, which it holds as a member: they go back to it
// before it is freed (a memory checker sees a write into freed memory otherwise).
TEST(AudioMasterServicesTest, AMasterFreesTheEventsQueuedOnItselfBeforeItsStock)
{
    for (int built = 0; built < 2; ++built)
    {
        BuiltMaster master(audioDocument());
        runBlock(master);
        ASSERT_TRUE(master.Master().EnterBlock());
        master.Master().QueueEvent(new TimedEvent(kNeverDue, event_kind::kKeepAwake));
        master.Master().QueueEvent(TimedEvent::WithPayload(0, event_kind::kNotification, 1, "payload", 8));
        master.Master().LeaveBlock();
        EXPECT_TRUE(master.Master().HasQueuedEvents());
    }
}
