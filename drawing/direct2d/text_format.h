#pragma once
// A text format on DirectWrite: family, weight, style, stretch and size, with the alignment,
// wrapping and line spacing its layouts use. [UI thread]

#include "drawing/counted.h"

#include <dwrite.h>
#include <wrl/client.h>

#include <string>

namespace vexa::drawing
{

// What a text format takes from its font, the same for every format of one family, weight, style,
// stretch and size: the face's metrics and the gap a plain layout puts above them. The factory
// makes one per font and keeps it for its life, so that formats made per label drawn neither look
// the font up nor measure it again.
struct FontFace
{
    MP1_FONT_METRICS metrics{};
    float layoutGap = 0.0f;
};

class TextFormat final : public RefCounted<VexaDrawing_API::IMpTextFormat>
{
public:
    // Holds references to both; `family` is the installed or substituted family.
    TextFormat(IDWriteFactory* dwrite, IDWriteTextFormat* format, const std::wstring& family,
               const FontFace& face);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setTextAlignment(int32_t alignment) override;
    int32_t setParagraphAlignment(int32_t alignment) override;
    int32_t setWordWrapping(int32_t wrapping) override;
    // Width with trailing white space and layout height, in DIPs; without the layout gap off plain
    // layout.
    void measureText(const char* text, int32_t byteLength, MP1_SIZE* out) override;
    int32_t queryFontMetrics(MP1_FONT_METRICS* out) override;
    // -512: plain layout off, nothing else changes; else uniform spacing when `spacing` >= 0, the
    // font's own when negative.
    int32_t setLineSpacing(float spacing, float baseline) override;

    IDWriteTextFormat* format() const { return format_.Get(); }
    bool plainLayout() const { return plainLayout_; }
    float layoutGap() const { return face_.layoutGap; }
    float ascent() const { return face_.metrics.ascent; }
    const std::wstring& family() const { return family_; }

    // The metrics of the font DirectWrite picks for `format`, in DIPs at its size; all zero when
    // none is found.
    static MP1_FONT_METRICS fontMetrics(IDWriteTextFormat* format);
    // The size of `text` laid out by `format` in a box too large to wrap, with trailing white space.
    static MP1_SIZE layoutSize(IDWriteFactory* dwrite, IDWriteTextFormat* format, const std::wstring& text);

private:
    ~TextFormat() override = default;

    Microsoft::WRL::ComPtr<IDWriteFactory> dwrite_;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> format_;
    std::wstring family_;
    FontFace face_;
    bool plainLayout_ = true;
};

} // namespace vexa::drawing
