/*
 * Turns skin text into font categories and image metadata. The text is first cut into token lines
 * by tokeniseSkinText. In a style sheet, a FONT_CATEGORY line opens a new category, and each later
 * key line fills the most recently opened one through readCategoryLine. In a metadata file, each
 * key line is matched on its own into an ImageMetadata that was reset first. Small helpers turn
 * tokens into numbers, colours, weight bits and orientation codes. The file readers reset their
 * output before reading, so a file that cannot be read leaves an empty list or default metadata.
 */
#include "packs/shapers/legacy_gui/skin_style_sheet.h"

#include "packs/shapers/legacy_gui/skin_text.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace
{
char lowerFirst(const std::string& token)
{
    return token.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(token[0])));
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A hexadecimal number read as strtoul reads it (stops at the first other character; beyond 32 bits
// all ones).
uint32_t readHex(std::string_view token)
{
    uint64_t value = 0;
    for (const char c : token)
    {
        const int digit =
            std::isxdigit(static_cast<unsigned char>(c)) == 0
                ? -1
                : (std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0' : std::tolower(c) - 'a' + 10);
        if (digit < 0)
            break;
        value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit), 0x1FFFFFFFFull);
    }
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// "#RRGGBB" (or a decimal number) as a colour with red in the lowest byte and full alpha.
uint32_t readColour(const std::string& token)
{
    const uint32_t v = !token.empty() && token[0] == '#' ? readHex(std::string_view(token).substr(1))
                                                         : static_cast<uint32_t>(readSkinNumber(token));
    // Red and blue swap places: #1A2B3C gives v = 0x1A2B3C; green 0x2B00 stays, v << 16 puts 0x3C
    // at bit 16, v >> 16 puts 0x1A at bit 0, giving 0xFF3C2B1A. The high byte shifted up by v <<
    // 16 falls into the alpha byte, which is already all ones. Decimal 255 gives 0xFFFF0000.
    return 0xFF000000u | (v & 0xFF00u) | (v << 16) | (v >> 16);
}

// A leading 'b' or 'l' (any case) wins over a number. Otherwise the number decides: 0 (including
// words like "normal") gives no bit, anything below 301 (negatives too) is light, 301 to 550 gives
// none, and above 550 is bold.
int32_t weightBits(const std::string& token)
{
    const char first = lowerFirst(token);
    if (first == 'b')
        return kFontBold;
    if (first == 'l')
        return kFontLight;
    const int32_t weight = readSkinNumber(token);
    if (weight == 0)
        return 0;
    if (weight < 301)
        return kFontLight;
    return weight > 550 ? kFontBold : 0;
}

// The caller guarantees at least two tokens. Keys are case-sensitive. Flags are only ORed in,
// never cleared, so "bold" followed by "200" sets both bold and light. A later GDI_pixelHeight
// overrides the height that font-size set, but a later font-size resets it again.
void readCategoryLine(FontCategory& category, const SkinLine& line)
{
    const std::string& key = line[0];
    const std::string& value = line[1];
    if (key == "font-family")
        category.families.insert(category.families.end(), line.begin() + 1, line.end());
    else if (key == "font-size")
        category.size = category.gdiPixelHeight = readSkinNumber(value);
    else if (key == "vst3-vertical-offset")
        category.vst3VerticalOffset = readSkinNumber(value);
    else if (key == "legacy-vertical-offset")
        category.legacyVerticalOffset = readSkinNumber(value) != 0;
    else if (key == "GDI_pixelHeight")
        category.gdiPixelHeight = readSkinNumber(value);
    else if (key == "GDI_pixelWidth")
        category.gdiPixelWidth = readSkinNumber(value);
    else if (key == "font-color")
        category.fontColor = readColour(value);
    else if (key == "background-color")
        category.backgroundColor = readColour(value);
    else if (key == "font-weight")
        category.flags |= weightBits(value);
    else if (key == "text-align")
        category.flags |=
            lowerFirst(value) == 'r' ? kFontRightAligned : (lowerFirst(value) == 'c' ? kFontCentred : 0);
    else if (key == "text-decoration")
        category.flags |= lowerFirst(value) == 'u' ? kFontUnderlined : 0;
#ifndef TS_OLDER_SHAPER_PACK
    else if (key == "font-style")
        category.flags |= lowerFirst(value) == 'i' ? kFontItalic : 0;
#endif
}

// A value as the metadata reader stores sizes and ranges. The older pack passes them through single
// precision (values beyond 2^24 lose their low bits).
int32_t storedInteger(int32_t value)
{
#ifdef TS_OLDER_SHAPER_PACK
    // 2^24 + 1 = 16777217 has no exact float and becomes 16777216. 2147483647 rounds up to 2^31.
    const float single = static_cast<float>(value);
    // 2^31 itself does not fit; it wraps to the lowest int32 as the older build's conversion did.
    return single >= 2147483648.0f ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(single);
#else
    return value;
#endif
}

// Only the first character is checked, and case matters: "true" gives 0, "false" gives 1,
// "Vertical" keeps `present`. An 'r' gives 5 only when an 'e' follows ("reverse"); otherwise it
// gives 3.
int32_t orientationOf(const std::string& token, int32_t present)
{
    switch (token.empty() ? '\0' : token[0])
    {
    case 'f':
    case 'h':
        return 1;
    case 't':
    case 'v':
        return 0;
    case 'c':
        return 2;
    case 's':
        return 4;
    case 'r':
        return token.size() > 1 && token[1] == 'e' ? 5 : 3;
    default:
        return present;
    }
}
} // namespace

