// Fuzz target of the shaper pack's file readers: any bytes as a skin style sheet, an image metadata
// file and a shape file. Every category read has a family; a shape file's shape, printed again,
// reads back as a shape of the same number of nodes.

#include "shape_file.h"
#include "shape_string.h"
#include "skin_style_sheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::vector<FontCategory> categories;
    readSkinStyleSheetText(categories, bytes);
    for (const FontCategory& category : categories)
        if (category.families.empty())
            std::abort();
    ImageMetadata metadata;
    readImageMetadataText(metadata, bytes);

    std::u16string text(bytes.begin(), bytes.end());
    for (char16_t& c : text)
        c &= 0xFF;
    const int32_t interpolation = interpolationOfShapeFile(text);
    if (interpolation < -1 || interpolation > 3)
        std::abort();
    const std::u16string shape = normaliseShapeText(text);
    if (!shape.empty())
    {
        ShapeNodes nodes;
        const int32_t count = parseShapeNodes(text, -5.0f, 5.0f, -5.0f, 5.0f, nodes);
        if (count < 2 || parseShapeNodes(shape, -5.0f, 5.0f, -5.0f, 5.0f, nodes) != count)
            std::abort();
    }
    return 0;
}
