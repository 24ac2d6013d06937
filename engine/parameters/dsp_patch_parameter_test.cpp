// The typed parameters on their own: normalised forms, texts, metadata and the type registry.

#include "dsp_patch_parameter.h"
#include "parameter_registry.h"

#include "testing/byte_streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Builds a parameter of a registered type id, sizes it to patches by voices and sets every slot
// from empty text, so each test starts from the type's default value.
std::unique_ptr<dsp_patch_parameter_base> make(int32_t typeId, int32_t patches = 4, int32_t voices = 1)
{
    std::unique_ptr<dsp_patch_parameter_base> parameter(createParameterOfType(typeId));
    parameter->ResizeStorage(patches, voices);
    parameter->SetAllFromWideText(u"");
    return parameter;
}

// The range is set after the defaults; a minimum above the maximum makes a reversed range, which
// several cases below use.
std::unique_ptr<dsp_patch_parameter_base> makeRanged(int32_t typeId, double minimum, double maximum)
{
    auto parameter = make(typeId);
    parameter->SetRangeMinimum(minimum);
    parameter->SetRangeMaximum(maximum);
    return parameter;
}

// One normalised value stored, then the stored text and the normalised form read back.
struct NormalizeCase
{
    std::string name;
    std::function<std::unique_ptr<dsp_patch_parameter_base>()> make;
    float normalized;
    // Passed as SetNormalizedAt's last argument; the reversed float cases read back the same with
    // it true or false.
    bool notify;
    // Text of patch 0, voice 0 after the store.
    std::string storedText;
    // GetNormalized(0) after the store, compared as floats.
    float readBack;
};

// Lets gtest name a failing case by its name rather than by its bytes.
void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Normalization : public ::testing::TestWithParam<NormalizeCase>
{
};

// Each case writes patch 0, voice 0 of a freshly built parameter.
TEST_P(Normalization, StoresAndReadsBack)
{
    const NormalizeCase& c = GetParam();
    auto parameter = c.make();
    parameter->SetNormalizedAt(0, 0, c.normalized, c.notify);
    EXPECT_EQ(parameter->GetValueText(0, 0), c.storedText);
    EXPECT_FLOAT_EQ(parameter->GetNormalized(0), c.readBack);
}

// These helpers return factories rather than parameters, so every table row and every loop builds
// its own fresh object.
auto floatRange(double minimum, double maximum)
{
    return [=] { return makeRanged(parameter_type::kFloat, minimum, maximum); };
}
auto intRange(double minimum, double maximum)
{
    return [=] { return makeRanged(parameter_type::kInt, minimum, maximum); };
}
auto enumList(std::u16string list)
{
    return [=]
    {
        auto parameter = make(parameter_type::kEnum);
        parameter->SetMetadataText(list);
        return parameter;
    };
}
auto plain(int32_t typeId)
{
    return [=] { return make(typeId); };
}

INSTANTIATE_TEST_SUITE_P(
    Table, Normalization,
    ::testing::Values(
        NormalizeCase{"FloatQuarter", floatRange(0, 10), 0.25f, true, "2.5", 0.25f},
        NormalizeCase{"FloatDefaultRangeIsZeroToTen", plain(parameter_type::kFloat), 0.5f, true, "5", 0.5f},
        NormalizeCase{"FloatReversedFromHostIsInverted", floatRange(10, 0), 0.25f, false, "2.5", 0.75f},
        NormalizeCase{"FloatReversedFromMidiIsInvertedToo", floatRange(10, 0), 0.25f, true, "2.5", 0.75f},
        NormalizeCase{"FloatEmptyRangeHasNoPosition", floatRange(3, 3), 0.25f, false, "3", 0.0f},
        NormalizeCase{"FloatNegativeRange", floatRange(-1, 1), 0.75f, true, "0.5", 0.75f},
        NormalizeCase{"IntTruncates", intRange(0, 10), 0.99f, true, "9", 0.9f},
        NormalizeCase{"IntReversedFromHostIsInverted", intRange(10, 0), 0.25f, false, "2", 0.8f},
        NormalizeCase{"IntEmptyRangeHasNoPosition", intRange(5, 5), 1.0f, true, "5", 0.0f},
        NormalizeCase{"IntFullRangeStaysInInt32", intRange(-2147483648.0, 2147483647.0), 1.0f, true,
                      "2147483647", 1.0f},
        NormalizeCase{"BoolHalfIsOn", plain(parameter_type::kBool), 0.5f, true, "1", 1.0f},
        NormalizeCase{"BoolJustBelowHalfIsOff", plain(parameter_type::kBool), 0.4999f, true, "0", 0.0f},
        NormalizeCase{"EnumRoundsToNearestItem", enumList(u"A=5,B=7,C=9"), 0.75f, true, "9", 1.0f},
        NormalizeCase{"EnumBelowTheMiddleOfTwoItems", enumList(u"A=5,B=7,C=9"), 0.74f, true, "7", 0.5f},
        NormalizeCase{"EnumHalf", enumList(u"A=5,B=7,C=9"), 0.5f, true, "7", 0.5f},
        NormalizeCase{"EnumEmptyListGivesZero", enumList(u""), 0.7f, true, "0", 0.0f},
        NormalizeCase{"TextIgnoresNormalizedValues", plain(parameter_type::kText), 0.7f, true, "", 0.0f},
        NormalizeCase{"BlobIgnoresNormalizedValues", plain(parameter_type::kBlob), 0.7f, true, "", 0.0f}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) { return info.param.name; });

