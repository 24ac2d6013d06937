/*
 * Tests the controller's parameter objects: how they normalise values, read typed and preset text,
 * expose field bytes, tell observers about changes, take DSP messages, hold and release grabs, and
 * report to the host. Every test builds parameters through the fixture, which sets a datatype, a
 * range, an optional item list and voice 0's raw value on a FakeController. DSP-to-controller
 * messages go through a real inter-thread queue and stream, so the parameter reads them the same
 * way the running plug-in does. Grab timing is driven by hand through the fixture's timers, and
 * observers are registered and unregistered inside the tests that use them.
 */
#include "plugin/controller/controller_parameter.h"

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/message_streams.h"
#include "engine/util/datatypes.h"
#include "engine/util/host_controls.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using namespace controller_testing;

// Fixture shared by every test. Members are built in declaration order, so the timers exist before
// the controller and are destroyed after it.
class ParameterTest : public ::testing::Test
{
protected:
    // A private parameter of `datatype` with one voice value.
    template <class T>
    std::unique_ptr<MpParameter_private> make(int32_t datatype, T value, double minimum = 0.0,
                                              double maximum = 1.0, std::u16string enumList = {})
    {
        // The fixture's controller owns no parameter here; each test owns its parameters through
        // the returned unique_ptr.
        auto p = std::make_unique<MpParameter_private>(&controller);
        p->SetDatatype(datatype);
        p->SetRange(minimum, maximum);
        p->SetEnumList(std::move(enumList));
        // Voice 0 gets the raw bytes of `value` as type T, so the caller picks T to match the
        // datatype's width (int32_t for DT_INT, uint8_t for DT_BOOL, int64_t for DT_INT64).
        p->InitVoiceValue(0, rawValue(value));
        return p;
    }

    // Sets voice 0 from a four-byte float and returns SetField's answer. Tests read false as
    // refused or unchanged, as with a text parameter.
    static bool setNormalized(MpParameter& p, float y) { return p.SetField(FT_NORMALIZED, sizeof y, &y, 0); }

    // Delivers a DSP-to-controller message's payload to the parameter.
    static void deliver(MpParameter& p, int32_t id, const RawBytes& payload)
    {
        // A 256-byte queue comfortably holds every payload these tests send, the largest being a
        // text record of a few dozen bytes.
        interThreadQue que(256);
        que.Write(static_cast<int32_t>(payload.size()), payload.data());
        // Send publishes the written bytes so the stream below can read them.
        que.Send();
        // The stream is limited to the payload's size, so a record that claims more bytes than
        // were sent is cut short instead of reading past the end.
        my_msg_que_input_stream stream(que, static_cast<int32_t>(payload.size()));
        p.OnDspMessage(id, stream);
    }

    // Drives every timer by hand: tests advance the pump's clock, and the parameter's grab
    // countdown steps only then.
    ManualTimers timers;
    FakeController controller{ControllerEnvironment{}};
    // Keeps each change it hears as a field and its bytes, so tests can check the order of
    // notifications.
    RecordingObserver observer;
};

// Minimum 2 and maximum -2 give normalised = (value - 2) / (-4). For example 0 gives 0.5, 2 gives
// 0, and -2 gives 1.
TEST_F(ParameterTest, InvertedFloatRangeNormalisesFromMinimumToMaximum)
{
    // One value and the normalised number the inverted range should give for it.
    struct Case
    {
        float value;
        float normalized;
    };
    for (const Case c : {Case{0.0f, 0.5f}, Case{2.0f, 0.0f}, Case{-2.0f, 1.0f}})
    {
        auto p = make(DT_FLOAT, c.value, 2.0, -2.0);
        EXPECT_FLOAT_EQ(p->GetNormalized(), c.normalized) << c.value;
    }
    auto p = make(DT_FLOAT, 0.0f, 2.0, -2.0);
    // Going the other way, normalised 0 maps back to the minimum (2) and 1 maps to the maximum
    // (-2).
    EXPECT_DOUBLE_EQ(p->NormalizedToValue(0.0), 2.0);
    EXPECT_DOUBLE_EQ(p->NormalizedToValue(1.0), -2.0);
}

