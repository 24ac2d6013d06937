/*
 * Tests the event list of EventProcessor against a fake audio master, the inline payload of
 * TimedEvent, and the per-thread caches of event_memory. Most tests queue events, then drain them
 * by setting the own clock and taking every due event. They then compare what came out, in order,
 * with expected timestamps, kinds, pin indices and tags. A parameterised suite covers the ordering
 * and replacement rules of QueueEvent; the others cover waking, ResumeAt, DropPinEvents,
 * keep-awake events, the earliest timestamp and the block position.
 */
#include "engine/core/event_processor.h"

#include "engine/core/module_flags.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/events/event_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// What came out of the list, in dispatch order.
struct Taken
{
    int64_t timestamp;
    int32_t kind;
    int32_t pinIndex;
    int32_t tag; // inlinePayload, to tell events of the same kind apart

    // Defaulted equality compares all four fields, so whole vectors of Taken can be compared in
    // EXPECT_EQ.
    bool operator==(const Taken&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Taken& t)
{
    return os << "{t=" << t.timestamp << " kind=" << t.kind << " pin=" << t.pinIndex << " tag=" << t.tag
              << "}";
}

// What a case queues; the tag lets drained events of the same kind be told apart.
struct Queued
{
    int64_t timestamp;
    int32_t kind;
    int32_t pinIndex;
    int32_t tag;
};

TimedEvent* makeEvent(const Queued& q)
{
    // The tag goes in as the fifth constructor argument and comes back out as inlinePayload in
    // drain.
    return new TimedEvent(q.timestamp, q.kind, q.pinIndex, 0, q.tag);
}

// Takes every event due up to `until`, the way a module consumes its list.
std::vector<Taken> drain(EventProcessor& p, int64_t until)
{
    std::vector<Taken> out;
    // Setting the clock to until makes every event stamped at or before it due; the loop ends at
    // the first event that is not, such as a keep-awake event.
    p.clock = until;
    while (TimedEvent* e = p.TakeDueEvent())
    {
        out.push_back({e->timestamp, e->kind, e->pinIndex, e->inlinePayload});
        // The taken event belongs to the caller, so it is deleted once its fields are copied.
        delete e;
    }
    return out;
}

class EventProcessorTest : public ::testing::Test
{
protected:
    // QueueEvent may wake the processor or report an earlier event through this master, and
    // DropPinEvents reads its block start.
    EventProcessorTest() { processor.audioMaster = &master; }

