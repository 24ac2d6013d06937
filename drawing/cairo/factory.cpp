/*
 * Implements the Cairo drawing factory: it checks arguments, then makes path geometries, text
 * formats, bitmaps and stroke styles, each given the factory pointer, and reads font family names
 * from its FontFamilies list. Construction makes a Pango font map and one measuring text context
 * from it, and every text format measures through that shared context. Text formats take their
 * face from a cache keyed by family, weight, style, stretch and size, so each font is matched and
 * measured once until the cache starts again. The create and load methods other than
 * createPathGeometry clear the out pointer first, so a refused call leaves it null.
 */
#include "drawing/cairo/factory.h"

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/image_decoding.h"
#include "drawing/cairo/path_geometry.h"
#include "drawing/cairo/stroke_style.h"
#include "drawing/cairo/text_format.h"

#include <pango/pangocairo.h>

#include <cstdio>
#include <vector>

namespace vexa::drawing
{

using namespace VexaDrawing_API;
using VexaDrawing_API::IMpFactory; // not the module factory of vexa

namespace
{

// 256 shifted left by 20 bits is 256 MiB; a file over this is not read at all.
constexpr size_t kMaxImageFileBytes = 256u << 20; // larger files are not images we draw

// The whole file, or empty when it cannot be read or is too large.
std::vector<uint8_t> readFile(const char* path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return bytes;
    // The size comes from seeking to the end. A size of 0, an ftell error (-1) or a size over the
    // cap leaves the bytes empty, and the caller passes that empty buffer on to decoding.
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        const long size = std::ftell(file);
        if (size > 0 && static_cast<size_t>(size) <= kMaxImageFileBytes && std::fseek(file, 0, SEEK_SET) == 0)
        {
            bytes.resize(static_cast<size_t>(size));
            // A short read throws away everything, so a truncated file is never handed on as if it
            // were whole.
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
                bytes.clear();
        }
    }
    std::fclose(file);
    return bytes;
}

} // namespace

Factory::Factory() : fontMap_(pango_cairo_font_map_new()), measuring_(nullptr)
{
    // createTextContext reads fontMap_, so the map must be set in the initializer list before this
    // call; measuring_ is null only until this line.
    measuring_ = createTextContext();
}

Factory::~Factory()
{
    // Released in the reverse order of creation: the measuring context came from the font map.
    g_object_unref(measuring_);
    g_object_unref(fontMap_);
}

PangoContext* Factory::createTextContext() const
{
    PangoContext* context = pango_font_map_create_context(fontMap_);
    // Unhinted outlines and metrics: text measures the same at every position and scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Glyphs keep their fractional advances: rounded to whole DIPs they would drift from the
    // layout by up to half a DIP a glyph, and a DIP is several device pixels on a scaled screen.
    pango_context_set_round_glyph_positions(context, FALSE);
    return context;
}

int32_t Factory::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    // All three interface IDs get the same object through IMpFactory2. No reference is added
    // because the factory is not counted.
    if (iid == IID_IMpFactory || iid == IID_IMpFactory2 || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<IMpFactory2*>(this);
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t Factory::createPathGeometry(IMpPathGeometry** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = new Geometry(this);
    return 0;
}

int32_t Factory::createTextFormat(const char* fontFamily, void*, int32_t weight, int32_t style,
                                  int32_t stretch, float size, void*, IMpTextFormat** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // The negated comparison also refuses NaN, since NaN fails every comparison. Sizes over 100000
    // are refused too, such as 1e9 in the tests.
    if (!(size > 0.0f) || size > 100000.0f)
        return vexa::MP_FAIL;
    // The name is made valid UTF-8 before any lookup. A null name becomes the empty string, which
    // is then looked up like any other name.
    std::string family = fontFamily != nullptr ? validUtf8(fontFamily, -1) : std::string();
    // An installed family is kept as spelled, whatever its case; otherwise the substitute for that
    // name and weight replaces it. This way the face key holds the family actually drawn.
    if (!families_.contains(family))
        family = families_.substitute(family, weight);
    const FontFace& face = fontFace({family, weight, style, stretch, size});
    *out = new TextFormat(measuring_, family, face);
    return 0;
}

// Returns the cached face for the key, or builds one through measuring_. The reference stays valid
// only until the cache is next cleared.
const FontFace& Factory::fontFace(const FaceKey& key)
{
    auto found = faces_.find(key);
    if (found != faces_.end())
        return *found->second;
    // Reaching kMaxFaces (256) empties the whole cache instead of dropping one face, so the 257th
    // distinct font starts a fresh map.
    if (faces_.size() >= kMaxFaces)
        faces_.clear(); // formats keep copies of what they took
    const auto& [family, weight, style, stretch, size] = key;
    auto face = std::make_unique<FontFace>(measuring_, family, weight, style, stretch, size);
    // Each face sits behind a unique_ptr, so its address stays fixed while the map grows.
    return *faces_.emplace(key, std::move(face)).first->second;
}

int32_t Factory::createBitmap(uint32_t width, uint32_t height, IMpBitmap** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // Zero or oversized sides are refused before Cairo allocates anything.
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return vexa::MP_FAIL;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports a failed creation through an error surface rather than null, so the status is
    // checked and that surface is destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return vexa::MP_FAIL;
    }
    *out = new Bitmap(this, surface);
    return 0;
}

int32_t Factory::loadBitmapFromFile(const char* path, IMpBitmap** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    if (path == nullptr)
        return vexa::MP_FAIL;
    const std::vector<uint8_t> bytes = readFile(path);
    // An unreadable or oversized file reaches decoding as an empty buffer. A null surface from
    // decoding is the only failure reported here.
    cairo_surface_t* surface = decodeImage(bytes.data(), bytes.size());
    if (surface == nullptr)
        return vexa::MP_FAIL;
    *out = new Bitmap(this, surface);
    return 0;
}

int32_t Factory::createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                                   int32_t dashCount, IMpStrokeStyle** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // dashes may be null only when dashCount is 0. A negative count is refused before the vector
    // copies dashCount values from the array.
    if (properties == nullptr || dashCount < 0 || (dashCount > 0 && dashes == nullptr))
        return vexa::MP_FAIL;
    *out = new StrokeStyle(this, *properties, std::vector<float>(dashes, dashes + dashCount));
    return 0;
}

int32_t Factory::fontFamilyNameAt(int32_t index, vexa::IString* out)
{
    const std::vector<std::string>& names = families_.names();
    // A negative index or one at the list's size or past it fails. The name is copied as bytes
    // with an explicit length.
    if (out == nullptr || index < 0 || static_cast<size_t>(index) >= names.size())
        return vexa::MP_FAIL;
    out->assignBytes(names[static_cast<size_t>(index)].data(),
                     static_cast<int32_t>(names[static_cast<size_t>(index)].size()));
    return 0;
}

} // namespace vexa::drawing