// Every field not set here keeps the FontCategory default, such as size 12.
FontCategory builtInCategory()
{
    FontCategory category;
    category.name = "default";
    category.families = {"Arial"};
    category.fontColor = 0xFF000000;
    return category;
}

// The query is lower-cased, and the reader stores names lower-cased, so "TITLE" finds "title". The
// returned reference points into `categories` or `builtIn` and is valid only while the sheet is
// unchanged.
const FontCategory& StyleSheet::findCategory(std::string_view name) const
{
    const std::string lower = lowerCase(name);
    for (const FontCategory& category : categories)
        if (category.name == lower)
            return category;
    return builtIn;
}

void readSkinStyleSheetText(std::vector<FontCategory>& categories, std::string_view text)
{
    categories.clear();
    FontCategory* current = nullptr;
    for (const SkinLine& line : tokeniseSkinText(text))
    {
        // A bare "FONT_CATEGORY" has one token and is skipped, so any following keys still go to
        // the previous category.
        if (line.size() < 2)
            continue;
        if (line[0] == "FONT_CATEGORY")
        {
            categories.emplace_back();
            categories.back().name = lowerCase(line[1]);
            // This is re-pointed after each emplace_back, so a reallocation of the vector never
            // leaves `current` stale.
            current = &categories.back();
        }
        else if (current != nullptr)
        {
            readCategoryLine(*current, line);
        }
    }
    // The fallback is applied after every line is read, so a font-family line anywhere in the
    // category counts.
    for (FontCategory& category : categories)
        if (category.families.empty())
            category.families = {"Verdana"};
}

void readSkinStyleSheet(std::vector<FontCategory>& categories, vexa::IProtectedFile2* file)
{
    std::string text;
    // Cleared here as well, so an unreadable file leaves no categories.
    categories.clear();
    if (readSkinFile(file, text))
        readSkinStyleSheetText(categories, text);
}

void readImageMetadataText(ImageMetadata& m, std::string_view text)
{
    // Each call starts from defaults, so values from an earlier text never carry over. A key with
    // too few values is skipped: "frame_size 64" keeps width 10.
    m = ImageMetadata{};
    for (const SkinLine& line : tokeniseSkinText(text))
    {
        if (line.empty())
            continue;
        const std::string& key = line[0];
        const size_t values = line.size() - 1;
        const auto number = [&](size_t i) { return readSkinNumber(line[i]); };
        if (key == "type" && values >= 1)
        {
            const std::string& word = line[1];
            // An unknown word keeps the current type, which is 1 after the reset.
            m.type = word == "slider"                       ? 0
                     : word == "knob" || word == "animated" ? 1
                     : word == "button"                     ? 2
                     : word == "bargraph"                   ? 3
                                                            : m.type;
        }
        else if (key == "frame_size" && values >= 2)
        {
            m.frameWidth = storedInteger(number(1));
            m.frameHeight = storedInteger(number(2));
        }
        else if (key == "padding" && values >= 4)
        {
            const float a = static_cast<float>(number(1)), b = static_cast<float>(number(2));
            const float c = static_cast<float>(number(3)), d = static_cast<float>(number(4));
            // The values are stored rotated by two: "padding 1 2 3 4" gives {3, 4, 1, 2}.
            m.imagePadding[0] = c;
            m.imagePadding[1] = d;
            m.imagePadding[2] = a;
            m.imagePadding[3] = b;
        }
        else if (key == "handle_rect" && values >= 4)
        {
            for (size_t i = 0; i < 4; ++i)
                m.handleRect[i] = static_cast<float>(number(i + 1));
        }
        else if ((key == "handle_range" || key == "segment") && values >= 2)
        {
            // The two values are stored in reverse: "handle_range 10 90" gives {90, 10}.
            m.handleRange[0] = storedInteger(number(2));
            m.handleRange[1] = storedInteger(number(1));
        }
        else if ((key == "orientation" || key == "tiled" || key == "mouse_response") && values >= 1)
        {
            m.orientation = orientationOf(line[1], m.orientation);
        }
        else if ((key == "line_end_length" || key == "segment_count") && values >= 1)
        {
            m.lineEndLength = static_cast<float>(number(1));
        }
        else if (key == "transparent_pixel" && values >= 2)
        {
            m.transparentPixel[0] = number(1);
            m.transparentPixel[1] = number(2);
        }
    }
}

void readImageMetadata(ImageMetadata& metadata, vexa::IProtectedFile2* file)
{
    std::string text;
    // Reset before the read, so a file that cannot be read leaves the defaults.
    metadata = ImageMetadata{};
    if (readSkinFile(file, text))
        readImageMetadataText(metadata, text);
}