TEST_F(ParameterTest, EnumListParameterWorksOnItemPositions)
{
    // Two items, so the value 1 is the last position and normalises to 1 / (2 - 1) = 1.
    auto p = make(DT_INT, int32_t{1}, 0.0, 10.0, u"Z,X");
    EXPECT_FLOAT_EQ(p->GetNormalized(), 1.0f);
    // 0.4 and 0.6 fall either side of the halfway point between the two positions, so they pick Z
    // and X.
    EXPECT_EQ(p->NormalizedToText(0.4), u"Z");
    EXPECT_EQ(p->NormalizedToText(0.6), u"X");
    // Sets 0 first so that 0.6 is a real change and SetField answers true. The value read back is
    // the position, 1.
    ASSERT_TRUE(setNormalized(*p, 0.0f));
    ASSERT_TRUE(setNormalized(*p, 0.6f));
    EXPECT_EQ(valueOf<int32_t>(p->GetField(FT_VALUE, 0)), 1);

    // Item values need not be positions: the value 7 is the second item.
    auto q = make(DT_INT, int32_t{7}, 0.0, 10.0, u"Off=3,On=7");
    // The value read as a double is the item's position (1), not its stored number 7.
    EXPECT_DOUBLE_EQ(q->GetValueAsDouble(), 1.0);
    EXPECT_FLOAT_EQ(q->GetNormalized(), 1.0f);

    // With a single item there is no span to divide by, and the one position normalises to 0.
    auto single = make(DT_INT, int32_t{5}, 0.0, 10.0, u"Only=5");
    EXPECT_FLOAT_EQ(single->GetNormalized(), 0.0f);
}

