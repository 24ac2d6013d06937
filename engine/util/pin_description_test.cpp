/*
 * Tests the three InterfaceObject constructors and its flag predicates. The flag rule test builds
 * each case through all three constructors via madeAllWays, so the audio-input rule is checked for
 * every source; the other tests cover what only one constructor does: parameter ids from flags,
 * host-control lookup by pin name or by host-connect text, kept pointers and texts, and the
 * parameter field chosen by a static row's optional text.
 */
#include "engine/util/pin_description.h"

#include "engine/util/datatypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The same pin made by each of the three constructors.
std::vector<std::unique_ptr<InterfaceObject>> madeAllWays(int8_t direction, int8_t datatype, int32_t flags)
{
    // All three pins get the same direction, datatype and flags; only the pin id differs (-1 from
    // arguments, 3 from records), and the flag test does not read it.
    std::vector<std::unique_ptr<InterfaceObject>> pins;
    pins.push_back(std::make_unique<InterfaceObject>(nullptr, u"Signal", direction, datatype, u"0", u"",
                                                     flags, u"help", nullptr));
    DescriptionPinRecord record;
    record.direction = direction;
    record.name = u"Signal";
    record.datatype = datatype;
    record.flags = flags;
    pins.push_back(std::make_unique<InterfaceObject>(3, record));
    const StaticPinRecord row{
        u"Signal", static_cast<uint8_t>(direction), static_cast<uint8_t>(datatype), u"0", u"", flags,
        nullptr};
    pins.push_back(std::make_unique<InterfaceObject>(3, row));
    return pins;
}

TEST(InterfaceObjectFlags, OnlyNonLinearAudioInputsGainFlag1)
{
    struct Case
    {
        int8_t direction;
        int8_t datatype;
        int32_t flags;
        int32_t expectedFlags;
    };
    // Rows: a plain audio input gains the bit, other flags survive beside it, an existing bit is
    // not doubled, PF_LINEAR_INPUT suppresses it, and outputs or non-audio datatypes never get it.
    const Case cases[] = {
        {DIR_IN, DT_VOLTS, 0, PF_NONLINEAR_AUDIO_INPUT},
        {DIR_IN, DT_VOLTS, PF_PRIVATE, PF_PRIVATE | PF_NONLINEAR_AUDIO_INPUT},
        {DIR_IN, DT_VOLTS, PF_NONLINEAR_AUDIO_INPUT, PF_NONLINEAR_AUDIO_INPUT},
        {DIR_IN, DT_VOLTS, PF_LINEAR_INPUT, PF_LINEAR_INPUT},
        {DIR_OUT, DT_VOLTS, 0, 0},
        {DIR_IN, DT_FLOAT, 0, 0},
        {DIR_IN, DT_MIDI, 0, 0},
    };
    for (const auto& c : cases)
        for (const auto& pin : madeAllWays(c.direction, c.datatype, c.flags))
        {
            EXPECT_EQ(pin->Flags(), c.expectedFlags) << "direction " << int(c.direction) << " datatype "
                                                     << int(c.datatype) << " flags " << c.flags;
            // IsNonLinear reads only PF_LINEAR_INPUT, so it is true for outputs and non-audio pins
            // too, which never gain PF_NONLINEAR_AUDIO_INPUT.
            EXPECT_EQ(pin->IsNonLinear(), (c.flags & PF_LINEAR_INPUT) == 0);
        }
}

TEST(InterfaceObjectFromArguments, ParameterFlagsGiveParameterIdZero)
{
    // PF_PRIVATE alone shows that only the two parameter bits set the id to 0; the field stays
    // FT_VALUE and the pin id -1 in every case.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, -1}, {PF_PARAMETER, 0}, {PF_PATCH_PARAMETER, 0}, {PF_PRIVATE, -1}};
    for (const auto& [flags, parameterId] : cases)
    {
        const InterfaceObject pin(nullptr, u"Gain", DIR_IN, DT_FLOAT, u"", u"", flags, u"", nullptr);
        EXPECT_EQ(pin.ParameterId(), parameterId) << flags;
        EXPECT_EQ(pin.ParameterField(), FT_VALUE);
        EXPECT_EQ(pin.PinId(), -1);
    }
}

TEST(InterfaceObjectFromArguments, HostConnectFlagLooksUpHostControlFromName)
{
    const InterfaceObject polyphony(nullptr, u"Polyphony", DIR_IN, DT_INT, u"", u"", PF_HOST_CONNECT, u"",
                                    nullptr);
    // 21 is the id the lookup returns for the name Polyphony; the same name without the flag, or a
    // name the lookup does not know, gives -1.
    EXPECT_EQ(polyphony.HostControlId(), 21);
    EXPECT_TRUE(polyphony.IsHostConnect());

    const InterfaceObject unflagged(nullptr, u"Polyphony", DIR_IN, DT_INT, u"", u"", 0, u"", nullptr);
    EXPECT_EQ(unflagged.HostControlId(), -1);

    const InterfaceObject unknown(nullptr, u"Voices", DIR_IN, DT_INT, u"", u"", PF_HOST_CONNECT, u"",
                                  nullptr);
    EXPECT_EQ(unknown.HostControlId(), -1);
}

