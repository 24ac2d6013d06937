#pragma once
// Images in memory: Cairo image surfaces, 32 bits per pixel, bytes blue, green, red, alpha, colour
// premultiplied; and the pixel accesses that expose their bytes. [UI thread]

#include "drawing/counted.h"
#include "drawing/image_pixels.h"

#include <cairo.h>

namespace vexa::drawing
{

class Factory;

class Bitmap final : public RefCounted<VexaDrawing_API::IMpBitmap>
{
public:
    // Takes over `surface` (an ARGB32 image). An image of the factory's sRGB path has its colours
    // premultiplied again in linear light. `drawnInto`: the image of an off-screen context, which
    // has no copy of its own to give pixel access to.
    Bitmap(Factory* factory, cairo_surface_t* surface, bool drawnInto = false);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t getFactory(VexaDrawing_API::IMpFactory** out) override;
    // In DIPs: the pixel size over the image's device scale (1 but for off-screen images).
    MP1_SIZE getSize() override;
    // 0 with an access whose bytes are premultiplied or not as asked; -1 (null) for the image of an
    // off-screen context or while another access is open.
    int32_t openPixelAccess(VexaDrawing_API::IMpBitmapPixels** out, bool alphaPremultiplied) override;
    int32_t reservedBitmapOp() override { return 0; }
    int32_t getPixelSize(MP1_SIZE_U* out) override;
    int32_t openPixelAccessAs(VexaDrawing_API::IMpBitmapPixels** out, int32_t lockFlags) override;

    cairo_surface_t* surface() const { return surface_; }

private:
    friend class bitmapPixels;
    ~Bitmap() override;
    int32_t openAccess(VexaDrawing_API::IMpBitmapPixels** out, bool premultiplied, int32_t lockFlags,
                       int32_t formatCode);

    Factory* factory_;
    cairo_surface_t* surface_;
    bool drawnInto_;
    bool accessOpen_ = false;
};

class bitmapPixels final : public RefCounted<VexaDrawing_API::IMpBitmapPixels>
{
public:
    // Un-premultiplies the bytes when `premultiplied` is false; holds a reference to the image.
    bitmapPixels(Bitmap* image, bool premultiplied, int32_t lockFlags, int32_t formatCode);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    uint8_t* pixelData() override { return data_; }
    int32_t rowStride() override { return stride_; }
    int32_t pixelFormat() override { return formatCode_; }

private:
    // Premultiplies again what was un-premultiplied and hands the bytes back to the image.
    ~bitmapPixels() override;

    Bitmap* image_;
    bool premultiplied_;
    int32_t lockFlags_;
    int32_t formatCode_;
    uint8_t* data_;
    int32_t stride_;
    int32_t height_;
};

} // namespace vexa::drawing