// One table for every kind of parameter: typed text is an item's name, or one finite number the
// parameter can show (blanks and a unit after it aside); anything else is refused, so the field a
// host's user cleared or mistyped leaves the value as it was.
TEST_F(ParameterTest, TypedTextIsANameOrANumberTheParameterCanShowAndNothingElse)
{
    // Ranges 0..10 (level) and 2..-2 (inverted), for example " 3" gives 0.3 and "-1" gives (-1 -
    // 2) / (-4) = 0.75.
    auto level = make(DT_FLOAT, 0.0f, 0.0, 10.0);
    auto inverted = make(DT_FLOAT, 0.0f, 2.0, -2.0);
    // Upper bound 1e300, so "1e300" gives 1 while "1e400" overflows and is refused.
    auto wide = make(DT_DOUBLE, 0.0, 0.0, 1e300);
    auto count = make(DT_INT, int32_t{0}, 0.0, 8.0);
    auto toggle = make(DT_BOOL, uint8_t{0});
    // Four positions 0..3. The entry "----" is the separator, so "2" is refused, and "Soft" gives
    // 1/3.
    auto shape = make(DT_INT, int32_t{0}, 0.0, 3.0, u"Linear,Soft,----,Gate");
    // A range list holding 5..10, so "7" gives (7 - 5) / 5 = 0.4, and "0" and "11" fall outside
    // it.
    auto notes = make(DT_INT, int32_t{5}, 0.0, 10.0, u"range 5,10");
    // A text parameter has no normalised scale, so even "1" is refused.
    auto label = std::make_unique<MpParameter_private>(&controller);
    label->SetDatatype(DT_TEXT);
    label->InitVoiceValue(0, rawBytesFromWide(u"a"));
    const struct
    {
        MpParameter_private* p;
        std::u16string_view text;
        std::optional<double> normalized; // nothing: refused
    } cases[] = {
        // Text that is no number, on every kind.
        {level.get(), u"", {}},
        {level.get(), u"   ", {}},
        {level.get(), u"loud", {}},
        {level.get(), u"nan", {}},
        {level.get(), u"inf", {}},
        {level.get(), u"-inf", {}},
        {level.get(), u"1e400", {}},
        {level.get(), u"1x", {}},
        {level.get(), u"1e", {}},
        {level.get(), u"0x10", {}},
        {level.get(), u"5 6", {}},
        {wide.get(), u"1e400", {}},
        {count.get(), u"", {}},
        {count.get(), u"two", {}},
        {count.get(), u"1x", {}},
        {toggle.get(), u"", {}},
        {toggle.get(), u"yes", {}},
        {shape.get(), u"", {}},
        {shape.get(), u"Loud", {}},
        {shape.get(), u"1x", {}},
        {shape.get(), u"1e", {}},
        {shape.get(), u"nan", {}},
        {notes.get(), u"abc", {}},
        {label.get(), u"1", {}},
        // Numbers past what the parameter can show.
        {level.get(), u"10.5", {}},
        {level.get(), u"-0.001", {}},
        {inverted.get(), u"3", {}},
        {count.get(), u"9", {}},
        {toggle.get(), u"2", {}},
        {shape.get(), u"4", {}},
        {shape.get(), u"-1", {}},
        {shape.get(), u"1.5", {}},
        {shape.get(), u"2", {}},    // the separator
        {shape.get(), u"1 dB", {}}, // items show no unit
        {notes.get(), u"11", {}},
        {notes.get(), u"0", {}},
        // Numbers, with blanks and a unit around them.
        {level.get(), u" 3", 0.3},
        {level.get(), u"5 dB", 0.5},
        {level.get(), u" 5.0 dB ", 0.5},
        {level.get(), u"+2.5", 0.25},
        {level.get(), u"10", 1.0},
        {level.get(), u"1e1", 1.0},
        {level.get(), u"5%", 0.5},
        {level.get(), u"50%", {}},
        {inverted.get(), u"2", 0.0},
        {inverted.get(), u"-1", 0.75},
        {wide.get(), u"1e300", 1.0},
        {count.get(), u"4", 0.5},
        {count.get(), u"4 Hz", 0.5},
        {toggle.get(), u"1", 1.0},
        {toggle.get(), u" 0 ", 0.0},
        // Item names as shown, in other letter case, and positions.
        {shape.get(), u"Gate", 1.0},
        {shape.get(), u"gate", 1.0},
        {shape.get(), u" SOFT ", 1.0 / 3.0},
        {shape.get(), u"Linear", 0.0},
        {shape.get(), u"3", 1.0},
        {shape.get(), u" 1", 1.0 / 3.0},
        {notes.get(), u"7", 0.4},
        {notes.get(), u" 10 ", 1.0},
    };
    // ASSERT stops the test at the first case that takes or refuses the wrong way, before its
    // number is compared.
    for (const auto& c : cases)
    {
        // Narrows each UTF-16 unit to a char only for the failure message. Every case text is
        // ASCII, so nothing is lost.
        const std::string shown(c.text.begin(), c.text.end());
        const std::optional<double> x = c.p->TextToNormalized(c.text);
        ASSERT_EQ(x.has_value(), c.normalized.has_value()) << "\"" << shown << "\"";
        if (x)
        {
            // Tolerance allows for values such as 0.3 and 1/3 that a double cannot hold exactly.
            EXPECT_NEAR(*x, *c.normalized, 1e-12) << "\"" << shown << "\"";
        }
    }
}

// The switch is on only when normalised is strictly above 0.5. The range fields read as one byte
// each, 0 and 1.
TEST_F(ParameterTest, BoolTurnsOnOnlyAboveOneHalf)
{
    auto p = make(DT_BOOL, uint8_t{1});
    setNormalized(*p, 0.5f);
    EXPECT_EQ(valueOf<uint8_t>(p->GetField(FT_VALUE, 0)), 0);
    setNormalized(*p, 0.51f);
    EXPECT_EQ(valueOf<uint8_t>(p->GetField(FT_VALUE, 0)), 1);
    EXPECT_EQ(valueOf<uint8_t>(p->GetField(FT_RANGE_LO, 0)), 0);
    EXPECT_EQ(valueOf<uint8_t>(p->GetField(FT_RANGE_HI, 0)), 1);
}

