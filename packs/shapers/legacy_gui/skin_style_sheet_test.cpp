// The skin text syntax, style sheets and image metadata files.

#include "packs/shapers/legacy_gui/skin_style_sheet.h"
#include "packs/shapers/legacy_gui/skin_text.h"

#include <gtest/gtest.h>

namespace
{
// If the count is wrong, a default category is returned, so the caller's own checks still run and
// report.
FontCategory onlyCategory(std::string_view text)
{
    std::vector<FontCategory> categories;
    readSkinStyleSheetText(categories, text);
    EXPECT_EQ(categories.size(), 1u) << text;
    return categories.empty() ? FontCategory{} : categories.front();
}
} // namespace

TEST(SkinText, CutsLinesAndTokens)
{
    // There are four lines: the CR before the first LF is dropped, "\n\n" yields an empty second
    // line, and "last" has no line feed after it.
    const auto lines = tokeniseSkinText("font-family Arial, Verdana\r\n\n  \"Segoe UI\", 'x y' z,w\nlast");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (SkinLine{"font-family", "Arial", "Verdana"}));
    EXPECT_TRUE(lines[1].empty());
    // After a quoted token a comma is a token of its own.
    EXPECT_EQ(lines[2], (SkinLine{"Segoe UI", ",", "x y", "z", "w"}));
    EXPECT_EQ(lines[3], (SkinLine{"last"}));
    // An unclosed quote takes the rest of the line as its token.
    EXPECT_EQ(tokeniseSkinText("a \"open")[0], (SkinLine{"a", "open"}));

    // These cover leading blanks, a plus sign, trailing non-digits, no digits at all, and values
    // beyond int32 that are clamped to its limits.
    const struct
    {
        const char* token;
        int32_t value;
    } numbers[] = {{"18", 18},
                   {" -7px", -7},
                   {"+3", 3},
                   {"px", 0},
                   {"", 0},
                   {"99999999999", 2147483647},
                   {"-99999999999", -2147483647 - 1}};
    for (const auto& n : numbers)
        EXPECT_EQ(readSkinNumber(n.token), n.value) << n.token;
}

TEST(SkinStyleSheet, ReadsACategory)
{
    // The colour is worked through as in readColour: #1A2B3C becomes 0xFF3C2B1A. font-size also
    // sets gdiPixelHeight.
    const FontCategory title = onlyCategory(
        "FONT_CATEGORY Title\nfont-family Segoe Arial\nfont-size 18\nfont-weight bold\nfont-color #1A2B3C");
    EXPECT_EQ(title.name, "title");
    EXPECT_EQ(title.families, (std::vector<std::string>{"Segoe", "Arial"}));
    EXPECT_EQ(title.size, 18);
    EXPECT_EQ(title.gdiPixelHeight, 18);
    EXPECT_EQ(title.flags, kFontBold);
    EXPECT_EQ(title.fontColor, 0xFF3C2B1Au);
    EXPECT_EQ(title.backgroundColor, 0u);
}

TEST(SkinStyleSheet, IgnoresWhatItDoesNotKnow)
{
    // Keys before the first category, a nameless category line and keys of other case are ignored; a
    // category without families gets Verdana; a last line without line feed is read.
    const FontCategory c = onlyCategory(
        "font-size 30\nFONT_CATEGORY\nFONT_CATEGORY Body\r\nFont-Size 40\r\nfont_category x\r\nfont-size 9");
    // "font_category x" is read as an unknown key inside Body, not as a new category, which is why
    // only one category exists.
    EXPECT_EQ(c.name, "body");
    EXPECT_EQ(c.size, 9);
    EXPECT_EQ(c.families, std::vector<std::string>{"Verdana"});
    EXPECT_EQ(c.fontColor, 0xFFFFFFFFu);
    EXPECT_TRUE(c.legacyVerticalOffset);
}