    FakeAudioMaster master;
    EventProcessor processor;
};

using namespace event_kind;

struct OrderCase
{
    const char* name;
    std::vector<Queued> queued;
    std::vector<Taken> expected;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class EventOrderTest : public EventProcessorTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(EventOrderTest, DispatchesInListOrder)
{
    for (const Queued& q : GetParam().queued)
        processor.QueueEvent(makeEvent(q));
    // Draining to 1000 passes every stamp in the cases, so the list must end empty.
    EXPECT_EQ(drain(processor, 1000), GetParam().expected);
    EXPECT_FALSE(processor.HasQueuedEvents());
}

// Each case's queued events must come out in its expected order. In
// PinEventStopsAtStartEventBeforeLowerPins, all at time 0: pin 5 comes first and the start event
// goes behind it. Pin 9 walks back, meets the start event and goes after it. Pin 1 passes pin 9,
// meets the start event and goes between them, giving pin 5, start, pin 1, pin 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventOrderTest,
    ::testing::Values(
        OrderCase{"OtherKindsKeepQueuingOrder",
                  {{7, kCallback, 0, 1}, {7, kCallback, 0, 2}, {7, kNotification, 0, 3}},
                  {{7, kCallback, 0, 1}, {7, kCallback, 0, 2}, {7, kNotification, 0, 3}}},
        OrderCase{"PinEventsSortByPinIndex",
                  {{7, kPinValue, 3, 0}, {7, kPinValue, 1, 0}, {7, kPinValue, 2, 0}},
                  {{7, kPinValue, 1, 0}, {7, kPinValue, 2, 0}, {7, kPinValue, 3, 0}}},
        OrderCase{"SecondValueForPinReplacesFirst",
                  {{7, kPinValue, 2, 1}, {7, kPinValue, 2, 2}},
                  {{7, kPinValue, 2, 2}}},
        OrderCase{"StreamStateReplacedByValueOfSamePin",
                  {{7, kStreaming, 2, 1}, {7, kPinValue, 2, 2}},
                  {{7, kPinValue, 2, 2}}},
        // A line starts from the value queued for its pin and sample; a value or a line after it
        // replaces it.
        OrderCase{"LineKeepsTheValueItStartsFrom",
                  {{7, kPinValue, 2, 1}, {7, kPinRamp, 2, 2}},
                  {{7, kPinValue, 2, 1}, {7, kPinRamp, 2, 2}}},
        OrderCase{"ValueReplacesALine", {{7, kPinRamp, 2, 1}, {7, kPinValue, 2, 2}}, {{7, kPinValue, 2, 2}}},
        OrderCase{"LineReplacesALine", {{7, kPinRamp, 2, 1}, {7, kPinRamp, 2, 2}}, {{7, kPinRamp, 2, 2}}},
        OrderCase{"LinesSortWithValuesByPinIndex",
                  {{7, kPinRamp, 3, 1}, {7, kPinValue, 1, 2}, {7, kPinRamp, 2, 3}},
                  {{7, kPinValue, 1, 2}, {7, kPinRamp, 2, 3}, {7, kPinRamp, 3, 1}}},
        OrderCase{"SamePinAtOtherTimeIsKept",
                  {{7, kPinValue, 2, 1}, {8, kPinValue, 2, 2}},
                  {{7, kPinValue, 2, 1}, {8, kPinValue, 2, 2}}},
        OrderCase{"PinEventGoesAfterStartEvent",
                  {{0, kStart, 0, 1}, {0, kPinValue, 0, 2}},
                  {{0, kStart, 0, 1}, {0, kPinValue, 0, 2}}},
        OrderCase{"PinEventStopsAtStartEventBeforeLowerPins",
                  {{0, kPinValue, 5, 1}, {0, kStart, 0, 2}, {0, kPinValue, 9, 3}, {0, kPinValue, 1, 4}},
                  {{0, kPinValue, 5, 1}, {0, kStart, 0, 2}, {0, kPinValue, 1, 4}, {0, kPinValue, 9, 3}}},
        OrderCase{"PinEventPassesOtherKindsToBecomeEarliest",
                  {{7, kPinValue, 2, 1}, {7, kCallback, 0, 2}, {7, kPinValue, 1, 3}},
                  {{7, kPinValue, 1, 3}, {7, kPinValue, 2, 1}, {7, kCallback, 0, 2}}},
        OrderCase{"PinEventStopsAtEarlierTimestamp",
                  {{5, kCallback, 0, 1}, {7, kPinValue, 4, 2}, {7, kPinValue, 3, 3}},
                  {{5, kCallback, 0, 1}, {7, kPinValue, 3, 3}, {7, kPinValue, 4, 2}}},
        OrderCase{"NonPinEventAfterPinEventsOfSameTime",
                  {{7, kPinValue, 4, 1}, {7, kMidi, 0, 2}, {7, kPinValue, 3, 3}},
                  {{7, kPinValue, 3, 3}, {7, kPinValue, 4, 1}, {7, kMidi, 0, 2}}},
        OrderCase{"OutOfOrderTimestampsAreSorted",
                  {{30, kCallback, 0, 1}, {10, kCallback, 0, 2}, {20, kPinValue, 0, 3}},
                  {{10, kCallback, 0, 2}, {20, kPinValue, 0, 3}, {30, kCallback, 0, 1}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(EventProcessorTest, QueueingWakesOnlyASleepingObjectThatIsNotSuspended)
{
    struct Case
    {
        bool sleeping;
        bool suspended;
        bool woken;
    };
    // A sleeping object is woken once, a sleeping but suspended one is not, and an awake one gets
    // no wake call.
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}})
    {
        // A fresh master and processor per row keep one row's wake count and run list out of the
        // next.
        FakeAudioMaster m;
        EventProcessor p;
        p.audioMaster = &m;
        p.sleeping = c.sleeping;
        p.flags = c.suspended ? module_flags::kSuspended : 0;

        p.QueueEvent(new TimedEvent(0, kPinValue));

        EXPECT_EQ(m.wakeCalls, c.woken ? 1 : 0) << "sleeping " << c.sleeping << " suspended " << c.suspended;
        EXPECT_EQ(m.IsAwake(&p), c.woken);
        // The sleeping flag must drop only when the wake happened.
        EXPECT_EQ(p.sleeping, c.sleeping && !c.woken);
    }
}

TEST_F(EventProcessorTest, ResumeAtMovesEarlierEventsToTheResumeTime)
{
    for (int64_t t : {900, 950, 1200})
        processor.QueueEvent(new TimedEvent(t, kCallback));

    processor.ResumeAt(1000);

    EXPECT_EQ(processor.clock, 1000);
    std::vector<int64_t> stamps;
    for (const Taken& t : drain(processor, 2000))
        stamps.push_back(t.timestamp);
    // Both earlier events now sit at 1000, ahead of the one at 1200, which was left alone.
    EXPECT_EQ(stamps, (std::vector<int64_t>{1000, 1000, 1200}));
}

TEST_F(EventProcessorTest, DropPinEventsKeepsTheLatestBeforeBlockStartAndEverythingAfter)
{
    struct Case
    {
        std::vector<int64_t> stamps;
        int64_t blockStart;
        std::vector<int64_t> kept;
    };
    // Each row gives pin 2's stamps, the block start and the stamps that must remain. With 10, 25,
    // 30 and start 25, the event at 25 counts as at or before the start and is kept, so only 10
    // goes. With 30, 40 none is at or before 25, so nothing is dropped.
    const Case cases[] = {
        {{10, 20, 30}, 25, {20, 30}},
        {{10, 25, 30}, 25, {25, 30}},
        {{10, 20}, 25, {20}},
        {{30, 40}, 25, {30, 40}},
        {{}, 25, {}},
    };
    for (const Case& c : cases)
    {
        FakeAudioMaster m;
        EventProcessor p;
        p.audioMaster = &m;
        m.blockStartClock = c.blockStart;
        for (int64_t t : c.stamps)
        {
            p.QueueEvent(new TimedEvent(t, kPinValue, 2));
            // Other pins and MIDI on the same pin index are not touched.
            p.QueueEvent(new TimedEvent(t, kPinValue, 1));
            p.QueueEvent(new TimedEvent(t, kMidi, 2));
        }

        p.DropPinEvents(2);

        std::vector<int64_t> kept;
        size_t others = 0;
        for (const Taken& t : drain(p, 1000))
        {
            if (t.kind == kPinValue && t.pinIndex == 2)
                kept.push_back(t.timestamp);
            else
                ++others;
        }
        EXPECT_EQ(kept, c.kept) << "block start " << c.blockStart;
        // Per stamp, the pin-1 value and the MIDI event on pin index 2 must both survive, hence
        // two others per stamp.
        EXPECT_EQ(others, 2 * c.stamps.size());
    }
}

TEST_F(EventProcessorTest, KeepAwakeEventIsNeverDue)
{
    processor.QueueEvent(new TimedEvent(kNeverDue, kKeepAwake));
    processor.QueueEvent(new TimedEvent(5, kCallback));
    // Even one stamped early stays in the list and keeps the object from ever being idle.
    processor.QueueEvent(new TimedEvent(3, kKeepAwake));

    // Draining to one below kNeverDue makes every finite stamp due. The callback comes out, while
    // both keep-awake events stay, the early one restamped to kNeverDue.
    const std::vector<Taken> taken = drain(processor, kNeverDue - 1);

    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, kCallback);
    EXPECT_TRUE(processor.HasQueuedEvents());
    EXPECT_EQ(processor.EarliestEvent()->kind, kKeepAwake);
}

TEST_F(EventProcessorTest, EventIsDueOnlyOnceTheClockReachesIt)
{
    processor.QueueEvent(new TimedEvent(10, kCallback));
    // One sample before its stamp the event is not yet due; at the stamp it is.
    processor.clock = 9;
    EXPECT_EQ(processor.TakeDueEvent(), nullptr);
    processor.clock = 10;
    TimedEvent* due = processor.TakeDueEvent();
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->timestamp, 10);
    delete due;
}

