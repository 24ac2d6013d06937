/*
 * Supplies the paint for a structure box: pin-dot colours from a 12-entry table indexed by
 * datatype code, gradient stops for the fill, and text formats. Colours are written as sRGB bytes
 * and converted to linear light before they are used or mixed. Text formats are cached per factory
 * in a process-wide list of weak references, so they live only while some view holds them.
 */
#include "editor/structure/struct_box_style.h"

#include "sdk/colour_tables.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Tessorin2
{

namespace
{

using VexaDrawing_API::ApiHandle;
using VexaDrawing_API::IMpFactory;
using VexaDrawing_API::IMpTextFormat;

struct Rgb
{
    uint8_t r, g, b;
};

// Indexed by datatype code; StructDatatypeColour keeps codes outside 0 to 11 from reading past the
// table.
constexpr std::array<Rgb, 12> kDatatypeColours{{
    {0, 255, 0},     // enum
    {255, 0, 0},     // text
    {255, 255, 0},   // MIDI
    {0, 255, 255},   // double
    {0, 0, 0},       // bool
    {0, 0, 255},     // volts
    {0, 255, 255},   // float
    {0, 0, 0},       //
    {255, 128, 0},   // int
    {245, 130, 0},   // int64
    {255, 0, 255},   // blob
    {255, 255, 255}, // class
}};
constexpr Rgb kUnknownDatatype{128, 128, 128};

// A pin kind's colours at the top and bottom of the whole box, not of a single row.
struct Shade
{
    Rgb top;
    Rgb bottom;
};
constexpr Shade kOtherPins{{239, 239, 239}, {204, 204, 204}};
constexpr Shade kGuiPins{{210, 239, 242}, {177, 201, 204}};

MP1_COLOR linear(const Rgb& c)
{
    return VexaDrawing_API::colourFromSrgb(c.r, c.g, c.b);
}

// The kind's colour at `u` (0 top, 1 bottom of the box), mixed in linear light.
MP1_COLOR shadeAt(const Shade& shade, float u)
{
    const MP1_COLOR a = linear(shade.top);
    const MP1_COLOR b = linear(shade.bottom);
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u, 1.0f};
}

const Shade& shadeOf(const StructPinRow& row)
{
    return row.guiPin ? kGuiPins : kOtherPins;
}

ApiHandle<IMpTextFormat> makeFormat(IMpFactory* factory, const char* family, float size, int32_t alignment)
{
    ApiHandle<IMpTextFormat> format;
    // A failed creation resets the handle, so the caller gets an empty one; alignment is set only
    // on a format that exists.
    if (factory->createTextFormat(family, nullptr, MP1_FONT_WEIGHT_NORMAL, MP1_FONT_STYLE_NORMAL,
                                  MP1_FONT_STRETCH_NORMAL, size, nullptr, format.put()) != 0)
        format.reset();
    if (format)
        format->setTextAlignment(alignment);
    return format;
}

// Keyed by the factory's address; entries whose holders are all gone are dropped on the next
// look-up, so the list stays as long as the number of live factories.
std::vector<std::pair<IMpFactory*, std::weak_ptr<StructTextFormats>>>& sharedFormats()
{
    static std::vector<std::pair<IMpFactory*, std::weak_ptr<StructTextFormats>>> list;
    return list;
}

} // namespace

MP1_COLOR StructDatatypeColour(int32_t datatype)
{
    if (datatype < 0 || datatype >= static_cast<int32_t>(kDatatypeColours.size()))
        return linear(kUnknownDatatype);
    return linear(kDatatypeColours[static_cast<size_t>(datatype)]);
}

std::vector<MP1_GRADIENT_STOP> StructFillStops(const std::vector<StructPinRow>& rows, float boxHeight)
{
    std::vector<MP1_GRADIENT_STOP> stops;
    const Shade& first = rows.empty() ? kOtherPins : shadeOf(rows.front());
    stops.push_back({0.0f, shadeAt(first, 0.0f)});
    // Stops are added only where the pin kind changes, as two stops at the same u, which makes a
    // hard step. For example, rows other, GUI, GUI in a 48-high box give u = 12 × 1 / 48 = 0.25,
    // with stops at 0, 0.25, 0.25 and 1.
    for (size_t i = 1; i < rows.size(); ++i)
    {
        if (rows[i].guiPin == rows[i - 1].guiPin)
            continue;
        // A box of height 0 or less puts every step at 0 instead of dividing by that height.
        const float u = boxHeight > 0.0f ? kPinRowHeight * static_cast<float>(i) / boxHeight : 0.0f;
        stops.push_back({u, shadeAt(shadeOf(rows[i - 1]), u)});
        stops.push_back({u, shadeAt(shadeOf(rows[i]), u)});
    }
    // Everything below the last row, the GFX band included, continues the last row's kind down to
    // the bottom.
    const Shade& last = rows.empty() ? kOtherPins : shadeOf(rows.back());
    stops.push_back({1.0f, shadeAt(last, 1.0f)});
    return stops;
}

std::shared_ptr<StructTextFormats> SharedStructTextFormats(IMpFactory* factory)
{
    if (factory == nullptr)
        return nullptr;
    auto& list = sharedFormats();
    // Pruning first means that a dead factory's address, if a new factory reuses it, gets fresh
    // formats, and any match found can still be locked.
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const auto& entry) { return entry.second.expired(); }),
        list.end());
    for (const auto& [key, formats] : list)
        if (key == factory)
            return formats.lock();
    auto formats = std::make_shared<StructTextFormats>();
    const auto size = static_cast<float>(kStructFontSize);
    formats->namesLeft = makeFormat(factory, "Verdana", size, MP1_TEXT_ALIGNMENT_LEADING);
    formats->namesRight = makeFormat(factory, "Verdana", size, MP1_TEXT_ALIGNMENT_TRAILING);
    // Both names formats space their lines by the row height, so line i of a names text lines up
    // with row i.
    for (auto* names : {&formats->namesLeft, &formats->namesRight})
        if (*names)
            (*names)->setLineSpacing(kPinRowHeight, 10.0f);
    formats->title = makeFormat(factory, "Arial", size + 2.0f, MP1_TEXT_ALIGNMENT_CENTER);
    // The list keeps only a weak reference; the returned pointer owns the formats.
    list.emplace_back(factory, formats);
    return formats;
}

ApiHandle<IMpTextFormat> MakeStructTitleFormat(IMpFactory* factory)
{
    if (factory == nullptr)
        return {};
    return makeFormat(factory, "Arial", static_cast<float>(kStructFontSize) + 2.0f,
                      MP1_TEXT_ALIGNMENT_CENTER);
}

float MeasureTextWidth(IMpTextFormat* format, const std::string& text)
{
    // Empty text returns 0 without measuring; only the measured width is used.
    if (format == nullptr || text.empty())
        return 0.0f;
    MP1_SIZE size{0.0f, 0.0f};
    format->measureText(text.data(), static_cast<int32_t>(text.size()), &size);
    return size.width;
}

} // namespace Tessorin2
