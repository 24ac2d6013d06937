// The design metrics of a font face, read with FreeType from the file fontconfig picks.

#include "drawing/cairo/text_format.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace vexa::drawing
{

using namespace VexaDrawing_API;

namespace
{

// The top of a glyph above the baseline in design units, or 0 when the face lacks it.
float glyphTop(FT_Face face, char c)
{
    // The glyph is found through the face's character map. FT_LOAD_NO_SCALE keeps its bearing in
    // design units, so the caller applies the same size scale as for the other metrics. A failed
    // load gives 0 rather than an error.
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_NO_SCALE) != 0)
        return 0.0f;
    return static_cast<float>(face->glyph->metrics.horiBearingY);
}

MP1_FONT_METRICS readFace(FT_Face face, float size)
{
    MP1_FONT_METRICS m{};
    // Without units per em the scale below would divide by zero, so every metric stays 0.
    if (face->units_per_EM == 0)
        return m;
    // Converts design units to the requested size. For example, at size 20 with 2048 units per em,
    // a value of 1024 units becomes 10.
    const float scale = size / static_cast<float>(face->units_per_EM);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Cap height and x-height are read from the OS/2 table only at version 2 or later. A version
    // of 0xFFFF is treated like a missing table, and the tops of the glyphs 'H' and 'x' are used
    // in their place.
    const bool hasHeights = os2 != nullptr && os2->version >= 2 && os2->version != 0xFFFF;
    m.ascent = static_cast<float>(face->ascender) * scale;
    m.descent = static_cast<float>(-face->descender) * scale;
    // FreeType's descender is negative, so ascender minus descender is the full extent. For
    // example, ascender 1900, descender -500 and height 2600 leave a gap of 200 units.
    m.lineGap = static_cast<float>(face->height - (face->ascender - face->descender)) * scale;
    m.capHeight = (hasHeights ? static_cast<float>(os2->sCapHeight) : glyphTop(face, 'H')) * scale;
    m.xHeight = (hasHeights ? static_cast<float>(os2->sxHeight) : glyphTop(face, 'x')) * scale;
    m.underlinePosition = static_cast<float>(face->underline_position) * scale;
    m.underlineThickness = static_cast<float>(face->underline_thickness) * scale;
    // The strikeout fields are taken from any usable OS/2 table; without one, both stay 0.
    if (os2 != nullptr && os2->version != 0xFFFF)
    {
        m.strikethroughPosition = static_cast<float>(os2->yStrikeoutPosition) * scale;
        m.strikethroughThickness = static_cast<float>(os2->yStrikeoutSize) * scale;
    }
    return m;
}

} // namespace

MP1_FONT_METRICS faceMetrics(const std::string& family, int32_t weight, int32_t style, int32_t stretch,
                             float size)
{
    // Every failure along the way (no match, no file, a FreeType error) returns these zeroed
    // metrics.
    MP1_FONT_METRICS metrics{};
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The weight is clamped to 1..1000 before conversion, so 0 becomes 1 and 1500 becomes 1000.
    FcPatternAddInteger(wanted, FC_WEIGHT,
                        FcWeightFromOpenType(weight < 1 ? 1 : (weight > 1000 ? 1000 : weight)));
    FcPatternAddInteger(wanted, FC_SLANT,
                        style == MP1_FONT_STYLE_ITALIC    ? FC_SLANT_ITALIC
                        : style == MP1_FONT_STYLE_OBLIQUE ? FC_SLANT_OBLIQUE
                                                          : FC_SLANT_ROMAN);
    // Widths 50..200 for the stretches ultra-condensed..ultra-expanded.
    static constexpr int32_t kWidths[] = {100, 50, 62, 75, 87, 100, 113, 125, 150, 200};
    // A stretch outside 0..9 uses the first entry, 100, the same as stretch 0; stretch 3 asks for
    // width 75.
    FcPatternAddInteger(wanted, FC_WIDTH, kWidths[stretch >= 0 && stretch <= 9 ? stretch : 0]);
    // Configuration and default substitution fill in the request before FcFontMatch runs.
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    // The match is a separate pattern, so the request can be destroyed at once.
    FcPatternDestroy(wanted);
    FcChar8* file = nullptr;
    int index = 0;
    // The file string belongs to found, so found is destroyed only after FT_New_Face has opened
    // the path.
    if (found != nullptr && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
    {
        FcPatternGetInteger(found, FC_INDEX, 0, &index);
        FT_Library library = nullptr;
        // Each call creates and finishes its own FreeType library, so no FreeType state outlives
        // the call.
        if (FT_Init_FreeType(&library) == 0)
        {
            FT_Face face = nullptr;
            if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) == 0)
            {
                metrics = readFace(face, size);
                FT_Done_Face(face);
            }
            FT_Done_FreeType(library);
        }
    }
    if (found != nullptr)
        FcPatternDestroy(found);
    return metrics;
}

} // namespace vexa::drawing