// Every road that changes the list or its timestamps, each ending with the earliest event at
// `earliest` (none when kNeverDue): whether an event is due before an end follows the list.
TEST_F(EventProcessorTest, EventDueBeforeFollowsTheEarliestEventOnEveryChange)
{
    // Each road is a change applied to a fresh processor, with the earliest stamp the list must
    // then show.
    struct Case
    {
        const char* road;
        void (*change)(EventProcessor&);
        int64_t earliest;
    };
    const Case cases[] = {
        {"queued into an empty list", [](EventProcessor& p) { p.QueueEvent(new TimedEvent(40, kCallback)); },
         40},
        {"queued before the earliest",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(40, kCallback));
             p.QueueEvent(new TimedEvent(30, kCallback));
         },
         30},
        {"queued after the earliest",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(40, kCallback));
             p.QueueEvent(new TimedEvent(50, kCallback));
         },
         40},
        {"pin value ordered before the earliest of its time",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(40, kPinValue, 3));
             p.QueueEvent(new TimedEvent(40, kPinValue, 1));
         },
         40},
        {"pin value replacing the earliest",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(40, kPinValue, 1));
             p.QueueEvent(new TimedEvent(40, kPinValue, 1));
         },
         40},
        {"keep-awake only", [](EventProcessor& p) { p.QueueEvent(new TimedEvent(5, kKeepAwake)); },
         kNeverDue},
        {"earliest taken when due",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(20, kCallback));
             p.QueueEvent(new TimedEvent(60, kCallback));
             p.clock = 20;
             delete p.TakeDueEvent();
         },
         60},
        {"last one taken when due",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(20, kCallback));
             p.clock = 20;
             delete p.TakeDueEvent();
         },
         kNeverDue},
        {"earliest taken whatever its time",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(20, kCallback));
             p.QueueEvent(new TimedEvent(70, kCallback));
             delete p.TakeEarliestEvent();
         },
         70},
        {"earliest pin events dropped",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(10, kPinValue, 2));
             p.QueueEvent(new TimedEvent(20, kPinValue, 2));
             p.QueueEvent(new TimedEvent(90, kCallback));
             p.DropPinEvents(2); // the block starts at 25: the one at 20 stays
         },
         20},
        {"earlier events moved to the resume time",
         [](EventProcessor& p)
         {
             p.QueueEvent(new TimedEvent(10, kCallback));
             p.QueueEvent(new TimedEvent(80, kCallback));
             p.ResumeAt(35);
         },
         35},
    };
    for (const Case& c : cases)
    {
        FakeAudioMaster m;
        // A block start of 25 is what the DropPinEvents road measures against.
        m.blockStartClock = 25;
        EventProcessor p;
        p.audioMaster = &m;
        c.change(p);

        const TimedEvent* first = p.EarliestEvent();
        // The earliest stamp is read from the list itself, and EventDueBefore must agree with it.
        const int64_t listed = first ? first->timestamp : kNeverDue;
        ASSERT_EQ(listed, c.earliest) << c.road;
        if (c.earliest == kNeverDue)
        {
            // With nothing queued but a keep-awake event, even kNeverDue is not passed, since
            // EventDueBefore compares with a strict less-than.
            EXPECT_FALSE(p.EventDueBefore(kNeverDue)) << c.road;
            continue;
        }
        // The strict comparison makes an event at 40 due before 41 but not before 40.
        EXPECT_FALSE(p.EventDueBefore(c.earliest)) << c.road;
        EXPECT_TRUE(p.EventDueBefore(c.earliest + 1)) << c.road;
    }
}

