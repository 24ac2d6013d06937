#pragma once
// The drawing factory on Direct2D 1.1, DirectWrite and WIC: font families and text formats, stroke
// styles, path geometries and images. One lives in each drawing frame; it is not counted and
// outlives everything it makes. [UI thread]

#include "drawing/direct2d/text_format.h"

#include "sdk/drawing_api.h"

#include <d2d1_1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vexa::drawing
{

using Microsoft::WRL::ComPtr;

class Factory final : public VexaDrawing_API::IMpFactory2
{
public:
    // A platform factory that cannot be made leaves the factory without fonts, text and images:
    // what needs them answers failure.
    Factory();
    ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t createPathGeometry(VexaDrawing_API::IMpPathGeometry** out) override;
    // The family is used when installed (compared without regard to ASCII case), else its substitute.
    int32_t createTextFormat(const char* fontFamily, void* fontCollection, int32_t weight, int32_t style,
                             int32_t stretch, float size, void* locale,
                             VexaDrawing_API::IMpTextFormat** out) override;
    int32_t createBitmap(uint32_t width, uint32_t height, VexaDrawing_API::IMpBitmap** out) override;
    int32_t loadBitmapFromFile(const char* path, VexaDrawing_API::IMpBitmap** out) override;
    int32_t createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                              int32_t dashCount, VexaDrawing_API::IMpStrokeStyle** out) override;
    // The installed families' English names in the system collection's order.
    int32_t fontFamilyNameAt(int32_t index, vexa::IString* out) override;

    // Whether images are kept for an sRGB target (colours premultiplied in linear light). Set by the
    // drawing frame from its target; on at construction.
    bool srgb() const { return srgb_; }
    void setSrgb(bool srgb) { srgb_ = srgb; }

    ID2D1Factory1* d2d() const { return d2d_.Get(); }
    IDWriteFactory* dwrite() const { return dwrite_.Get(); }
    IWICImagingFactory* wic() const { return wic_.Get(); }

    // The family that stands in for `requested` (not installed), lower-cased: the font GDI's font
    // mapping picks for it through DirectWrite ("serif", "sans-serif", "cursive", "fantasy" and
    // "monospace", exactly so spelled, ask for their classic faces), cached; when that finds nothing
    // installed (Wine maps no names there), the face the system draws its dialogs' text in, a
    // sans-serif one (DirectWrite under Wine would draw an unknown family with no glyphs at all);
    // without that either, `requested` itself, for DirectWrite's own fallback to choose.
    std::wstring substitute(const std::wstring& requested, int32_t weight, float size);
    // How many fonts the text formats made so far use, each looked up and measured once.
    size_t fontFaceCount() const { return faces_.size(); }

private:
    // Family (installed or substituted, lower-cased), weight, style, stretch and size.
    using FaceKey = std::tuple<std::wstring, int32_t, int32_t, int32_t, float>;
    // At most this many fonts are kept; past it the cache starts again (a panel uses a handful).
    static constexpr size_t kMaxFaces = 256;

    // Null when DirectWrite refuses the font.
    const FontFace* fontFace(const FaceKey& key);
    bool installed(const std::wstring& lowerFamily) const;

    ComPtr<ID2D1Factory1> d2d_;
    ComPtr<IDWriteFactory> dwrite_;
    ComPtr<IWICImagingFactory> wic_;
    bool comStarted_ = false;
    std::vector<std::string> names_;
    std::vector<std::wstring> lowerNames_;
    std::map<std::wstring, std::wstring> substitutions_;
    std::wstring uiFace_; // lower-cased; empty when not installed
    std::map<FaceKey, std::unique_ptr<FontFace>> faces_;
    bool srgb_ = true;
};

} // namespace vexa::drawing
