#include "packs/shapers/dsp/shape_morpher.h"
#include "packs/shapers/factory/testing/shaper_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr auto kText = vexa::MP_DT_TEXT;
constexpr auto kFloat = vexa::MP_DT_FLOAT;
constexpr auto kInt = vexa::MP_DT_INT;

// A transformer made through the pack's factory; pins are (id, datatype), the last one the output.
struct Transformer
{
    SdkTestHost host;
    int32_t out;

    Transformer(std::u16string_view id, const std::vector<std::pair<int32_t, int32_t>>& pins)
        : host(packFactoryUnknown(), id, describe(pins), 16), out(pins.back().first)
    {
        // The start event sends the output's first value, the empty text.
        host.runBlock();
        EXPECT_EQ(sentTexts(host, out), std::vector<std::u16string>{u""});
    }

    static std::vector<SdkTestHost::Pin> describe(const std::vector<std::pair<int32_t, int32_t>>& pins)
    {
        std::vector<SdkTestHost::Pin> described;
        for (size_t i = 0; i < pins.size(); ++i)
            described.push_back(
                {pins[i].first, i + 1 < pins.size() ? vexa::MP_IN : vexa::MP_OUT, pins[i].second});
        return described;
    }

    // Runs the block with the values sent since the last one; the texts the output sent in it.
    std::vector<std::u16string> run()
    {
        host.values.clear();
        host.runBlock();
        return sentTexts(host, out);
    }
};

using Texts = std::vector<std::u16string>;

Transformer shapeAmp()
{
    return Transformer(u"KV_ShapeAmp", {{0, kText}, {1, kFloat}, {2, kFloat}, {3, kText}});
}

// Whether a text is a shape the waveshapers accept, and its node count.
int32_t validNodes(const std::u16string& text)
{
    ShapeNodes nodes{};
    return parseShapeNodes(text, -5, 5, -5, 5, nodes);
}
} // namespace

TEST(ShapeAmp, ScalesAboutThePivotAndLimits)
{
    struct Case
    {
        float pivot;
        float gain;
        std::u16string expected;
    };
    const Case cases[] = {
        {0, 2, u"(-5,-2)(5,5)"},   // 3 × 2 = 6 is limited to 5
        {7, 2, u"(-5,-5)(5,1)"},   // the pivot is limited to 5
        {0, -1, u"(-5,1)(5,-3)"},  // a negative gain mirrors about the pivot
        {1, 0.5f, u"(-5,0)(5,2)"}, // (y - 1) / 2 + 1
        {0, 1, u"(-5,-1)(5,3)"},
    };
    for (const Case& c : cases)
    {
        Transformer amp = shapeAmp();
        amp.host.sendText(0, u"(-5,-1)(5,3)");
        amp.host.sendFloat(1, c.pivot);
        amp.host.sendFloat(2, c.gain);
        EXPECT_EQ(amp.run(), Texts{c.expected}) << "pivot " << c.pivot << " gain " << c.gain;
    }
}