TEST_F(EventProcessorTest, CallbackEventCarriesItsRoutine)
{
    // A captureless lambda converts to EventCallback, so the stored routine can be compared with
    // it.
    EventCallback routine = [](ug_base*, const TimedEvent*) {};
    processor.QueueCallbackEvent(42, routine);

    const TimedEvent* e = processor.EarliestEvent();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kCallback);
    EXPECT_EQ(e->timestamp, 42);
    EXPECT_EQ(e->pinIndex, 0);
    EXPECT_EQ(e->heapPayload, nullptr); // no payload: the routine fills size and inline payload
    EXPECT_EQ(e->Routine(), routine);
}

TEST_F(EventProcessorTest, BlockPositionIsOwnClockFromBlockStart)
{
    master.blockStartClock = 960;
    processor.clock = 1000;
    // Own clock 1000 less block start 960 gives position 40 in the block.
    EXPECT_EQ(processor.BlockPositionOfClock(), 40);
}

TEST(TimedEventTest, PayloadUpToFourBytesTravelsInline)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Sizes 1 and 4 must stay inline, while 5 and 9 go to a heap payload, and every byte is copied
    // either way.
    for (int32_t size : {1, 4, 5, 9})
    {
        TimedEvent* e = TimedEvent::WithPayload(0, kPinValue, 0, bytes, size);
        EXPECT_EQ(e->heapPayload == nullptr, size <= 4) << size;
        EXPECT_EQ(e->size, size);
        EXPECT_EQ(std::memcmp(e->Data(), bytes, static_cast<size_t>(size)), 0) << size;
        delete e;
    }
}

