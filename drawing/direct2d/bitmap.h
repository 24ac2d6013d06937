#pragma once
// Images: kept in memory as WIC images (32 bits per pixel, premultiplied blue, green, red, alpha)
// with a Direct2D copy made for the drawing context that draws them; and the pixel accesses that
// lock their bytes. [UI thread]

#include "drawing/counted.h"

#include <d2d1_1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <string>

namespace vexa::drawing
{

class Factory;

// A lock on a whole WIC image; no data when the lock failed.
struct LockedPixels
{
    Microsoft::WRL::ComPtr<IWICBitmapLock> lock;
    uint8_t* data = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};
LockedPixels lockPixels(IWICBitmap* image, int32_t lockFlags);

class Bitmap final : public RefCounted<VexaDrawing_API::IMpBitmap>
{
public:
    // An image in memory. An image of the factory's sRGB path has its colours premultiplied again
    // in linear light.
    Bitmap(Factory* factory, IWICBitmap* image);
    // The image of an off-screen context: only its Direct2D bitmap, no copy in memory.
    Bitmap(Factory* factory, ID2D1Bitmap* drawn, ID2D1DeviceContext* context);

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

    // The Direct2D copy for drawing in `context`, made again when the context changes; null when it
    // cannot be made.
    ID2D1Bitmap* nativeFor(ID2D1DeviceContext* context);

private:
    friend class bitmapPixels;
    ~Bitmap() override = default;
    int32_t openAccess(VexaDrawing_API::IMpBitmapPixels** out, bool premultiplied, int32_t lockFlags,
                       int32_t formatCode);

    Factory* factory_;
    Microsoft::WRL::ComPtr<IWICBitmap> image_;
    Microsoft::WRL::ComPtr<ID2D1Bitmap> copy_;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> copyContext_;
    bool accessOpen_ = false;
};

class bitmapPixels final : public RefCounted<VexaDrawing_API::IMpBitmapPixels>
{
public:
    // Locks the whole image; un-premultiplies the bytes when `premultiplied` is false; holds a
    // reference to the image. A failed lock leaves no data (null).
    bitmapPixels(Bitmap* image, bool premultiplied, int32_t lockFlags, int32_t formatCode);

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    uint8_t* pixelData() override { return pixels_.data; }
    int32_t rowStride() override { return pixels_.stride; }
    int32_t pixelFormat() override { return formatCode_; }

private:
    // Premultiplies again what was un-premultiplied; after a write, uploads the bytes to the image's
    // Direct2D copy (when it has one), so the next paint shows them.
    ~bitmapPixels() override;

    Bitmap* image_;
    bool premultiplied_;
    int32_t lockFlags_;
    int32_t formatCode_;
    LockedPixels pixels_;
};

// The first frame of the image file at `path`, converted to premultiplied BGRA in memory; null when
// it cannot be read or its size is not allowed (imageSizeAllowed: WIC reads many formats, some of
// which can code any number of pixels in a few bytes, so only the overall limit holds).
Microsoft::WRL::ComPtr<IWICBitmap> decodeImageFile(IWICImagingFactory* wic, const std::wstring& path);

} // namespace vexa::drawing
