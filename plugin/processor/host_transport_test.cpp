/*
 * Checks updateTransport against one fixed context: the changed flag on each transition of the
 * playing state, and the fields and cycle flags copied from the context.
 */
#include "plugin/processor/host_transport.h"

#include <gtest/gtest.h>

namespace
{
using vst3::ProcessContext;

ProcessContext context(vst3::uint32 state)
{
    ProcessContext c{};
    c.state = state;
    c.sampleRate = 96000.0; // not the one the record takes
    c.projectTimeMusic = 16.5;
    c.barPositionMusic = 16.0;
    c.cycleStartMusic = 8.0;
    c.cycleEndMusic = 24.0;
    c.tempo = 98.0;
    c.timeSigNumerator = 7;
    c.timeSigDenominator = 8;
    c.projectTimeSamples = 12345;
    c.samplesToNextClock = 77;
    return c;
}

TEST(HostTransport, PlayingSetsTheChangedFlagOnceAndStoppingSetsItAgain)
{
    TransportRecord record{};
    record.tempo = 0.0;
    // From a zeroed record, playing is a change: 0x2E00 | kPlaying | kChanged = 0x2E03.
    updateTransport(record, context(ProcessContext::kPlaying), 48000.0);
    EXPECT_EQ(record.flags, 0x2E03);
    // Still playing, so there is no change and only kPlaying stays: 0x2E02.
    updateTransport(record, context(ProcessContext::kPlaying), 48000.0);
    EXPECT_EQ(record.flags, 0x2E02);
    // Stopping is a change again, giving 0x2E01; the next stopped call drops back to 0x2E00.
    updateTransport(record, context(0), 48000.0);
    EXPECT_EQ(record.flags, 0x2E01);
    updateTransport(record, context(0), 48000.0);
    EXPECT_EQ(record.flags, 0x2E00);
}

TEST(HostTransport, CycleFlagsAndFieldsComeFromTheContext)
{
    TransportRecord record{};
    updateTransport(record, context(ProcessContext::kCycleValid | ProcessContext::kCycleActive), 44100.0);
    EXPECT_EQ(record.flags, 0x2E00 | 0x1000 | 0x4);
    // The rate passed in, not the context's 96000.
    EXPECT_EQ(record.sampleRate, 44100.0);
    EXPECT_EQ(record.ppqPos, 16.5);
    EXPECT_EQ(record.barStartPos, 16.0);
    EXPECT_EQ(record.cycleStartPos, 8.0);
    EXPECT_EQ(record.cycleEndPos, 24.0);
    EXPECT_EQ(record.tempo, 98.0);
    EXPECT_EQ(record.timeSigNumerator, 7);
    EXPECT_EQ(record.timeSigDenominator, 8);
    // Fields the host's context does not map stay as they were.
    EXPECT_EQ(record.samplePos, 0.0);
    // The context's 77 samples to next clock is not copied.
    EXPECT_EQ(record.samplesToNextClock, 0);
}
} // namespace