// A text parameter has no menu items, a float range of 0..1 whatever it holds, and a value kept
// byte for byte, the double blank included.
TEST_F(ParameterTest, TextParameterFields)
{
    const std::u16string text = u"a  b";
    auto p = std::make_unique<MpParameter_private>(&controller);
    p->SetDatatype(DT_TEXT);
    p->SetName(u"Label");
    p->InitVoiceValue(0, rawBytesFromWide(text));
    EXPECT_EQ(p->GetField(FT_MENU_ITEMS, 0).size, 0);
    // Four bytes, the width of a float.
    EXPECT_EQ(p->GetField(FT_RANGE_LO, 0).size, 4);
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetField(FT_RANGE_LO, 0)), 0.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetField(FT_RANGE_HI, 0)), 1.0f);
    EXPECT_EQ(textOf(p->GetField(FT_VALUE, 0)), text);
    // With no short name set, the name is returned here.
    EXPECT_EQ(textOf(p->GetField(FT_SHORT_NAME, 0)), u"Label");
    // A normalised value has no meaning for a text and leaves it alone.
    EXPECT_FALSE(setNormalized(*p, 0.7f));
    EXPECT_EQ(textOf(p->GetField(FT_VALUE, 0)), text);
    // A missing voice of a variable-size type reads as nothing.
    EXPECT_EQ(p->GetField(FT_VALUE, 3).size, 0);

    auto number = make(DT_FLOAT, 1.0f);
    // A number parameter's menu offers the learn entries, as "Learn=1, UnLearn".
    EXPECT_EQ(textOf(number->GetField(FT_MENU_ITEMS, 0)), u"Learn=1, UnLearn");
}

// The range fields take the width of a double or float parameter. An int parameter reports them as
// a float 0..1 instead of its own bounds.
TEST_F(ParameterTest, RangeFieldsFollowTheDatatype)
{
    auto d = make(DT_DOUBLE, 0.0, -3.5, 9.25);
    EXPECT_DOUBLE_EQ(valueOf<double>(d->GetField(FT_RANGE_LO, 0)), -3.5);
    EXPECT_DOUBLE_EQ(valueOf<double>(d->GetField(FT_RANGE_HI, 0)), 9.25);
    auto f = make(DT_FLOAT, 0.0f, -3.5, 9.25);
    EXPECT_FLOAT_EQ(valueOf<float>(f->GetField(FT_RANGE_HI, 0)), 9.25f);
    auto i = make(DT_INT, int32_t{0}, -3.0, 9.0);
    EXPECT_FLOAT_EQ(valueOf<float>(i->GetField(FT_RANGE_LO, 0)), 0.0f);
    EXPECT_FLOAT_EQ(valueOf<float>(i->GetField(FT_RANGE_HI, 0)), 1.0f);
}

// Each parameter keeps its own field bytes. What was read from `a` still holds its values after
// `b` is read, so reads do not share one buffer.
TEST_F(ParameterTest, FieldBytesBelongToTheirParameter)
{
    auto a = make(DT_FLOAT, 0.25f);
    auto b = make(DT_FLOAT, 0.75f);
    const FieldBytes fa = a->GetField(FT_NORMALIZED, 0);
    const FieldBytes ra = a->GetField(FT_RANGE_LO, 0);
    b->GetField(FT_NORMALIZED, 0);
    b->GetField(FT_RANGE_LO, 0);
    EXPECT_FLOAT_EQ(valueOf<float>(fa), 0.25f);
    EXPECT_FLOAT_EQ(valueOf<float>(ra), 0.0f);
    // A missing voice of a fixed-size type reads as zeros of its size.
    EXPECT_EQ(a->GetField(FT_VALUE, 9).size, 4);
    EXPECT_FLOAT_EQ(valueOf<float>(a->GetField(FT_VALUE, 9)), 0.0f);
}

// When minimum equals maximum there is nothing to divide by, so float and int parameters both
// normalise to 0.
TEST_F(ParameterTest, EmptyRangeNormalisesToZero)
{
    auto p = make(DT_FLOAT, 3.0f, 3.0, 3.0);
    EXPECT_EQ(p->GetNormalized(), 0.0f);
    auto i = make(DT_INT, int32_t{3}, 3.0, 3.0);
    EXPECT_EQ(i->GetNormalized(), 0.0f);
}

// The value 2^40 over 0..2^41 normalises to 0.5. Setting 0.75 gives 0.75 × 2^41 = 3 × 2^39
// exactly, which needs all 64 bits.
TEST_F(ParameterTest, Int64ValuesKeepTheirWidth)
{
    const int64_t big = int64_t{1} << 40;
    auto p = make(DT_INT64, big, 0.0, std::ldexp(1.0, 41));
    EXPECT_FLOAT_EQ(p->GetNormalized(), 0.5f);
    setNormalized(*p, 0.75f);
    EXPECT_EQ(valueOf<int64_t>(p->GetField(FT_VALUE, 0)), (int64_t{3} << 39));
    // Out of range plain values are clamped, not wrapped.
    auto i = make(DT_INT, int32_t{0}, 0.0, 1e12);
    setNormalized(*i, 1.0f);
    EXPECT_EQ(valueOf<int32_t>(i->GetField(FT_VALUE, 0)), std::numeric_limits<int32_t>::max());
}