// A host's point on a parameter with steps is passed over when HostStep names the step held: that
// must be the very step SetNormalizedAt would store, on every type, range and list, or a change of
// step would be lost.
TEST(SteppedParameter, TheHostStepOfAPositionIsTheStepItStores)
{
    // Only these types have steps; HostStep and HeldHostStep must both succeed on each of them.
    const std::vector<std::pair<std::string, std::function<std::unique_ptr<dsp_patch_parameter_base>()>>>
        types = {{"int", intRange(0, 10)},
                 {"int reversed", intRange(10, 0)},
                 {"int empty", intRange(5, 5)},
                 {"int negative", intRange(-7, 3)},
                 {"int full range", intRange(-2147483648.0, 2147483647.0)},
                 {"bool", plain(parameter_type::kBool)},
                 {"enum", enumList(u"A=5,B=7,C=9")},
                 {"enum plain", enumList(u"A,B,C,D,E,F,G")},
                 {"enum empty", enumList(u"")}};
    // Edge positions around the enum and bool thresholds, plus 201 evenly spaced points from 0 to
    // 1.
    std::vector<float> positions = {0.4999f, 0.5f, 0.74f, 0.75f, 0.99f, 0.999999f, 1.0f};
    for (int32_t i = 0; i <= 200; ++i)
        positions.push_back(static_cast<float>(i) / 200.0f);
    for (const auto& [name, makeType] : types)
    {
        auto parameter = makeType();
        for (const float x : positions)
        {
            // Distinct sentinels make the comparison fail if either call reported success without
            // writing its step.
            int32_t step = -12345;
            ASSERT_TRUE(parameter->HostStep(x, step)) << name;
            parameter->SetNormalizedAt(0, 0, x, false);
            int32_t held = -54321;
            ASSERT_TRUE(parameter->HeldHostStep(held)) << name;
            EXPECT_EQ(step, held) << name << " at " << x;
        }
    }
    // A float, text or blob parameter has no steps, so both calls return false.
    for (const int32_t typeId : {parameter_type::kFloat, parameter_type::kText, parameter_type::kBlob})
    {
        auto parameter = make(typeId);
        int32_t step = 0;
        EXPECT_FALSE(parameter->HostStep(0.5f, step)) << typeId;
        EXPECT_FALSE(parameter->HeldHostStep(step)) << typeId;
    }
}

// The normalised reading clamps 12 to 1 and -3 to 0, while the stored 12 itself stays as written,
// as the end of the next test shows.
TEST(FloatParameter, ValueAboveTheRangeReadsAsOne)
{
    auto parameter = makeRanged(parameter_type::kFloat, 0, 10);
    parameter->SetValueFromText("12", 0, 0);
    EXPECT_FLOAT_EQ(parameter->GetNormalized(0), 1.0f);
    parameter->SetValueFromText("-3", 0, 0);
    EXPECT_FLOAT_EQ(parameter->GetNormalized(0), 0.0f);
}