TEST(InterfaceObjectFromArguments, KeepsPointersAndTexts)
{
    float value = 0.0f;
    int slot = 0;
    void* member = &slot;
    // The help text passed here is not kept, so only the pointers, texts, direction and datatype
    // are checked.
    const InterfaceObject pin(&value, u"Level", DIR_OUT, DT_FLOAT, u"5", u"0,10", PF_AUTO_RENAME, u"help",
                              member);
    EXPECT_EQ(pin.ValuePointer(), &value);
    EXPECT_EQ(pin.MemberPointer(), member);
    EXPECT_EQ(pin.Name(), u"Level");
    EXPECT_EQ(pin.DefaultText(), u"5");
    EXPECT_EQ(pin.MetadataText(), u"0,10");
    EXPECT_EQ(pin.Direction(), DIR_OUT);
    EXPECT_EQ(pin.Datatype(), DT_FLOAT);
}

TEST(InterfaceObjectFromDescription, HostControlComesFromTheHostConnectText)
{
    DescriptionPinRecord record;
    record.name = u"Pitch in";
    record.datatype = DT_FLOAT;
    record.flags = PF_HOST_CONNECT | PF_PRIVATE;
    record.hostConnect = u"Voice/Pitch";
    record.defaultText = u"5";
    record.metadata = u"A,B";
    const InterfaceObject pin(4, record);
    // The id comes from the hostConnect text, not from the pin's name; an empty hostConnect gives
    // -1.
    EXPECT_EQ(pin.HostControlId(), 7);
    EXPECT_EQ(pin.PinId(), 4);
    EXPECT_EQ(pin.ParameterId(), -1);
    EXPECT_EQ(pin.ParameterField(), FT_VALUE);
    EXPECT_EQ(pin.ValuePointer(), nullptr);
    EXPECT_EQ(pin.DefaultText(), u"5");
    EXPECT_EQ(pin.MetadataText(), u"A,B");

    record.hostConnect = u"";
    EXPECT_EQ(InterfaceObject(4, record).HostControlId(), -1);
}

TEST(InterfaceObjectFromStaticRecord, OptionalTextSelectsParameterField)
{
    const std::pair<const char16_t*, int32_t> cases[] = {{nullptr, FT_VALUE},
                                                         {u"{FT_SHORT_NAME}", FT_SHORT_NAME},
                                                         {u"{FT_ENUM_LIST}", FT_ENUM_LIST},
                                                         {u"other", FT_VALUE}};
    for (const auto& [text, field] : cases)
    {
        // PF_HOST_CONNECT is set, yet the static constructor does no lookup, and null default and
        // metadata texts read back as empty.
        const StaticPinRecord row{u"Name", DIR_IN, DT_TEXT, nullptr, nullptr, PF_HOST_CONNECT, text};
        const InterfaceObject pin(2, row);
        EXPECT_EQ(pin.ParameterField(), field);
        EXPECT_EQ(pin.ParameterId(), -1);
        EXPECT_EQ(pin.HostControlId(), -1); // static records never look up a host control
        EXPECT_EQ(pin.DefaultText(), u"");
        EXPECT_EQ(pin.MetadataText(), u"");
    }
}

TEST(InterfaceObjectPredicates, ReadTheirFlagBits)
{
    const auto pinWith = [](int32_t flags)
    { return InterfaceObject(nullptr, u"p", DIR_IN, DT_FLOAT, u"", u"", flags, u"", nullptr); };

    EXPECT_TRUE(pinWith(PF_GUI).IsGuiPin());
    // IsGuiParameterPin needs both PF_GUI and PF_PARAMETER; either alone gives false.
    EXPECT_FALSE(pinWith(PF_GUI).IsGuiParameterPin());
    EXPECT_FALSE(pinWith(PF_PARAMETER).IsGuiParameterPin());
    EXPECT_TRUE(pinWith(PF_GUI | PF_PARAMETER).IsGuiParameterPin());
    EXPECT_TRUE(pinWith(PF_PARAMETER).IsParameterPin());
    EXPECT_TRUE(pinWith(PF_PATCH_PARAMETER).IsParameterPin());
    EXPECT_FALSE(pinWith(PF_GUI).IsParameterPin());
    EXPECT_TRUE(pinWith(PF_PRIVATE).IsPrivate());
    EXPECT_TRUE(pinWith(PF_AUTO_DUPLICATE).IsAutoDuplicate());
    EXPECT_TRUE(pinWith(PF_NO_PLUG).NoAutomaticPlug());
    EXPECT_TRUE(pinWith(PF_POLYPHONIC).IsPolyphonic());
    EXPECT_TRUE(pinWith(PF_FLAG_800000).HasFlag800000());
    EXPECT_FALSE(pinWith(PF_LINEAR_INPUT).IsNonLinear());

    // With no flags every predicate listed is false; IsNonLinear is left out because it is true
    // whenever PF_LINEAR_INPUT is clear.
    const InterfaceObject none = pinWith(0);
    EXPECT_FALSE(none.IsGuiPin() || none.IsParameterPin() || none.IsPrivate() || none.IsAutoDuplicate() ||
                 none.IsHostConnect() || none.NoAutomaticPlug() || none.IsPolyphonic() ||
                 none.HasFlag800000());
}
} // namespace