TEST_F(ParameterTest, ValueTextsIgnoreLocaleAndKeepToTheirLength)
{
    auto p = make(DT_FLOAT, 0.0f, 0.0, 10.0);
    // 0.25 of 0..10 is 2.5, shown with six decimals and a '.' separator.
    EXPECT_EQ(p->NormalizedToText(0.25), u"2.500000");
    auto huge = make(DT_DOUBLE, 0.0, 0.0, 1e300);
    // 1e300 written in full would run past 300 characters, and the text is held to 127.
    EXPECT_EQ(huge->NormalizedToText(1.0).size(), 127u);
}

// Value 1 in 0..4 is normalised 0.25. Observers get the raw value first, then the normalised one.
TEST_F(ParameterTest, ValueChangeTellsObserversRawThenNormalised)
{
    controller.RegisterParameterObserver(&observer);
    auto p = make(DT_FLOAT, 0.0f, 0.0, 4.0);
    p->SetHandle(12);
    const float one = 1.0f;
    EXPECT_TRUE(p->SetField(FT_VALUE, sizeof one, &one, 0));
    // The same value again is no change, so SetField answers false and no more notifications are
    // added.
    EXPECT_FALSE(p->SetField(FT_VALUE, sizeof one, &one, 0)); // unchanged: nobody told
    // The controller's child-controller manager hears it first; this observer after it.
    ASSERT_EQ(observer.changes.size(), 2u);
    EXPECT_EQ(observer.changes[0].field, FT_VALUE);
    EXPECT_EQ(observer.changes[0].bytes, rawValue(one));
    EXPECT_EQ(observer.changes[1].field, FT_NORMALIZED);
    EXPECT_EQ(observer.changes[1].bytes, rawValue(0.25f));
    controller.UnregisterParameterObserver(&observer);
}

TEST_F(ParameterTest, PpcFromDspGrowsVoicesAndDoesNotEchoAnywhere)
{
    auto p = make(DT_FLOAT, 0.0f);
    p->SetPolyphonic(true);
    // Payload layout: a byte, the voice (2), a further int32, the float value and a trailing
    // int32.
    deliver(*p, que_msg_id::ppc,
            (Bytes() << uint8_t{0} << int32_t{2} << int32_t{0} << 0.5f << int32_t{-1}).bytes);
    // Writing to voice 2 grows the parameter to three voices.
    EXPECT_EQ(p->VoiceCount(), 3);
    EXPECT_FLOAT_EQ(valueOf<float>(p->GetField(FT_VALUE, 2)), 0.5f);
    EXPECT_TRUE(p->IsGrabbed());
    // A value that came from the DSP is neither staged back to it nor reported to the host.
    EXPECT_EQ(controller.StagedMessages().Count(), 0);
    EXPECT_TRUE(controller.valueReports.empty());

    // A text value carries its byte count; a record torn by a short payload stops the reading.
    auto t = std::make_unique<MpParameter_private>(&controller);
    t->SetDatatype(DT_TEXT);
    const RawBytes hi = rawBytesFromWide(u"hi");
    deliver(*t, que_msg_id::ppc,
            (Bytes() << uint8_t{0} << int32_t{0} << int32_t{0} << int32_t{4}).append(hi).bytes);
    EXPECT_EQ(textOf(t->GetField(FT_VALUE, 0)), u"hi");
    // The count says 400 bytes but the stream holds none, so reading stops and the text stays
    // "hi".
    deliver(*t, que_msg_id::ppc, (Bytes() << uint8_t{0} << int32_t{0} << int32_t{0} << int32_t{400}).bytes);
    EXPECT_EQ(textOf(t->GetField(FT_VALUE, 0)), u"hi");
}

