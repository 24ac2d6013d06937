#pragma once
// A text format on Pango: family, weight, style, stretch and size, with the alignment, wrapping and
// line spacing its layouts use. [UI thread]

#include "drawing/counted.h"

#include <pango/pango.h>

#include <string>

namespace vexa::drawing
{

// What a text format takes from its font, the same for every format of one family, weight, style,
// stretch and size: the Pango description, the face's metrics (fontconfig's match, read with
// FreeType) and the gap a plain layout puts above them. The factory makes one per font and keeps it
// for its life, so that formats made per label drawn neither match nor open a face again.
class FontFace
{
public:
    // `family` is the installed or substituted family; size in DIPs.
    FontFace(PangoContext* measuring, const std::string& family, int32_t weight, int32_t style,
             int32_t stretch, float size);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const PangoFontDescription* description() const { return font_; }
    const MP1_FONT_METRICS& metrics() const { return metrics_; }
    float layoutGap() const { return layoutGap_; }

private:
    PangoFontDescription* font_;
    MP1_FONT_METRICS metrics_{};
    float layoutGap_ = 0.0f;
};

class TextFormat final : public RefCounted<VexaDrawing_API::IMpTextFormat>
{
public:
    // `measuring` is the factory's text context, referenced for the format's life. `family` is the
    // face's installed or substituted family.
    TextFormat(PangoContext* measuring, const std::string& family, const FontFace& face);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t setTextAlignment(int32_t alignment) override;
    int32_t setParagraphAlignment(int32_t alignment) override;
    int32_t setWordWrapping(int32_t wrapping) override;
    void measureText(const char* text, int32_t byteLength, MP1_SIZE* out) override;
    int32_t queryFontMetrics(MP1_FONT_METRICS* out) override;
    int32_t setLineSpacing(float spacing, float baseline) override;

    // A layout of `text` in `context` with this format; wrapped to `width` DIPs when the format
    // wraps, else a single line per paragraph. The caller unreferences it.
    PangoLayout* layout(PangoContext* context, const char* text, int32_t byteLength, double width) const;

    int32_t textAlignment() const { return textAlignment_; }
    int32_t paragraphAlignment() const { return paragraphAlignment_; }
    // How far to move `layout` (made by layout()) down so that its first baseline lies where the
    // uniform line spacing's baseline puts it; 0 without uniform spacing.
    double baselineShift(PangoLayout* layout) const;
    bool wraps() const { return wordWrapping_ != MP1_WORD_WRAPPING_NO_WRAP; }
    // Off after setLineSpacing(-512): heights then leave out the gap above the first line.
    bool plainLayout() const { return plainLayout_; }
    float layoutGap() const { return layoutGap_; }
    float ascent() const { return metrics_.ascent; }
    const std::string& family() const { return family_; }

private:
    ~TextFormat() override;

    PangoContext* measuring_;
    PangoFontDescription* font_;
    std::string family_;
    MP1_FONT_METRICS metrics_{};
    int32_t textAlignment_ = MP1_TEXT_ALIGNMENT_LEADING;
    int32_t paragraphAlignment_ = MP1_PARAGRAPH_ALIGNMENT_NEAR;
    int32_t wordWrapping_ = MP1_WORD_WRAPPING_WRAP;
    float uniformLineHeight_ = -1.0f; // negative: the font's own line height
    float uniformBaseline_ = 0.0f;    // from the top of each line, with a uniform line height
    bool plainLayout_ = true;
    float layoutGap_ = 0.0f;
};

// The font metrics of the face fontconfig picks for the description, in DIPs at its size; all zero
// when no face is found.
MP1_FONT_METRICS faceMetrics(const std::string& family, int32_t weight, int32_t style, int32_t stretch,
                             float size);

// The text as valid UTF-8: a negative length reads to the terminating zero; invalid sequences
// become replacement characters.
std::string validUtf8(const char* text, int32_t byteLength);

} // namespace vexa::drawing
