#pragma once
// The drawing factory on Cairo, Pango and fontconfig: font families and text formats, stroke styles,
// path geometries and images. One lives in each drawing frame; it is not counted and outlives
// everything it makes. [UI thread]

#include "drawing/cairo/font_families.h"
#include "drawing/cairo/text_format.h"

#include "sdk/drawing_api.h"

#include <pango/pango.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace vexa::drawing
{

class Factory final : public VexaDrawing_API::IMpFactory2
{
public:
    Factory();
    ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t createPathGeometry(VexaDrawing_API::IMpPathGeometry** out) override;
    int32_t createTextFormat(const char* fontFamily, void* fontCollection, int32_t weight, int32_t style,
                             int32_t stretch, float size, void* locale,
                             VexaDrawing_API::IMpTextFormat** out) override;
    int32_t createBitmap(uint32_t width, uint32_t height, VexaDrawing_API::IMpBitmap** out) override;
    int32_t loadBitmapFromFile(const char* path, VexaDrawing_API::IMpBitmap** out) override;
    int32_t createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                              int32_t dashCount, VexaDrawing_API::IMpStrokeStyle** out) override;
    int32_t fontFamilyNameAt(int32_t index, vexa::IString* out) override;

    // Whether images are kept for an sRGB target (colours premultiplied in linear light). Set by the
    // drawing frame from its target; on at construction.
    bool srgb() const { return srgb_; }
    void setSrgb(bool srgb) { srgb_ = srgb; }

    FontFamilies& families() { return families_; }
    // The font map that text is laid out and drawn with.
    PangoFontMap* fontMap() const { return fontMap_; }
    // A text context of the font map with the factory's font options, for new drawing contexts.
    // The caller unreferences it.
    PangoContext* createTextContext() const;

    // How many fonts the text formats made so far use, each matched and measured once.
    size_t fontFaceCount() const { return faces_.size(); }

private:
    // Family (after substitution), weight, style, stretch and size.
    using FaceKey = std::tuple<std::string, int32_t, int32_t, int32_t, float>;
    // At most this many fonts are kept; past it the cache starts again (a panel uses a handful).
    static constexpr size_t kMaxFaces = 256;

    const FontFace& fontFace(const FaceKey& key);

    FontFamilies families_;
    std::map<FaceKey, std::unique_ptr<FontFace>> faces_;
    PangoFontMap* fontMap_;
    PangoContext* measuring_;
    bool srgb_ = true;
};

} // namespace vexa::drawing