TEST_F(ParameterTest, LearnedControllerReachesFieldEleven)
{
    controller.RegisterParameterObserver(&observer);
    auto p = make(DT_FLOAT, 0.0f);
    // The learned value is stored as FT_AUTOMATION and is the last change observers hear.
    deliver(*p, que_msg_id::lern, rawValue(int32_t{0x02000007}));
    EXPECT_EQ(valueOf<int32_t>(p->GetField(FT_AUTOMATION, 0)), 0x02000007);
    ASSERT_FALSE(observer.changes.empty());
    EXPECT_EQ(observer.changes.back().field, FT_AUTOMATION);
    controller.UnregisterParameterObserver(&observer);
}

// Each DSP value restarts the countdown. After the second value, four ticks still leave the
// parameter grabbed, and the fifth releases it and drops its timer.
TEST_F(ParameterTest, GrabHoldsUntilFifthTickAfterLastDspValue)
{
    auto p = make(DT_FLOAT, 0.0f);
    const RawBytes value = (Bytes() << uint8_t{0} << int32_t{0} << int32_t{0} << 0.5f << int32_t{-1}).bytes;
    deliver(*p, que_msg_id::ppc, value);
    timers.pump().Advance(100);
    deliver(*p, que_msg_id::ppc, value); // 100 ms later: the grab goes on
    for (int tick = 1; tick <= 4; ++tick)
    {
        // One tick is one grab-timer period.
        timers.pump().Advance(MpParameter::kGrabTimerMs);
        EXPECT_TRUE(p->IsGrabbed()) << "tick " << tick;
    }
    timers.pump().Advance(MpParameter::kGrabTimerMs);
    EXPECT_FALSE(p->IsGrabbed());
    EXPECT_TRUE(timers.pump().Periods().empty()); // the parameter left its timer
}

// A grab the user set through FT_GRAB stays as it is: BeginTimedGrab starts no timer for it.
TEST_F(ParameterTest, UserGrabEndsEmulatedGrabCountdown)
{
    auto p = make(DT_FLOAT, 0.0f);
    const uint8_t on = 1;
    EXPECT_TRUE(p->SetField(FT_GRAB, 1, &on, 0));
    p->BeginTimedGrab(); // a user grab is left alone: no timer starts
    EXPECT_TRUE(timers.pump().Periods().empty());
    EXPECT_TRUE(p->IsGrabbed());
}

