#pragma once
// The skin's style sheet, which names font categories (families, size, weight, colours, alignment),
// and the metadata files that say how a skin image is cut into frames and handles. Both are read
// with the skin text syntax; unknown keys and malformed lines are ignored. [UI thread]

#include "sdk/mp_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bits of FontCategory::flags.
inline constexpr int32_t kFontCentred = 0x08;
inline constexpr int32_t kFontRightAligned = 0x10;
inline constexpr int32_t kFontUnderlined = 0x40;
inline constexpr int32_t kFontBold = 0x80;
inline constexpr int32_t kFontLight = 0x100;
inline constexpr int32_t kFontItalic = 0x200;

// One named text style. The defaults are those of a category read from a file; the built-in
// category of a sheet is builtInCategory().
struct FontCategory
{
    std::string name;
    std::vector<std::string> families;
    int32_t flags = 0;
    int32_t size = 12;
    float pixelHeight = -1.0f; // none
    bool fitCapHeight = false;
    int32_t gdiPixelWidth = 8;
    int32_t gdiPixelHeight = 12;
    uint32_t fontColor = 0xFFFFFFFF; // red in the lowest byte, alpha in the highest
    uint32_t backgroundColor = 0;
    int32_t vst3VerticalOffset = 0;
    bool legacyVerticalOffset = true;
    int32_t wordWrapping = 1;
    int32_t paragraphAlignment = 0;
};

// "default": Arial, size 12, black.
FontCategory builtInCategory();

struct StyleSheet
{
    std::vector<FontCategory> categories; // in file order
    FontCategory builtIn = builtInCategory();
    std::string path; // as the host reported it

    // The first category named `name` in lower case, else the built-in category.
    const FontCategory& findCategory(std::string_view name) const;
};

// Fills the categories from a style sheet's text.
void readSkinStyleSheetText(std::vector<FontCategory>& categories, std::string_view text);
// The same from an open file; nothing is read from a file that cannot be read.
void readSkinStyleSheet(std::vector<FontCategory>& categories, vexa::IProtectedFile2* file);

struct ImageMetadata
{
    int32_t type = 1; // 0 slider, 1 knob or animated, 2 button, 3 bargraph
    int32_t frameWidth = 10;
    int32_t frameHeight = 10;
    float imagePadding[4] = {0, 0, 0, 0};
    int32_t handleRange[2] = {50, 0};
    int32_t orientation = -1;
    float lineEndLength = 5.0f;
    int32_t transparentPixel[2] = {-1, -1};
    float handleRect[4] = {0, 0, 10, 10};
    int32_t reserved[2] = {0, 0};
};

void readImageMetadataText(ImageMetadata& metadata, std::string_view text);
void readImageMetadata(ImageMetadata& metadata, vexa::IProtectedFile2* file);