TEST(TimedEventTest, DestroyingAProcessorFreesQueuedEventsAndPayloads)
{
    // Leaks or double frees show under the address sanitizer build.
    FakeAudioMaster m;
    // 200 bytes is above the inline size, so this payload sits outside the event; the MIDI event's
    // 12 bytes do too.
    std::vector<uint8_t> big(200, 7);
    {
        EventProcessor p;
        p.audioMaster = &m;
        p.QueueEvent(TimedEvent::WithPayload(1, kPinValue, 0, big.data(), static_cast<int32_t>(big.size())));
        p.QueueEvent(TimedEvent::WithPayload(1, kMidi, 0, big.data(), 12));
        // The scope ends with both events still queued, so the processor's destructor must free
        // them and their payloads.
        EXPECT_TRUE(p.HasQueuedEvents());
    }
}

TEST(EventMemoryTest, FreedRecordIsReusedByTheNextAllocationOnTheFreeingThread)
{
    void* fromOtherThread = nullptr;
    // The record comes from another thread, which has exited before this thread frees it.
    std::thread([&] { fromOtherThread = event_memory::allocateEventRecord(); }).join();

    // Freed here, it joins this thread's cache, so the next allocation on this thread must return
    // it.
    event_memory::freeEventRecord(fromOtherThread);
    void* again = event_memory::allocateEventRecord();
    EXPECT_EQ(again, fromOtherThread);
    event_memory::freeEventRecord(again);

    // 8 and 40 bytes are both within the cached payload size, so they share one cache and the
    // freed block comes back.
    void* payload = event_memory::allocatePayload(8);
    event_memory::freePayload(payload, 8);
    EXPECT_EQ(event_memory::allocatePayload(40), payload);
    event_memory::freePayload(payload, 40);
}

// A long text (a drawn shape of a few kilobytes) takes a cached block of its size class, so a
// thread that passes such texts on reuses the blocks it freed; each class keeps its own blocks.
TEST(EventMemoryTest, LongPayloadsReuseBlocksOfTheirSizeClass)
{
    // Each row is a size to allocate and free, a size that must get the freed block back, and a
    // size of another class that must not.
    for (const auto& [first, again, otherClass] :
         {std::array<size_t, 3>{200, 65, 300}, {1000, 700, 2000}, {4096, 1025, 5000}, {16384, 4097, 16385}})
    {
        void* block = event_memory::allocatePayload(first);
        event_memory::freePayload(block, first);
        // Allocating the other class first checks that the freed block is not handed to it.
        void* other = event_memory::allocatePayload(otherClass);
        EXPECT_NE(other, block) << otherClass;
        void* reused = event_memory::allocatePayload(again);
        EXPECT_EQ(reused, block) << again;
        // Writing all of `again`'s bytes would show an undersized reused block as an overflow
        // under the address sanitizer build.
        std::memset(reused, 0xAB, again);
        event_memory::freePayload(reused, again);
        event_memory::freePayload(other, otherClass);
    }
}
} // namespace