// A preset's number is held within a range the patch gave, and a parameter whose patch gave none
// keeps any finite number; a list's number is held to its items; a number that is not finite, or a
// text that is no number, is none, for every kind. The patch document's own values are taken as they
// are.
TEST(RangedParameter, PresetNumbersAreHeldOnlyByARangeThePatchGave)
{
    // Worked rows: the eight-item list holds indices 0 to 7, so 8 and 2147483648 become 7 and -1
    // becomes 0; with a given range 1e6 is held to 10 and -50 to 0; without one 1234567 is kept;
    // 1e39 is beyond a float and refused like nan and inf; a bool takes any nonzero number as 1.
    const struct
    {
        // When set, the parameter is built with the reversed range 10..0 instead of the type's
        // default range.
        int32_t typeId;
        bool given;
        const char* text;
        const char* held; // nullptr: refused
    } cases[] = {
        {parameter_type::kEnum, false, "8", "7"},
        {parameter_type::kEnum, false, "100", "7"},
        {parameter_type::kEnum, false, "2147483648", "7"},
        {parameter_type::kEnum, false, "-1", "0"},
        {parameter_type::kEnum, false, "-2147483648", "0"},
        {parameter_type::kEnum, false, "3", "3"},
        {parameter_type::kEnum, false, "", nullptr},
        {parameter_type::kEnum, false, "abc", nullptr},
        {parameter_type::kEnum, false, "1x", nullptr},
        {parameter_type::kInt, true, "", nullptr},
        {parameter_type::kInt, false, "abc", nullptr},
        {parameter_type::kFloat, true, "", nullptr},
        {parameter_type::kFloat, false, "0.5x", nullptr},
        {parameter_type::kBool, false, "", nullptr},
        {parameter_type::kBool, false, "on", nullptr},
        {parameter_type::kBool, false, "1", "1"},
        {parameter_type::kBool, false, "-2", "1"},
        {parameter_type::kFloat, true, "1e6", "10"},
        {parameter_type::kFloat, true, "-50", "0"},
        {parameter_type::kFloat, true, "nan", nullptr},
        {parameter_type::kFloat, true, "-inf", nullptr},
        {parameter_type::kFloat, true, "1e39", nullptr},
        {parameter_type::kFloat, false, "1234567", "1.23457e+06"},
        {parameter_type::kFloat, false, "-42", "-42"},
        {parameter_type::kFloat, false, "inf", nullptr},
        {parameter_type::kInt, true, "12", "10"},
        {parameter_type::kInt, false, "-42", "-42"},
    };
    for (const auto& c : cases)
    {
        auto parameter = c.given ? makeRanged(c.typeId, 10, 0) : make(c.typeId); // a reversed range
        if (c.typeId == parameter_type::kEnum)
            parameter->SetMetadataText(u"Linear,Soft,Deep,Gate,Steep,Bounce,Pulse,Custom");
        // Bytes that a refused text must leave exactly as they are.
        std::vector<uint8_t> bytes{1, 2, 3};
        // Returns whether the text was taken; only then are the bytes replaced.
        const bool taken = parameter->BytesFromText(c.text, bytes);
        EXPECT_EQ(taken, c.held != nullptr) << c.text;
        if (c.held)
            EXPECT_EQ(parameter->TextOfValue({bytes.data(), static_cast<int32_t>(bytes.size())}), c.held)
                << c.text;
        else
            EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << c.text;
    }
    // SetValueFromText, the path the patch document's values take, does not clamp: 12 is kept in
    // 0..10.
    auto parameter = makeRanged(parameter_type::kFloat, 0, 10);
    parameter->SetValueFromText("12", 0, 0);
    EXPECT_EQ(parameter->GetValueText(0, 0), "12");
}

