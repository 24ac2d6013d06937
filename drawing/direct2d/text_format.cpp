/*
 * Wraps a DirectWrite text format behind the drawing interface. Setters forward to it, and
 * measuring lays text out in a box too large to wrap. A FontFace shared by the factory holds the
 * metrics and layout gap, so queryFontMetrics and measureText need no font lookup. plainLayout_
 * begins true, setLineSpacing's -512 turns it off, and measureText then takes the layout gap off
 * the height.
 */
#include "drawing/direct2d/text_format.h"

#include "drawing/direct2d/wide_text.h"

#include <cmath>

using namespace VexaDrawing_API;
using Microsoft::WRL::ComPtr;

namespace vexa::drawing
{

TextFormat::TextFormat(IDWriteFactory* dwrite, IDWriteTextFormat* format, const std::wstring& family,
                       const FontFace& face)
    : dwrite_(dwrite), format_(format), family_(family), face_(face)
{
}

int32_t TextFormat::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpTextFormat}, out);
}

int32_t TextFormat::setTextAlignment(int32_t alignment)
{
    format_->SetTextAlignment(static_cast<DWRITE_TEXT_ALIGNMENT>(alignment));
    return 0;
}

int32_t TextFormat::setParagraphAlignment(int32_t alignment)
{
    format_->SetParagraphAlignment(static_cast<DWRITE_PARAGRAPH_ALIGNMENT>(alignment));
    return 0;
}

int32_t TextFormat::setWordWrapping(int32_t wrapping)
{
    // The HRESULT from DirectWrite is returned as it is, so a rejected value reaches the caller,
    // unlike the two alignment setters above.
    return static_cast<int32_t>(format_->SetWordWrapping(static_cast<DWRITE_WORD_WRAPPING>(wrapping)));
}

MP1_SIZE TextFormat::layoutSize(IDWriteFactory* dwrite, IDWriteTextFormat* format, const std::wstring& text)
{
    ComPtr<IDWriteTextLayout> layout;
    DWRITE_TEXT_METRICS metrics{};
    // Any failure, in layout or in metrics, gives a size of 0 × 0.
    if (FAILED(dwrite->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format, 100000.0f,
                                        100000.0f, layout.GetAddressOf())) ||
        FAILED(layout->GetMetrics(&metrics)))
        return {0.0f, 0.0f};
    return {metrics.widthIncludingTrailingWhitespace, metrics.height};
}

void TextFormat::measureText(const char* text, int32_t byteLength, MP1_SIZE* out)
{
    if (out == nullptr)
        return;
    *out = layoutSize(dwrite_.Get(), format_.Get(), wideText(text, byteLength));
    // For example, a 20 DIP layout with a 3 DIP gap measures 17 off plain layout.
    if (!plainLayout_)
        out->height -= face_.layoutGap;
}

int32_t TextFormat::queryFontMetrics(MP1_FONT_METRICS* out)
{
    if (out != nullptr)
        *out = face_.metrics;
    return 0;
}

int32_t TextFormat::setLineSpacing(float spacing, float baseline)
{
    // Exactly -512 only changes plainLayout_. It never touches DirectWrite, and nothing turns
    // plain layout back on.
    if (spacing == -512.0f)
    {
        plainLayout_ = false;
        return 0;
    }
    if (!std::isfinite(spacing) || !std::isfinite(baseline))
        return vexa::MP_FAIL;
    // The font's own spacing takes no figures; DirectWrite refuses negative ones even then.
    if (spacing < 0.0f)
        return static_cast<int32_t>(format_->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_DEFAULT, 0.0f, 0.0f));
    return static_cast<int32_t>(
        format_->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, spacing, baseline));
}

MP1_FONT_METRICS TextFormat::fontMetrics(IDWriteTextFormat* format)
{
    ComPtr<IDWriteFontCollection> collection;
    if (FAILED(format->GetFontCollection(collection.GetAddressOf())) || collection == nullptr)
        return {};
    wchar_t family[256] = {};
    format->GetFontFamilyName(family, 256);
    UINT32 index = 0;
    BOOL exists = FALSE;
    // If the family is not found, the first family in the collection is used.
    collection->FindFamilyName(family, &index, &exists);
    ComPtr<IDWriteFontFamily> fontFamily;
    ComPtr<IDWriteFont> font;
    if (collection->GetFontFamilyCount() == 0 ||
        FAILED(collection->GetFontFamily(exists ? index : 0, fontFamily.GetAddressOf())) ||
        FAILED(fontFamily->GetFirstMatchingFont(format->GetFontWeight(), format->GetFontStretch(),
                                                format->GetFontStyle(), font.GetAddressOf())))
        return {};
    DWRITE_FONT_METRICS design{};
    font->GetMetrics(&design);
    // A zero here would divide by zero below.
    if (design.designUnitsPerEm == 0)
        return {};
    // For example, at size 16 with 2048 units per em, an ascent of 1854 units becomes 14.484375
    // DIPs.
    const float scale = format->GetFontSize() / design.designUnitsPerEm;
    return {design.ascent * scale,
            design.descent * scale,
            design.lineGap * scale,
            design.capHeight * scale,
            design.xHeight * scale,
            design.underlinePosition * scale,
            design.underlineThickness * scale,
            design.strikethroughPosition * scale,
            design.strikethroughThickness * scale};
}

} // namespace vexa::drawing