TEST(ShapeAmp, SendsOnlyChangedTextsAndIgnoresValuesThatAreNotNumbers)
{
    Transformer amp = shapeAmp();
    amp.host.sendText(0, u"(-5,-1)(5,3)");
    EXPECT_EQ(amp.run(), Texts{u"(-5,-1)(5,3)"});
    amp.host.sendText(0, u"(-5,-1)(5,3)");
    amp.host.sendFloat(2, 1);
    EXPECT_EQ(amp.run(), Texts{}) << "the same text is not sent again";
    amp.host.sendFloat(1, 9); // pivot 5: -1 -> -1, as gain is 1
    EXPECT_EQ(amp.run(), Texts{});

    amp.host.sendFloat(2, std::numeric_limits<float>::quiet_NaN());
    amp.host.sendFloat(1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(amp.run(), Texts{});
    amp.host.sendFloat(2, 2);
    EXPECT_EQ(amp.run(), Texts{u"(-5,-5)(5,1)"}) << "the NaNs left pivot 5 and gain 1 in place";

    // An invalid shape gives the empty text once.
    amp.host.sendText(0, u"(-5,-1)(4,3)");
    EXPECT_EQ(amp.run(), Texts{u""});
    amp.host.sendText(0, u"nothing");
    EXPECT_EQ(amp.run(), Texts{});
}

// Parsing into shape units rounds x + 5 to single precision, which merges x values a float step
// apart; the output moves such an x one step up again, so the text stays a valid shape.
TEST(ShapeAmp, ShapesWithXValuesAFloatStepApartStayValid)
{
    Transformer amp = shapeAmp();
    amp.host.sendText(0, u"(-5,0)(1,-5)(1.0000001,5)(4.9999995,1)(5,0)");
    amp.host.sendFloat(2, 0.5f);
    const Texts sent = amp.run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(validNodes(sent[0]), 5) << std::string(sent[0].begin(), sent[0].end());
}

TEST(ShapeShift, OffsetsAndLimits)
{
    Transformer shift(u"KV_ShapeShift", {{0, kText}, {1, kFloat}, {2, kText}});
    shift.host.sendText(0, u"(-5,4.5)(5,0)");
    EXPECT_EQ(shift.run(), Texts{u"(-5,4.5)(5,0)"});
    shift.host.sendFloat(1, 1);
    EXPECT_EQ(shift.run(), Texts{u"(-5,5)(5,1)"});
    shift.host.sendFloat(1, 1);
    EXPECT_EQ(shift.run(), Texts{});
    shift.host.sendFloat(1, -12);
    EXPECT_EQ(shift.run(), Texts{u"(-5,-5)(5,-5)"});
    shift.host.sendFloat(1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(shift.run(), Texts{});
    shift.host.sendText(0, u"");
    EXPECT_EQ(shift.run(), Texts{u""});
}

TEST(ShapeMorpher, EqualisesTheShorterShapeAndBlends)
{
    Transformer morpher(u"KV_ShapeMorpher", {{0, kText}, {1, kText}, {2, kFloat}, {3, kText}});
    morpher.host.sendText(0, u"(-5,0)(5,0)");
    EXPECT_EQ(morpher.run(), Texts{}) << "nothing is written while B is missing";
    morpher.host.sendText(1, u"(-5,0)(0,5)(5,0)");
    EXPECT_EQ(morpher.run(), Texts{u"(-5,0)(0,0)(5,0)"}) << "A equalised, morph 0";
    morpher.host.sendFloat(2, 0.5f);
    EXPECT_EQ(morpher.run(), Texts{u"(-5,0)(0,2.5)(5,0)"});
    morpher.host.sendFloat(2, 3);
    EXPECT_EQ(morpher.run(), Texts{u"(-5,0)(0,5)(5,0)"}) << "morph limited to 1";

    // An invalid B holds the last output, also through morph changes.
    morpher.host.sendText(1, u"(-5,0)(0,5)");
    EXPECT_EQ(morpher.run(), Texts{});
    morpher.host.sendFloat(2, 0.25f);
    EXPECT_EQ(morpher.run(), Texts{});
    // B again: the equalised A is rebuilt for it; B with more nodes now equalises A anew.
    morpher.host.sendText(1, u"(-5,4)(-2,0)(2,0)(5,4)");
    EXPECT_EQ(morpher.run(), Texts{u"(-5,1)(-2.375,0)(0.5,0)(5,1)"});
    // A with more nodes than B equalises B instead: its first of two equally long segments splits.
    morpher.host.sendText(0, u"(-5,0)(-4,0)(-3,0)(-2,0)(5,0)");
    morpher.host.sendFloat(2, 1);
    EXPECT_EQ(morpher.run(), Texts{u"(-5,4)(-3.5,2)(-2,0)(2,0)(5,4)"});
}

TEST(ShapeMorpher, SameTextIsNotSentAgain)
{
    Transformer morpher(u"KV_ShapeMorpher", {{0, kText}, {1, kText}, {2, kFloat}, {3, kText}});
    morpher.host.sendText(0, u"(-5,1)(5,2)");
    morpher.host.sendText(1, u"(-5,1)(5,2)");
    EXPECT_EQ(morpher.run(), Texts{u"(-5,1)(5,2)"});
    morpher.host.sendFloat(2, 0.7f);
    EXPECT_EQ(morpher.run(), Texts{});
}

TEST(ShapeMorpher, EqualisingSplitsTheLongestSegmentFirstOfEquals)
{
    const ShapeNode source[] = {{-5, 0}, {0, 0}, {5, 0}};
    ShapeNodes out{};
    ASSERT_EQ(KV_ShapeMorpher::equaliseNodeCounts(source, out.data(), 3, 5), 5);
    const ShapeNode expected[] = {{-5, 0}, {-2.5f, 0}, {0, 0}, {2.5f, 0}, {5, 0}};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(out[i].x, expected[i].x) << i;
        EXPECT_EQ(out[i].y, expected[i].y) << i;
    }
    // y counts in the length: the steep segment is split first.
    const ShapeNode steep[] = {{-5, -5}, {-4, 5}, {5, 5}};
    ASSERT_EQ(KV_ShapeMorpher::equaliseNodeCounts(steep, out.data(), 3, 4), 4);
    EXPECT_EQ(out[1].x, -4.5f);
    EXPECT_EQ(out[1].y, 0.0f);
}

// Shapes whose x values lie one float step apart: splitting such a segment, blending, or printing
// with 6 digits would give x values that do not rise. Every text sent must be a valid shape.
TEST(ShapeMorpher, NeverSendsXValuesThatFailToRise)
{
    const float justAboveOne = std::nextafter(1.0f, 2.0f);
    EXPECT_EQ(justAboveOne, 1.0000001f);
    Transformer morpher(u"KV_ShapeMorpher", {{0, kText}, {1, kText}, {2, kFloat}, {3, kText}});
    // The longest segment of A is its one-step jump from -5 to 5 in y.
    morpher.host.sendText(0, u"(-5,0)(1,-5)(1.0000001,5)(5,0)");
    morpher.host.sendText(1, u"(-5,0)(0.9999999,-5)(1,5)(1.0000002,0)(5,0)");
    const Texts first = morpher.run();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(validNodes(first[0]), 5) << std::string(first[0].begin(), first[0].end());
    for (int32_t step = 1; step <= 100; ++step)
    {
        morpher.host.sendFloat(2, static_cast<float>(step) / 100.0f);
        for (const auto& text : morpher.run())
            ASSERT_EQ(validNodes(text), 5)
                << "morph " << step << ": " << std::string(text.begin(), text.end());
    }
}

TEST(SingleNodeMod, MovesOneNodeWithinItsNeighbours)
{
    Transformer mod(u"KV_SNMod", {{0, kText}, {1, kInt}, {2, kFloat}, {3, kFloat}, {4, kText}});
    mod.host.sendText(0, u"(-5,0)(0,0)(5,0)");
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(0,0)(5,0)"});
    mod.host.sendInt(1, 1);
    mod.host.sendFloat(2, 10);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(4.99,0)(5,0)"});
    mod.host.sendFloat(2, -10);
    mod.host.sendFloat(3, 7);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(-4.99,5)(5,0)"}) << "both moves in one change; y limited";
    mod.host.sendFloat(2, 10);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(4.99,5)(5,0)"}) << "the stored nodes stay as parsed";

    // The end nodes' x never move; their y does.
    mod.host.sendInt(1, 0);
    EXPECT_EQ(mod.run(), Texts{u"(-5,5)(0,0)(5,0)"});
    mod.host.sendFloat(2, 3);
    EXPECT_EQ(mod.run(), Texts{}) << "an x move of an end node is stored and changes nothing";
    mod.host.sendInt(1, 1);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(3,5)(5,0)"}) << "the stored x move applies to the inner node";

    // Node 150 works on node 99: no node of this shape.
    mod.host.sendInt(1, 150);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(0,0)(5,0)"});
    mod.host.sendInt(1, -7);
    mod.host.sendFloat(3, 1);
    EXPECT_EQ(mod.run(), Texts{});
}

TEST(SingleNodeMod, KeepsXRisingBetweenCloseNeighbours)
{
    Transformer mod(u"KV_SNMod", {{0, kText}, {1, kInt}, {2, kFloat}, {3, kFloat}, {4, kText}});
    // Node 2's neighbours lie 0.008 apart: no x keeps 0.01 from both, so the node stays.
    mod.host.sendText(0, u"(-5,0)(1,0)(1.004,0)(1.008,0)(5,0)");
    mod.host.sendInt(1, 2);
    mod.host.sendFloat(2, 1);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(1,0)(1.004,0)(1.008,0)(5,0)"});
    // Neighbours 0.015 apart: the move ends 0.01 below the upper one, still above the lower one.
    mod.host.sendText(0, u"(-5,0)(1,0)(1.004,0)(1.015,0)(5,0)");
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(1,0)(1.005,0)(1.015,0)(5,0)"});
}

TEST(SingleNodeMod, InvalidShapeGivesTheEmptyText)
{
    Transformer mod(u"KV_SNMod", {{0, kText}, {1, kInt}, {2, kFloat}, {3, kFloat}, {4, kText}});
    mod.host.sendText(0, u"(-5,0)(5,0)");
    mod.host.sendInt(1, 1);
    EXPECT_EQ(mod.run(), Texts{u"(-5,0)(5,0)"});
    mod.host.sendText(0, u"(-5,0)(5,0");
    EXPECT_EQ(mod.run(), Texts{u""});
    mod.host.sendFloat(3, 2);
    EXPECT_EQ(mod.run(), Texts{});
}
