/*
 * Turns the drawing API's font requests into Pango font descriptions and layouts. FontFace
 * resolves one font once: its description, its metrics and the extra height a one-line layout of
 * "A" has beyond ascent plus descent. TextFormat copies all three from a face and keeps its own
 * reference to the measuring context. It records alignment, wrapping and line spacing, and
 * layout() turns them into a PangoLayout that measureText() and drawing callers use. Every text
 * passes through validUtf8 before Pango sees it.
 */
#include "drawing/cairo/text_format.h"

#include "engine/util/float_to_int.h"

#include <cmath>
#include <cstring>

namespace vexa::drawing
{

using namespace VexaDrawing_API;

namespace
{

constexpr double kMeasuringBox = 100000.0; // DIPs: wide enough never to wrap a measured text

PangoWeight pangoWeight(int32_t weight)
{
    // Clamps into Pango's weight range and casts the number unchanged, e.g. 0 becomes 1, 1200
    // becomes 1000 and 700 stays 700.
    return static_cast<PangoWeight>(weight < 1 ? 1 : (weight > 1000 ? 1000 : weight));
}

PangoStyle pangoStyle(int32_t style)
{
    return style == MP1_FONT_STYLE_ITALIC    ? PANGO_STYLE_ITALIC
           : style == MP1_FONT_STYLE_OBLIQUE ? PANGO_STYLE_OBLIQUE
                                             : PANGO_STYLE_NORMAL;
}

PangoStretch pangoStretch(int32_t stretch)
{
    // The values run 1 (ultra-condensed) to 9 (ultra-expanded); 0 (undefined) reads as normal.
    if (stretch < MP1_FONT_STRETCH_ULTRA_CONDENSED || stretch > MP1_FONT_STRETCH_ULTRA_EXPANDED)
        return PANGO_STRETCH_NORMAL;
    // Pango's stretch values start at 0 for ultra-condensed, so each value moves down by one; the
    // middle value 5 becomes 4.
    return static_cast<PangoStretch>(stretch - 1);
}

} // namespace

std::string validUtf8(const char* text, int32_t byteLength)
{
    // Null text gives an empty string whatever the length says.
    if (text == nullptr)
        return {};
    const size_t length = byteLength < 0 ? std::strlen(text) : static_cast<size_t>(byteLength);
    // The glib call returns a newly allocated copy that is released with g_free once it is in the
    // std::string; the string is built from a C string, so a zero byte inside the text ends it
    // there.
    gchar* valid = g_utf8_make_valid(text, static_cast<gssize>(length));
    std::string result(valid);
    g_free(valid);
    return result;
}

// Builds the description, reads the face's metrics, then lays out one line of "A" the way a new
// format measures it, to find the gap between the logical line height and ascent plus descent.
FontFace::FontFace(PangoContext* measuring, const std::string& family, int32_t weight, int32_t style,
                   int32_t stretch, float size)
    : font_(pango_font_description_new())
{
    pango_font_description_set_family(font_, family.c_str());
    pango_font_description_set_weight(font_, pangoWeight(weight));
    pango_font_description_set_style(font_, pangoStyle(style));
    pango_font_description_set_stretch(font_, pangoStretch(stretch));
    // Absolute size is in Pango units, e.g. 16 DIPs is 16 * 1024.
    pango_font_description_set_absolute_size(font_, static_cast<double>(size) * PANGO_SCALE);
    metrics_ = faceMetrics(family, weight, style, stretch, size);
    // The height of a plain single-line layout, as a new format measures it.
    PangoLayout* one = pango_layout_new(measuring);
    pango_layout_set_font_description(one, font_);
    pango_layout_set_text(one, "A", 1);
    // The same wide box and wrap mode that measureText() uses with a new format's default
    // wrapping, so the gap found here matches those measurements.
    pango_layout_set_width(one, truncToInt32(kMeasuringBox * PANGO_SCALE));
    pango_layout_set_wrap(one, PANGO_WRAP_WORD_CHAR);
    PangoRectangle logical{};
    pango_layout_get_extents(one, nullptr, &logical);
    g_object_unref(one);
    // Converted to DIPs; e.g. a logical height of 24 with ascent 18.5 and descent 4.7 gives a gap
    // of 0.8. It is negative if the line is shorter than the metrics.
    layoutGap_ = static_cast<float>(logical.height) / PANGO_SCALE - (metrics_.ascent + metrics_.descent);
}

FontFace::~FontFace()
{
    pango_font_description_free(font_);
}

// The format takes its own copy of the description and a reference on the context, so after
// construction it does not depend on the face; the destructor releases both.
TextFormat::TextFormat(PangoContext* measuring, const std::string& family, const FontFace& face)
    : measuring_(static_cast<PangoContext*>(g_object_ref(measuring))),
      font_(pango_font_description_copy(face.description())), family_(family), metrics_(face.metrics()),
      layoutGap_(face.layoutGap())
{
}

TextFormat::~TextFormat()
{
    pango_font_description_free(font_);
    g_object_unref(measuring_);
}

int32_t TextFormat::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpTextFormat}, out);
}

