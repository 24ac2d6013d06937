/*
 * Pins the host-control table and its lookups. Each row's id equals its index and names are
 * unique, and the three lookup functions agree with the table. Chosen rows carry fixed names,
 * datatype codes and controller ids. Names match only exactly, ids outside the table give empty
 * results, and the three membership sets equal explicit id lists.
 */
#include "engine/util/host_controls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
TEST(HostControlTable, RowsAreNumberedByIndexAndNamesAreUnique)
{
    const auto table = hostControlTable();
    ASSERT_EQ(table.size(), 53u);
    std::set<std::u16string> names;
    for (int32_t i = 0; i < kHostControlCount; ++i)
    {
        EXPECT_EQ(table[i].id, i);
        EXPECT_TRUE(names.insert(table[i].name).second) << "duplicate name at " << i;
        // The name-to-id round trip needs unique names, since the scan returns the first matching
        // row's id.
        EXPECT_EQ(hostControlIdFromName(table[i].name), i);
        EXPECT_EQ(hostControlName(i), std::u16string_view(table[i].name));
        EXPECT_EQ(hostControlDatatype(i), table[i].datatype);
    }
}

TEST(HostControlTable, SpotRowsCarryTheirNameDatatypeAndControllerId)
{
    struct Row
    {
        int32_t id;
        std::u16string name;
        int32_t datatype;
        int32_t controllerId;
    };
    // The datatype codes are written as plain numbers, so these rows also fix the values of the
    // DT_ constants that the table uses.
    const Row rows[] = {
        {0, u"PatchCommands", 8, -1},
        {2, u"ProgramNamesList", 1, -1},
        {7, u"Voice/Pitch", 6, 0x13000000},
        {11, u"Voice/VirtualVoiceId", 8, 0x1B000000},
        {13, u"XXXXXXXXXX", 6, -1},
        {16, u"HoldPedal", 6, 0x02000040},
        {17, u"Channel Pressure", 6, 0x07000000},
        {20, u"Time/TransportPlaying", 4, 0x09000000},
        {23, u"Oversampling/Rate", 0, -1},
        {28, u"Time/Timesignature/Denominator", 8, 0x1E000000},
        {37, u"Voice/UserControl2", 6, 0x1FCA0000},
        {38, u"Voice/PortamentoEnable", 6, 0x1A140000},
        {40, u"Portamento", 6, 0x02000005},
        {44, u"Processor/OfflineRenderMode", 0, -1},
        {49, u"PatchCables", 10, -1},
        {50, u"Processor/SilenceOptimisation", 4, -1},
        {52, u"ProgramCategoriesList", 1, -1},
    };
    for (const auto& r : rows)
    {
        const auto& row = hostControlTable()[r.id];
        EXPECT_EQ(std::u16string(row.name), r.name) << r.id;
        EXPECT_EQ(row.datatype, r.datatype) << r.id;
        EXPECT_EQ(row.controllerId, r.controllerId) << r.id;
    }
}

TEST(HostControlLookup, NameMustMatchExactly)
{
    EXPECT_EQ(hostControlIdFromName(u"Voice/Pitch"), 7);
    EXPECT_EQ(hostControlIdFromName(u"Polyphony"), 21);
    EXPECT_EQ(hostControlIdFromName(u"voice/pitch"), -1);
    EXPECT_EQ(hostControlIdFromName(u"Voice/Pitch "), -1);
    EXPECT_EQ(hostControlIdFromName(u"Voice/Pitc"), -1);
    // The table spells this control "Channel Pressure" with a space, so the joined form does not
    // match.
    EXPECT_EQ(hostControlIdFromName(u"ChannelPressure"), -1);
    EXPECT_EQ(hostControlIdFromName(u""), -1);
}

TEST(HostControlLookup, IdsOutsideTheTableGiveEmptyNameAndNoDatatype)
{
    EXPECT_EQ(hostControlName(53), u"");
    EXPECT_EQ(hostControlDatatype(53), -1);
    EXPECT_EQ(hostControlName(1000), u"");
    EXPECT_EQ(hostControlDatatype(1000), -1);
    EXPECT_EQ(hostControlName(-1), u"");
    EXPECT_EQ(hostControlDatatype(-1), -1);
}

TEST(HostControlRanges, VoicePerVoiceAndVoiceListSetsAreExact)
{
    const std::set<int> voice = {5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 21, 22, 23,
                                 24, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
    const std::set<int> perVoice = {5, 6, 7, 8, 9, 10, 11, 12, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 41};
    const std::set<int> voiceList = {14, 40};
    // Runs from -1 to 54, one past each end of the table, so ids outside 0-52 must be false in
    // every set.
    for (int id = -1; id <= 54; ++id)
    {
        EXPECT_EQ(isVoiceHostControl(id), voice.count(id) == 1) << id;
        EXPECT_EQ(isPerVoiceHostControl(id), perVoice.count(id) == 1) << id;
        EXPECT_EQ(isVoiceListHostControl(id), voiceList.count(id) == 1) << id;
    }
}
} // namespace