// Text in, stored value, text out.
struct TextCase
{
    std::string name;
    int32_t typeId;
    std::string text;
    std::string stored;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueText : public ::testing::TestWithParam<TextCase>
{
};

// SetValueFromText takes voice then patch while GetValueText takes patch then voice; both calls
// here address patch 2, voice 0.
TEST_P(ValueText, RoundTrips)
{
    const TextCase& c = GetParam();
    auto parameter = make(c.typeId);
    parameter->SetValueFromText(c.text, 0, 2);
    EXPECT_EQ(parameter->GetValueText(2, 0), c.stored);
    EXPECT_EQ(parameter->GetValueText(0, 0), make(c.typeId)->GetValueText(0, 0)); // other patches untouched
}

// Floats print with six significant digits, an int stops at trailing text, a bool stores any
// nonzero number as 1, and text, file names and blob text come back byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueText,
    ::testing::Values(TextCase{"Int", parameter_type::kInt, "-42", "-42"},
                      TextCase{"IntTrailingText", parameter_type::kInt, "12abc", "12"},
                      TextCase{"Enum", parameter_type::kEnum, "3", "3"},
                      TextCase{"FloatSixDigits", parameter_type::kFloat, "0.333333333", "0.333333"},
                      TextCase{"FloatLarge", parameter_type::kFloat, "1234567", "1.23457e+06"},
                      TextCase{"BoolNonZero", parameter_type::kBool, "5", "1"},
                      TextCase{"BoolZero", parameter_type::kBool, "0", "0"},
                      TextCase{"Text", parameter_type::kText, "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
                      TextCase{"FileName", parameter_type::kFilename, "a b.wav", "a b.wav"},
                      TextCase{"Blob", parameter_type::kBlob, "AQID", "AQID"},
                      TextCase{"BlobPadded", parameter_type::kBlob, "AQ==", "AQ=="}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Returns true only when the stored value changes; make gives 4 patches and 1 voice, so patch 9
// and voice 3 are out of range and report false.
TEST(ParameterTypes, SetValueFromTextReportsChanges)
{
    auto parameter = make(parameter_type::kText);
    EXPECT_TRUE(parameter->SetValueFromText("x", 0, 0));
    EXPECT_FALSE(parameter->SetValueFromText("x", 0, 0));
    EXPECT_FALSE(parameter->SetValueFromText("x", 0, 9)); // outside the patches
    EXPECT_FALSE(parameter->SetValueFromText("x", 3, 0)); // outside the voices
}

// Each row gives a type id, whether its values vary in size, the fixed size in bytes (0 for
// variable-size types) and the expected TypeCode.
TEST(ParameterTypes, SizesAndTypeCodes)
{
    struct Expect
    {
        int32_t id;
        bool variable;
        int32_t size;
        int32_t code;
    };
    for (const Expect& e :
         {Expect{20, true, 0, 1}, Expect{21, false, 4, 9}, Expect{22, false, 4, 6}, Expect{23, false, 1, -1},
          Expect{24, false, 4, 9}, Expect{28, true, 0, 10}, Expect{30, true, 0, 1}})
    {
        SCOPED_TRACE(e.id);
        auto parameter = make(e.id);
        EXPECT_EQ(parameter->IsVariableSize(), e.variable);
        EXPECT_EQ(parameter->ValueSize(), e.size);
        EXPECT_EQ(parameter->TypeCode(), e.code);
    }
}

// Three patches by two voices: all six slots must read 17.
TEST(ParameterTypes, WideTextSetsEveryPatchOfEveryVoice)
{
    auto parameter = make(parameter_type::kInt, 3, 2);
    parameter->SetAllFromWideText(u"17");
    for (int32_t voice = 0; voice < 2; ++voice)
        for (int32_t patch = 0; patch < 3; ++patch)
            EXPECT_EQ(parameter->GetValueText(patch, voice), "17");
}

// A blob stays empty whatever default text it is given.
TEST(ParameterTypes, BlobIgnoresItsDefaultText)
{
    auto parameter = make(parameter_type::kBlob);
    parameter->SetAllFromWideText(u"AQID");
    EXPECT_EQ(parameter->GetValueText(0, 0), "");
}

// Metadata text becomes an enum's list and a file name parameter's GetText.
TEST(ParameterTypes, MetadataTextGoesToEnumListAndFileName)
{
    auto enumParameter = make(parameter_type::kEnum);
    enumParameter->SetMetadataText(u"Off,On");
    EXPECT_EQ(static_cast<dsp_parameter_enum&>(*enumParameter).GetEnumList(), u"Off,On");

    auto fileParameter = make(parameter_type::kFilename);
    fileParameter->SetMetadataText(u"wav");
    EXPECT_EQ(static_cast<dsp_parameter_filename&>(*fileParameter).GetText(), u"wav");
}

// A list parameter moved to a position takes the item of the list it has now: the same position
// after the list changed picks the new list's item, also where the item's index is the same.
TEST(ParameterTypes, AListPositionTakesTheItemOfTheCurrentList)
{
    auto parameter = make(parameter_type::kEnum);
    const struct
    {
        const char16_t* list;
        float position;
        const char* value;
    } steps[] = {{u"A=5,B=7,C=9", 0.5f, "7"},
                 {u"A=5,B=7,C=9", 0.6f, "7"},
                 {u"A=15,B=17,C=19", 0.5f, "17"},
                 {u"A=15,B=17,C=19,D=21", 0.5f, "19"},
                 {u"", 0.5f, "0"}};
    // Worked steps: three items at 0.5 and at 0.6 both take index 1 (7, since 1.2 rounds down);
    // the new list's index 1 gives 17; four items at 0.5 give 1.5, rounding to index 2 (19); an
    // empty list gives 0.
    for (const auto& step : steps)
    {
        parameter->SetMetadataText(step.list);
        parameter->SetNormalizedAt(0, 0, step.position, true);
        EXPECT_EQ(parameter->GetValueText(0, 0), step.value);
    }
}

TEST(ParameterTypes, MetadataMessagesAreReadWithinTheirPayload)
{
    auto enumParameter = make(parameter_type::kEnum);
    PayloadStream list = PayloadBuilder().Text(u"A,B").Stream();
    enumParameter->ReadMetadata(list);
    EXPECT_EQ(static_cast<dsp_parameter_enum&>(*enumParameter).GetEnumList(), u"A,B");

    // A length of 50 with only 2 bytes after it: the message is ignored and the list stays A,B.
    PayloadStream tooLong = PayloadBuilder().Int32(50).Raw(u"C", 2).Stream();
    enumParameter->ReadMetadata(tooLong);
    EXPECT_EQ(static_cast<dsp_parameter_enum&>(*enumParameter).GetEnumList(), u"A,B");

    auto floatParameter = make(parameter_type::kFloat);
    // The range -2..2 read from the payload maps 0.75 to -2 + 0.75 * 4 = 1.
    PayloadStream range = PayloadBuilder().Float(-2.0f).Float(2.0f).Stream();
    floatParameter->ReadMetadata(range);
    floatParameter->SetNormalizedAt(0, 0, 0.75f, true);
    EXPECT_EQ(floatParameter->GetValueText(0, 0), "1");

    auto intParameter = make(parameter_type::kInt);
    // Only one number follows, so the default range 0..10 is kept and 1.0 gives 10.
    PayloadStream halfRange = PayloadBuilder().Int32(-5).Stream();
    intParameter->ReadMetadata(halfRange);
    intParameter->SetNormalizedAt(0, 0, 1.0f, true);
    EXPECT_EQ(intParameter->GetValueText(0, 0), "10"); // range unchanged
}

TEST(ParameterTypes, QueryTypeOfEachMetadata)
{
    // Sentinel, so each check sees what QueryType wrote; MetaData_none returns -1 yet still sets
    // type to 0.
    int32_t type = -5;
    EXPECT_EQ(MetaData_enum().QueryType(7, type), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(MetaData_enum().QueryType(3, type), -1);
    EXPECT_EQ(MetaData_filename().QueryType(0, type), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(MetaData_ranged<float>().QueryType(0, type), 0);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(MetaData_ranged<int32_t>().QueryType(0, type), 0);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(MetaData_none().QueryType(0, type), -1);
    EXPECT_EQ(type, 0);
}

TEST(PersistanceRegistry, KnowsTheSevenTypes)
{
    // Each of the seven registered ids creates a parameter; 25 and -1 create none.
    for (int32_t id : {20, 21, 22, 23, 24, 28, 30})
    {
        std::unique_ptr<dsp_patch_parameter_base> parameter(createParameterOfType(id));
        EXPECT_NE(parameter, nullptr) << id;
    }
    EXPECT_EQ(createParameterOfType(25), nullptr);
    EXPECT_EQ(createParameterOfType(-1), nullptr);
}

TEST(PersistanceRegistry, SecondRegistrationKeepsTheFirst)
{
    // A second registration for id 22 returns false and leaves the first entry in place, so
    // parameters made from it keep type code 6.
    PersistanceRegister_base* first = persistanceRegistry().at(22);
    EXPECT_FALSE(registerPersistance(22, new PersistanceRegister<dsp_parameter_int>()));
    EXPECT_EQ(persistanceRegistry().at(22), first);
    std::unique_ptr<dsp_patch_parameter_base> parameter(createParameterOfType(22));
    EXPECT_EQ(parameter->TypeCode(), 6);
}
} // namespace