int32_t TextFormat::setTextAlignment(int32_t alignment)
{
    // Values out of range are ignored, but the call still answers 0, unlike setWordWrapping().
    if (alignment >= MP1_TEXT_ALIGNMENT_LEADING && alignment <= MP1_TEXT_ALIGNMENT_JUSTIFIED)
        textAlignment_ = alignment;
    return 0;
}

int32_t TextFormat::setParagraphAlignment(int32_t alignment)
{
    if (alignment >= MP1_PARAGRAPH_ALIGNMENT_NEAR && alignment <= MP1_PARAGRAPH_ALIGNMENT_CENTER)
        paragraphAlignment_ = alignment;
    return 0;
}

int32_t TextFormat::setWordWrapping(int32_t wrapping)
{
    // Out of range fails and leaves the wrapping as it was.
    if (wrapping < MP1_WORD_WRAPPING_WRAP || wrapping > MP1_WORD_WRAPPING_CHARACTER)
        return vexa::MP_FAIL;
    wordWrapping_ = wrapping;
    return 0;
}

int32_t TextFormat::setLineSpacing(float spacing, float baseline)
{
    // -512 is the only value that turns plain layout off, and it leaves any uniform spacing as it
    // was. Every other value sets spacing: a negative or NaN spacing gives back the font's own
    // line height (-1), and 0 is kept but acts the same, since layout() only applies heights above
    // 0.
    if (spacing == -512.0f)
        plainLayout_ = false;
    else
    {
        uniformLineHeight_ = spacing >= 0.0f ? spacing : -1.0f;
        uniformBaseline_ = std::isfinite(baseline) ? baseline : 0.0f;
    }
    return 0;
}

double TextFormat::baselineShift(PangoLayout* layout) const
{
    if (!(uniformLineHeight_ > 0.0f))
        return 0.0;
    // Pango centres the font's line in the uniform height; every line sits alike, so moving the
    // layout by the first line's difference puts every baseline where it was asked.
    return uniformBaseline_ - static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
}

PangoLayout* TextFormat::layout(PangoContext* context, const char* text, int32_t byteLength,
                                double width) const
{
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font_);
    const std::string valid = validUtf8(text, byteLength);
    pango_layout_set_text(layout, valid.c_str(), static_cast<int>(valid.size()));
    // Width, wrap mode and alignment are set only when the format wraps and the width is positive;
    // otherwise the layout keeps Pango's defaults of no width limit and left alignment.
    if (wraps() && width > 0.0)
    {
        pango_layout_set_width(layout, truncToInt32(width * PANGO_SCALE));
        // Character wrapping breaks anywhere, whole-word wrapping only between words, and the
        // default wrapping between words unless a word alone is too wide.
        pango_layout_set_wrap(layout, wordWrapping_ == MP1_WORD_WRAPPING_CHARACTER    ? PANGO_WRAP_CHAR
                                      : wordWrapping_ == MP1_WORD_WRAPPING_WHOLE_WORD ? PANGO_WRAP_WORD
                                                                                      : PANGO_WRAP_WORD_CHAR);
        // Leading, justified and any other value align left; justified also turns justification on
        // below.
        pango_layout_set_alignment(layout, textAlignment_ == MP1_TEXT_ALIGNMENT_TRAILING ? PANGO_ALIGN_RIGHT
                                           : textAlignment_ == MP1_TEXT_ALIGNMENT_CENTER ? PANGO_ALIGN_CENTER
                                                                                         : PANGO_ALIGN_LEFT);
        pango_layout_set_justify(layout, textAlignment_ == MP1_TEXT_ALIGNMENT_JUSTIFIED);
    }
    if (uniformLineHeight_ > 0.0f)
    {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_line_height_new_absolute(
                                               truncToInt32(double{uniformLineHeight_} * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attributes);
        // The layout holds its own reference to the list, so this one can be dropped at once.
        pango_attr_list_unref(attributes);
    }
    return layout;
}

void TextFormat::measureText(const char* text, int32_t byteLength, MP1_SIZE* out)
{
    if (out == nullptr)
        return;
    // The wide box keeps a wrapping format from breaking lines at ordinary widths, while newlines
    // still start new lines.
    PangoLayout* measured = layout(measuring_, text, byteLength, kMeasuringBox);
    PangoRectangle logical{};
    pango_layout_get_extents(measured, nullptr, &logical);
    g_object_unref(measured);
    // The logical extents include trailing spaces and every line, converted from Pango units to
    // DIPs.
    out->width = static_cast<float>(logical.width) / PANGO_SCALE;
    out->height = static_cast<float>(logical.height) / PANGO_SCALE;
    if (!plainLayout_)
        out->height -= layoutGap_;
}

int32_t TextFormat::queryFontMetrics(MP1_FONT_METRICS* out)
{
    // A null pointer is ignored and the call still answers 0.
    if (out != nullptr)
        *out = metrics_;
    return 0;
}

} // namespace vexa::drawing
