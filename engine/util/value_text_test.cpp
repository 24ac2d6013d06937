// A value text from outside, for every kind of parameter: the whole text one finite number or no
// value at all, held to what the parameter can take.

#include "engine/util/enum_list.h"
#include "engine/util/value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace
{
// These eight items have no "=" values. The list rows below expect them to hold 0 through 7, so
// any integer outside that becomes 0 or 7.
constexpr std::u16string_view kShapes = u"Linear,Soft,Deep,Gate,Steep,Bounce,Pulse,Custom";

// One table drives all five parsers. Rows with no value are texts refused whatever the kind.
// "1e39" is refused as a float even with a range, because it reads as infinite before any
// clamping, while "1e-50" reads as 0. Integer rows show rounding halves upward ("2.5" gives 3) and
// clamping to 32 bits.
TEST(OutsideValueText, EveryKindTakesOnlyAWholeFiniteNumberAndHoldsItToWhatTheParameterCanTake)
{
    const ValueRange zeroToTen{0.0, 10.0};
    // The range is given backward. The parser orders the ends itself, so -50 is held to 0 and 12
    // to 10.
    const ValueRange tenToZero{10.0, 0.0};
    const ValueRange zeroToSeven{0.0, 7.0};
    enum class Kind
    {
        Float,
        Double,
        Integer,
        List,
        Switch
    };
    const struct
    {
        Kind kind;
        const char* text;
        const ValueRange* range;
        // Every kind's result is widened to double so one column can check them all. Integers,
        // list values and switches convert exactly.
        std::optional<double> value; // nothing: no value, the parameter keeps its own
    } cases[] = {
        // Text that is no number, for every kind.
        {Kind::Float, "", nullptr, std::nullopt},
        {Kind::Float, "abc", &zeroToTen, std::nullopt},
        {Kind::Float, "1x", &zeroToTen, std::nullopt},
        {Kind::Float, "0x10", nullptr, std::nullopt},
        {Kind::Float, "nan", &zeroToTen, std::nullopt},
        {Kind::Float, "-inf", &zeroToTen, std::nullopt},
        {Kind::Float, "1e400", &zeroToTen, std::nullopt},
        {Kind::Float, "1e39", nullptr, std::nullopt}, // past a float: infinite
        {Kind::Float, " ", nullptr, std::nullopt},
        {Kind::Float, "+", nullptr, std::nullopt},
        {Kind::Float, "+-1", nullptr, std::nullopt},
        {Kind::Double, "1 2", nullptr, std::nullopt},
        {Kind::Integer, "", &zeroToSeven, std::nullopt},
        {Kind::Integer, "7 apples", nullptr, std::nullopt},
        {Kind::List, "", nullptr, std::nullopt},
        {Kind::List, "abc", nullptr, std::nullopt},
        {Kind::List, "1x", nullptr, std::nullopt},
        {Kind::Switch, "", nullptr, std::nullopt},
        {Kind::Switch, "yes", nullptr, std::nullopt},
        // Numbers, held.
        {Kind::Float, " 2.5 ", &zeroToTen, 2.5},
        {Kind::Float, "+2.5", nullptr, 2.5},
        {Kind::Float, "1e6", &zeroToTen, 10.0},
        {Kind::Float, "1e39", &zeroToTen, std::nullopt},
        {Kind::Float, "-50", &tenToZero, 0.0},
        {Kind::Float, "-42.5", nullptr, -42.5},
        {Kind::Float, "1e-50", nullptr, 0.0},
        {Kind::Double, "1e300", nullptr, 1e300},
        {Kind::Double, "12", &tenToZero, 10.0},
        {Kind::Integer, "9", &zeroToSeven, 7.0},
        {Kind::Integer, "-42", nullptr, -42.0},
        {Kind::Integer, "2.5", nullptr, 3.0},
        {Kind::Integer, "1e3", nullptr, 1000.0},
        {Kind::Integer, "2147483648", nullptr, 2147483647.0},
        {Kind::Integer, "-99999999999999999999", nullptr, -2147483648.0},
        {Kind::List, "3", nullptr, 3.0},
        {Kind::List, "8", nullptr, 7.0},
        {Kind::List, "99", nullptr, 7.0},
        {Kind::List, "2147483648", nullptr, 7.0},
        {Kind::List, "-1", nullptr, 0.0},
        {Kind::List, "-2147483649", nullptr, 0.0},
        {Kind::Switch, "0", nullptr, 0.0},
        {Kind::Switch, "1", nullptr, 1.0},
        {Kind::Switch, "-3", nullptr, 1.0},
        {Kind::Switch, "0.25", nullptr, 0.0},
    };
    for (const auto& c : cases)
    {
        std::optional<double> value;
        switch (c.kind)
        {
        case Kind::Float:
            // The float is widened before the compare. The expected floats (2.5, -42.5, 10 and 0)
            // are exact in float, so the equality holds.
            if (const auto v = floatOfValueText(c.text, c.range))
                value = *v;
            break;
        case Kind::Double:
            value = doubleOfValueText(c.text, c.range);
            break;
        case Kind::Integer:
            if (const auto v = integerOfValueText(c.text, c.range))
                value = *v;
            break;
        case Kind::List:
            if (const auto v = listValueOfValueText(c.text, kShapes))
                value = *v;
            break;
        case Kind::Switch:
            if (const auto v = switchOfValueText(c.text))
                value = *v ? 1.0 : 0.0;
            break;
        }
        EXPECT_EQ(value, c.value) << '"' << c.text << "\" as kind " << static_cast<int>(c.kind);
    }
}

// A value that no item has becomes the nearest item's value, the lower one when two are equally
// near. In "a=0,b=5,c=10", 3 is 2 from 5 and 3 from 0, so it gives 5. In "a=0,b=10", 5 ties and
// gives 0. A "range" list clamps to its ends, and an empty list keeps any value.
TEST(OutsideValueText, AListValueNoItemHasBecomesTheNearestItems)
{
    const struct
    {
        std::u16string_view list;
        int32_t value;
        int32_t held;
    } cases[] = {
        {u"a=0,b=5,c=10", 5, 5},  {u"a=0,b=5,c=10", 3, 5}, {u"a=0,b=5,c=10", 2, 0},  {u"a=0,b=5,c=10", 8, 10},
        {u"a=0,b=10", 5, 0},      {u"a,----,b,c", 1, 0},   {u"range 10,20", 15, 15}, {u"range 10,20", -4, 10},
        {u"range 10,20", 99, 20}, {u"", 42, 42},
    };
    // The list is narrowed unit by unit into chars for the message, which reads correctly only for
    // ASCII lists.
    for (const auto& c : cases)
        EXPECT_EQ(enumValueHeldToItems(c.list, c.value), c.held)
            << std::string(c.list.begin(), c.list.end()) << " " << c.value;
}
} // namespace