TEST(SkinStyleSheet, FlagsAccumulate)
{
    // 300 is below 301 and so light. 551 is above 550 and so bold. 400 and "normal" (which reads
    // as 0) set nothing. The combined case shows that flags are never cleared.
    const struct
    {
        const char* lines;
        int32_t flags;
    } cases[] = {
        {"font-weight 300", kFontLight},
        {"font-weight 551", kFontBold},
        {"font-weight 400", 0},
        {"font-weight normal", 0},
        {"font-weight Light", kFontLight},
        {"font-weight 0", 0},
        {"text-align Center", kFontCentred},
        {"text-align right", kFontRightAligned},
        {"text-decoration underline", kFontUnderlined},
        {"font-weight bold\nfont-weight 200\ntext-align c", kFontBold | kFontLight | kFontCentred},
#ifdef TS_OLDER_SHAPER_PACK
        {"font-style italic", 0},
#else
        {"font-style italic", kFontItalic},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(onlyCategory(std::string("FONT_CATEGORY a\n") + c.lines).flags, c.flags) << c.lines;

    // "legacy-vertical-offset 0" turns the true default off, because any non-zero number counts as
    // true.
    const FontCategory other =
        onlyCategory("FONT_CATEGORY a\nbackground-color 255\nGDI_pixelWidth 5\nGDI_pixelHeight 7\n"
                     "vst3-vertical-offset -2\nlegacy-vertical-offset 0");
    EXPECT_EQ(other.backgroundColor, 0xFFFF0000u); // decimal 255: red in the highest colour byte
    EXPECT_EQ(other.gdiPixelWidth, 5);
    EXPECT_EQ(other.gdiPixelHeight, 7);
    EXPECT_EQ(other.vst3VerticalOffset, -2);
    EXPECT_FALSE(other.legacyVerticalOffset);
}

TEST(SkinStyleSheet, FindsCategoriesWithoutRegardToCase)
{
    // The reader lower-cases "title" and findCategory lower-cases "TITLE", so they match. An
    // unknown name falls back to the built-in category.
    StyleSheet sheet;
    readSkinStyleSheetText(sheet.categories, "FONT_CATEGORY title\nfont-size 20");
    EXPECT_EQ(sheet.findCategory("TITLE").size, 20);
    EXPECT_EQ(sheet.findCategory("other").name, "default");
    EXPECT_EQ(sheet.findCategory("other").families, std::vector<std::string>{"Arial"});
    EXPECT_EQ(sheet.findCategory("other").fontColor, 0xFF000000u);
}

TEST(ImageMetadataFile, ReadsEachKey)
{
    // "frame_size 64" has only one value and is skipped. padding is stored rotated and
    // handle_range reversed.
    ImageMetadata m;
    readImageMetadataText(m, "type button\npadding 1 2 3 4\nhandle_range 10 90\norientation vertical\n"
                             "frame_size 64\nline_end_length 7\ntransparent_pixel 3 4\nhandle_rect 1 2 3 4");
    EXPECT_EQ(m.type, 2);
    EXPECT_EQ(std::vector<float>(m.imagePadding, m.imagePadding + 4), (std::vector<float>{3, 4, 1, 2}));
    EXPECT_EQ(m.handleRange[0], 90);
    EXPECT_EQ(m.handleRange[1], 10);
    EXPECT_EQ(m.orientation, 0);
    EXPECT_EQ(m.frameWidth, 10); // one value is not enough
    EXPECT_EQ(m.lineEndLength, 7.0f);
    EXPECT_EQ(m.transparentPixel[1], 4);
    EXPECT_EQ(std::vector<float>(m.handleRect, m.handleRect + 4), (std::vector<float>{1, 2, 3, 4}));

    // Each call resets m, so "orientation Vertical" (capital V does not match 'v') yields the
    // default -1, not the previous value. "reverse" gives 5 because 'e' follows 'r'.
    const struct
    {
        const char* line;
        int32_t orientation;
    } orientations[] = {{"mouse_response reverse", 5},
                        {"mouse_response rotary", 3},
                        {"tiled false", 1},
                        {"tiled true", 0},
                        {"orientation horizontal", 1},
                        {"orientation circular", 2},
                        {"orientation stepped", 4},
                        {"orientation Vertical", -1}};
    for (const auto& o : orientations)
    {
        readImageMetadataText(m, o.line);
        EXPECT_EQ(m.orientation, o.orientation) << o.line;
    }
    // "dial" is no known type, so the default 1 stays. segment_count is read like line_end_length.
    readImageMetadataText(m, "type dial\nsegment_count 3");
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.lineEndLength, 3.0f);
}

TEST(ImageMetadataFile, LargeSizes)
{
    ImageMetadata m;
    // The first segment value goes to handleRange[1]. Under the older pack, 16777217 loses its low
    // bit, and 2147483647 rounds to 2^31, which is stored as the lowest int32.
    readImageMetadataText(m, "frame_size 16777217 16\nsegment 2147483647 5");
#ifdef TS_OLDER_SHAPER_PACK
    EXPECT_EQ(m.frameWidth, 16777216); // through single precision
    EXPECT_EQ(m.handleRange[1], -2147483647 - 1);
#else
    EXPECT_EQ(m.frameWidth, 16777217);
    EXPECT_EQ(m.handleRange[1], 2147483647);
#endif
    EXPECT_EQ(m.frameHeight, 16);
    EXPECT_EQ(m.handleRange[0], 5);
}