// With host tag 7, FT_VALUE and FT_NORMALIZED each report once, FT_GRAB reports a grab, and
// FT_AUTOMATION reports nothing. Nothing is staged for the DSP.
TEST_F(ParameterTest, NativeParameterReportsValueAndGrabToHost)
{
    MpParameter_native p(&controller);
    p.SetDatatype(DT_FLOAT);
    p.SetHostTag(7);
    p.PublishChange(FT_VALUE, 0);
    p.PublishChange(FT_NORMALIZED, 0);
    p.PublishChange(FT_GRAB, 0);
    p.PublishChange(FT_AUTOMATION, 0);
    EXPECT_EQ(controller.valueReports, (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(controller.grabReports, (std::vector<int32_t>{7}));
    EXPECT_EQ(controller.StagedMessages().Count(), 0);
}

// The program-name control is a text with host tag -1, and publishing it reports no program. The
// program control has tag 9999 and reports its value (2) only for FT_VALUE, not for FT_GRAB.
TEST_F(ParameterTest, HostControlParameterReportsOnlyTheProgram)
{
    TsParameter_vst3_hostControl name(&controller, HC_PROGRAM_NAME);
    EXPECT_EQ(name.Name(), u"ProgramName");
    EXPECT_EQ(name.Datatype(), DT_TEXT);
    EXPECT_EQ(name.GetHostTag(), -1);
    const std::u16string text = u"Lead";
    EXPECT_TRUE(name.SetField(FT_VALUE, static_cast<int32_t>(rawSizeOf(text)), rawPointerOf(text), 0));
    name.PublishChange(FT_VALUE, 0);
    EXPECT_TRUE(controller.programReports.empty());

    TsParameter_vst3_hostControl program(&controller, HC_PROGRAM);
    program.SetRange(0.0, 4.0);
    program.InitVoiceValue(0, rawValue(int32_t{2}));
    EXPECT_EQ(program.GetHostTag(), 9999);
    program.PublishChange(FT_VALUE, 0);
    program.PublishChange(FT_GRAB, 0);
    ASSERT_EQ(controller.programReports.size(), 1u);
    EXPECT_EQ(controller.programReports[0], 2);
}

} // namespace

// A preset's number is held within a range the patch gave, as the DSP side holds it; a parameter
// whose patch gave none keeps any finite number; a list's number is held to its items; a number that
// is not finite, or a text that is no number, is none, for every kind.
TEST_F(ParameterTest, PresetNumbersAreHeldOnlyByARangeThePatchGave)
{
    // Eight items, positions 0..7.
    const std::u16string shapes = u"Linear,Soft,Deep,Gate,Steep,Bounce,Pulse,Custom";
    const struct
    {
        int32_t datatype;
        double minimum;
        double maximum;
        // Whether the patch gave the range, which SetRangeHoldsValues passes on.
        bool given;
        const char* text;
        // The raw bytes expected back, or nothing when the text is refused.
        std::optional<RawBytes> raw;
        // Defaults to no items, so only the first nine cases are lists.
        std::u16string list = {};
    } cases[] = {
        {DT_INT, 0.0, 7.0, true, "8", rawValue(int32_t{7}), shapes},
        {DT_INT, 0.0, 7.0, true, "100", rawValue(int32_t{7}), shapes},
        {DT_INT, 0.0, 7.0, false, "2147483648", rawValue(int32_t{7}), shapes},
        {DT_INT, 0.0, 7.0, true, "-1", rawValue(int32_t{0}), shapes},
        {DT_INT, 0.0, 7.0, false, "-2147483649", rawValue(int32_t{0}), shapes},
        {DT_INT, 0.0, 7.0, true, "3", rawValue(int32_t{3}), shapes},
        {DT_INT, 0.0, 7.0, true, "", std::nullopt, shapes},
        {DT_INT, 0.0, 7.0, true, "abc", std::nullopt, shapes},
        {DT_INT, 0.0, 7.0, true, "1x", std::nullopt, shapes},
        {DT_INT, 0.0, 5.0, true, "", std::nullopt},
        {DT_FLOAT, 0.0, 10.0, true, "", std::nullopt},
        {DT_FLOAT, 0.0, 10.0, false, "abc", std::nullopt},
        {DT_FLOAT, 0.0, 10.0, true, "0.5x", std::nullopt},
        {DT_DOUBLE, 0.0, 10.0, true, "x", std::nullopt},
        {DT_BOOL, 0.0, 1.0, false, "", std::nullopt},
        {DT_BOOL, 0.0, 1.0, false, "on", std::nullopt},
        {DT_BOOL, 0.0, 1.0, false, "-2", rawValue(uint8_t{1})},
        {DT_FLOAT, 0.0, 10.0, true, "1e6", rawValue(10.0f)},
        {DT_FLOAT, 0.0, 10.0, true, "-50", rawValue(0.0f)},
        {DT_FLOAT, 10.0, 0.0, true, "12", rawValue(10.0f)},
        {DT_FLOAT, 0.0, 10.0, true, "nan", std::nullopt},
        {DT_FLOAT, 0.0, 10.0, false, "inf", std::nullopt},
        {DT_FLOAT, 0.0, 10.0, false, "1234567", rawValue(1234567.0f)},
        {DT_FLOAT, 0.0, 10.0, false, "-42.5", rawValue(-42.5f)},
        {DT_INT, 0.0, 5.0, true, "9", rawValue(int32_t{5})},
        {DT_INT, 0.0, 5.0, false, "-42", rawValue(int32_t{-42})},
    };
    for (const auto& c : cases)
    {
        // Every case starts from 0.0f. Only the datatype, range, item list and given flag vary,
        // and the result depends on those and the text.
        auto p = make(c.datatype, 0.0f, c.minimum, c.maximum, c.list);
        p->SetRangeHoldsValues(c.given);
        // Results traced from the table: a list holds any number to 0..7 even without a given
        // range ("2147483648" gives 7). A given range 10..0 holds "12" at 10. Without a given
        // range, "-42" and "1234567" are kept. A bool turns "-2" into 1.
        EXPECT_EQ(p->RawFromPresetText(c.text), c.raw) << c.text << (c.given ? " in a given range" : "");
    }
}
