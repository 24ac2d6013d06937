/*
 * Tests the Cairo drawing factory with the pinned test fonts. The tests cover the family list, how
 * requested names resolve to installed or substitute families, the limits on text sizes and stroke
 * styles, font metrics scaled from design units, text measurement and line spacing, and the shared
 * face cache. The suite installs the test fonts once, and each test builds its own Factory.
 * familyOf makes a format and reads back the family it ended up with.
 */
#include "drawing/cairo/factory.h"

#include "drawing/cairo/testing/drawing_test_setup.h"
#include "drawing/cairo/text_format.h"
#include "sdk/drawing_holders.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace VexaDrawing_API;
using vexa::drawing::Factory;
using vexa::drawing::TextFormat;

namespace
{

class DrawingFactory : public ::testing::Test
{
protected:
    // Runs once for the suite, before the first fixture builds its Factory.
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    // The family a created text format ended up with.
    std::string familyOf(const char* requested, int32_t weight = MP1_FONT_WEIGHT_NORMAL)
    {
        ApiHandle<IMpTextFormat> format;
        EXPECT_EQ(0, factory.createTextFormat(requested, nullptr, weight, MP1_FONT_STYLE_NORMAL,
                                              MP1_FONT_STRETCH_NORMAL, 12.0f, nullptr, format.put()));
        // If creation failed, the handle is empty and the empty string fails the caller's
        // comparison instead of dereferencing null.
        return format ? static_cast<TextFormat*>(format.get())->family() : std::string();
    }

    Factory factory;
};

TEST_F(DrawingFactory, ListsThePinnedFamiliesSortedWithoutDuplicates)
{
    const std::vector<std::string>& names = factory.families().names();
    for (const char* expected : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Sans",
                                 "Liberation Serif", "Liberation Mono"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), expected)) << expected;
    // Names are compared lower-cased, so case alone never changes the order. adjacent_find then
    // checks that no name appears twice in a row.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const std::string& a, const std::string& b)
                               { return vexa::drawing::asciiLower(a) < vexa::drawing::asciiLower(b); }));
    EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end()));

    vexa_sdk::MpString name;
    // Index 0 must copy the same bytes as the first listed name. One past the end and -1 must both
    // return -1.
    ASSERT_EQ(0, factory.fontFamilyNameAt(0, &name));
    EXPECT_EQ(names[0], name.bytes());
    EXPECT_EQ(-1, factory.fontFamilyNameAt(static_cast<int32_t>(names.size()), &name));
    EXPECT_EQ(-1, factory.fontFamilyNameAt(-1, &name));
}

TEST_F(DrawingFactory, InstalledFamiliesAreUsedAsRequestedInAnyCase)
{
    EXPECT_EQ("DejaVu Sans", familyOf("DejaVu Sans"));
    // An installed family comes back exactly as requested, upper case included.
    EXPECT_EQ("DEJAVU SANS", familyOf("DEJAVU SANS"));
    // contains ignores case, so the lower-case spelling still finds the installed family.
    EXPECT_TRUE(factory.families().contains("liberation serif"));
}

TEST_F(DrawingFactory, GenericAndUnknownNamesAreSubstitutedAndCached)
{
    // "serif" asks for the classic roman face, which the metric aliases give as Liberation Serif.
    EXPECT_EQ("liberation serif", familyOf("serif"));
    EXPECT_EQ("liberation sans", familyOf("sans-serif"));
    EXPECT_EQ("liberation mono", familyOf("monospace"));
    // "Serif" is not the generic name: it goes to fontconfig as an ordinary face name (which
    // fontconfig then reads as its own serif alias), not as the classic roman face.
    EXPECT_EQ("dejavu serif", familyOf("Serif"));
    // Substitutes come back lower-cased, unlike installed names, which keep the spelling asked
    // for.
    EXPECT_EQ("dejavu sans", familyOf("No Such Face"));
    EXPECT_EQ("liberation sans", familyOf("Arial"));
    // The cache answers the same name again, whatever weight is asked for.
    EXPECT_EQ("liberation serif", factory.families().substitute("serif", MP1_FONT_WEIGHT_BOLD));
}

TEST_F(DrawingFactory, TextFormatsRefuseUnusableSizes)
{
    ApiHandle<IMpTextFormat> format;
    // 0 and -3 fail the positive-size check, and 1e9 fails the upper limit. Each call clears the
    // handle first, so it ends empty.
    for (float size : {0.0f, -3.0f, 1e9f})
        EXPECT_EQ(-1,
                  factory.createTextFormat("DejaVu Sans", nullptr, 400, 0, 5, size, nullptr, format.put()));
    EXPECT_FALSE(format);
}

TEST_F(DrawingFactory, FontMetricsScaleTheDesignMetrics)
{
    FactoryHandle handle(&factory);
    ApiHandle<IMpTextFormat> format = handle.createTextFormat(20.0f, "DejaVu Sans");
    ASSERT_TRUE(format);
    MP1_FONT_METRICS m{};
    ASSERT_EQ(0, format->queryFontMetrics(&m));
    // DejaVu Sans: 2048 units per em, ascender 1901, descender 483, cap height 1493, x-height 1120.
    EXPECT_NEAR(1901.0f * 20 / 2048, m.ascent, 0.01f);
    EXPECT_NEAR(483.0f * 20 / 2048, m.descent, 0.01f);
    EXPECT_NEAR(1493.0f * 20 / 2048, m.capHeight, 0.2f);
    EXPECT_NEAR(1120.0f * 20 / 2048, m.xHeight, 0.2f);
    // The underline sits below the baseline, so its position is negative; the strikethrough sits
    // above it.
    EXPECT_LT(m.underlinePosition, 0.0f);
    EXPECT_GT(m.strikethroughPosition, 0.0f);
    EXPECT_GT(m.underlineThickness, 0.0f);
}

TEST_F(DrawingFactory, MeasuresTextWithTrailingSpacesAndLines)
{
    FactoryHandle handle(&factory);
    ApiHandle<IMpTextFormat> format = handle.createTextFormat(20.0f, "DejaVu Sans");
    MP1_SIZE one{}, two{}, spaced{}, lines{}, empty{}, h{};
    format->measureText("A", 1, &one);
    // Two letters that do not kern take twice the width of one ("AA" kerns in this face).
    format->measureText("H", 1, &h);
    format->measureText("HH", 2, &two);
    // A length of -1 measures up to the terminator, so both trailing spaces count and must add
    // more than 5 DIPs.
    format->measureText("A  ", -1, &spaced);
    format->measureText("A\nA", 3, &lines);
    // A zero-length string must measure zero width.
    format->measureText("", 0, &empty);
    EXPECT_NEAR(2 * h.width, two.width, 0.01f);
    EXPECT_GT(spaced.width, one.width + 5.0f);
    // Two lines of one 'A' each come to about twice the height of one.
    EXPECT_NEAR(2 * one.height, lines.height, 0.5f);
    EXPECT_EQ(0.0f, empty.width);
    // DejaVu Sans at 20: the line holds ascent and descent.
    EXPECT_NEAR((1901.0f + 483.0f) * 20 / 2048, one.height, 0.5f);

    // Invalid UTF-8 is measured, not trusted.
    MP1_SIZE broken{};
    // The explicit length of 3 takes in both invalid bytes, and they still widen the result beyond
    // the lone 'A'.
    format->measureText("A\xff\xfe", 3, &broken);
    EXPECT_GT(broken.width, one.width);
}

TEST_F(DrawingFactory, PlainLayoutOffLeavesOutTheLayoutGap)
{
    FactoryHandle handle(&factory);
    ApiHandle<IMpTextFormat> format = handle.createTextFormat(16.0f, "Liberation Serif");
    auto* f = static_cast<TextFormat*>(format.get());
    MP1_SIZE before{}, after{};
    format->measureText("Ag", 2, &before);
    // A spacing of -512 turns plain layout off, and the measured height then drops by exactly
    // layoutGap.
    EXPECT_EQ(0, format->setLineSpacing(-512.0f, 0.0f));
    EXPECT_FALSE(f->plainLayout());
    format->measureText("Ag", 2, &after);
    EXPECT_FLOAT_EQ(before.height - f->layoutGap(), after.height);
}

TEST_F(DrawingFactory, UniformLineSpacingSetsTheLineHeight)
{
    FactoryHandle handle(&factory);
    ApiHandle<IMpTextFormat> format = handle.createTextFormat(12.0f, "DejaVu Sans");
    EXPECT_EQ(0, format->setLineSpacing(30.0f, 24.0f));
    MP1_SIZE lines{};
    format->measureText("A\nB\nC", 5, &lines);
    EXPECT_NEAR(90.0f, lines.height, 0.5f);
    EXPECT_EQ(0, format->setLineSpacing(-1.0f, 0.0f)); // back to the font's own
    format->measureText("A\nB\nC", 5, &lines);
    // With the font's own spacing at size 12, three lines stay under 60, so the uniform 30 no
    // longer applies.
    EXPECT_LT(lines.height, 60.0f);
}

TEST_F(DrawingFactory, WordWrappingAcceptsOnlyKnownModes)
{
    FactoryHandle handle(&factory);
    ApiHandle<IMpTextFormat> format = handle.createTextFormat(12.0f, "DejaVu Sans");
    EXPECT_EQ(0, format->setWordWrapping(MP1_WORD_WRAPPING_NO_WRAP));
    // 17 is not a known mode and is refused, leaving the earlier no-wrap setting in place.
    EXPECT_EQ(-1, format->setWordWrapping(17));
    EXPECT_FALSE(static_cast<TextFormat*>(format.get())->wraps());
}

TEST_F(DrawingFactory, StrokeStylesKeepTheirProperties)
{
    const MP1_STROKE_STYLE_PROPERTIES p{MP1_CAP_STYLE_ROUND,
                                        MP1_CAP_STYLE_SQUARE,
                                        MP1_CAP_STYLE_FLAT,
                                        MP1_LINE_JOIN_BEVEL,
                                        4.0f,
                                        MP1_DASH_STYLE_CUSTOM,
                                        0.5f};
    const float dashes[] = {3.0f, 1.0f, 2.0f};
    ApiHandle<IMpStrokeStyle> style;
    ASSERT_EQ(0, factory.createStrokeStyle(&p, dashes, 3, style.put()));
    EXPECT_EQ(MP1_CAP_STYLE_ROUND, style->getStartCap());
    EXPECT_EQ(MP1_CAP_STYLE_SQUARE, style->getEndCap());
    EXPECT_EQ(MP1_LINE_JOIN_BEVEL, style->getLineJoin());
    EXPECT_EQ(4.0f, style->getMiterLimit());
    EXPECT_EQ(0.5f, style->getDashOffset());
    ASSERT_EQ(3u, style->getDashesCount());
    float out[2] = {};
    // Three dashes are stored, but asking for two copies only the first two, and the call still
    // succeeds.
    EXPECT_EQ(0, style->getDashes(out, 2));
    EXPECT_EQ(3.0f, out[0]);
    EXPECT_EQ(1.0f, out[1]);
    IMpFactory* owner = nullptr;
    // The style reports the factory that made it.
    style->getFactory(&owner);
    EXPECT_EQ(&factory, owner);

    // Each refused call clears the handle, so after all three it is empty.
    EXPECT_EQ(-1, factory.createStrokeStyle(nullptr, nullptr, 0, style.put()));
    // A count of two with a null array is refused.
    EXPECT_EQ(-1, factory.createStrokeStyle(&p, nullptr, 2, style.put()));
    EXPECT_EQ(-1, factory.createStrokeStyle(&p, dashes, -1, style.put()));
    EXPECT_FALSE(style);
}

} // namespace

// Formats made per label drawn share their font: one face per family, weight, style, stretch and
// size, matched and measured once, and a format with any part different measures its own font.
TEST_F(DrawingFactory, FormatsOfOneFontShareItsFaceAndEveryPartOfTheFontCounts)
{
    struct Font
    {
        const char* family;
        int32_t weight;
        int32_t style;
        int32_t stretch;
        float size;
    };
    // Each entry after the first differs from it in exactly one part of the face key, so each one
    // must add its own face.
    const Font fonts[] = {
        {"DejaVu Sans", 400, MP1_FONT_STYLE_NORMAL, MP1_FONT_STRETCH_NORMAL, 12.0f},
        {"DejaVu Serif", 400, MP1_FONT_STYLE_NORMAL, MP1_FONT_STRETCH_NORMAL, 12.0f},
        {"DejaVu Sans", 700, MP1_FONT_STYLE_NORMAL, MP1_FONT_STRETCH_NORMAL, 12.0f},
        {"DejaVu Sans", 400, MP1_FONT_STYLE_ITALIC, MP1_FONT_STRETCH_NORMAL, 12.0f},
        {"DejaVu Sans", 400, MP1_FONT_STYLE_NORMAL, MP1_FONT_STRETCH_CONDENSED, 12.0f},
        {"DejaVu Sans", 400, MP1_FONT_STYLE_NORMAL, MP1_FONT_STRETCH_NORMAL, 24.0f},
    };
    for (const Font& font : fonts)
    {
        SCOPED_TRACE(std::string(font.family) + " " + std::to_string(font.weight) + " " +
                     std::to_string(font.style) + " " + std::to_string(font.stretch) + " " +
                     std::to_string(font.size));
        const size_t facesBefore = factory.fontFaceCount();
        // Three formats of one font are made, and only the first may add a face to the cache.
        for (int made = 0; made < 3; ++made)
        {
            ApiHandle<IMpTextFormat> format;
            ASSERT_EQ(0, factory.createTextFormat(font.family, nullptr, font.weight, font.style, font.stretch,
                                                  font.size, nullptr, format.put()));
            MP1_FONT_METRICS shared{};
            format->queryFontMetrics(&shared);
            // faceMetrics matches and reads the font directly, so equal values show that the
            // shared face holds that font's own metrics.
            const MP1_FONT_METRICS own =
                vexa::drawing::faceMetrics(font.family, font.weight, font.style, font.stretch, font.size);
            EXPECT_EQ(shared.ascent, own.ascent);
            EXPECT_EQ(shared.descent, own.descent);
            EXPECT_EQ(shared.capHeight, own.capHeight);
            EXPECT_EQ(shared.xHeight, own.xHeight);
            MP1_SIZE measured{};
            format->measureText("Ag", 2, &measured);
            // A measured line must be taller than the ascent alone.
            EXPECT_GT(measured.height, own.ascent);
        }
        // Exactly one new face per font, however many formats used it.
        EXPECT_EQ(factory.fontFaceCount(), facesBefore + 1);
    }
}
