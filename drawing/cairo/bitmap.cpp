/*
 * Wraps a Cairo image surface, which each Bitmap owns and destroys, as an API image and hands its
 * bytes out through bitmapPixels accesses. Both openPixelAccess and openPixelAccessAs go through
 * openAccess, which allows one access at a time and none on the image of an off-screen context. An
 * access holds a reference to its image and marks it open; its destructor premultiplies again what
 * it un-premultiplied, marks the surface dirty when the bytes may have changed, and clears the
 * mark. Direct work on the bytes follows cairo_surface_flush and is followed by
 * cairo_surface_mark_dirty, so Cairo's pending drawing lands first and its cached copies are
 * dropped after.
 */
#include "drawing/cairo/bitmap.h"

#include "drawing/cairo/factory.h"
#include "drawing/image_pixels.h"

namespace vexa::drawing
{

using namespace VexaDrawing_API;
using VexaDrawing_API::IMpFactory; // not the module factory of vexa

namespace
{

// Bits of lockFlags; only kLockWrite decides anything here, in the access's destructor.
constexpr int32_t kLockRead = 1;
constexpr int32_t kLockWrite = 2;

} // namespace

Bitmap::Bitmap(Factory* factory, cairo_surface_t* surface, bool drawnInto)
    : factory_(factory), surface_(surface), drawnInto_(drawnInto)
{
    // Images of off-screen contexts are left as Cairo draws them; only other images on the sRGB
    // path are converted.
    if (!drawnInto_ && factory_->srgb())
    {
        cairo_surface_flush(surface_);
        premultiplyInLinearLight(cairo_image_surface_get_data(surface_),
                                 cairo_image_surface_get_stride(surface_),
                                 cairo_image_surface_get_height(surface_));
        cairo_surface_mark_dirty(surface_);
    }
}

Bitmap::~Bitmap()
{
    cairo_surface_destroy(surface_);
}

int32_t Bitmap::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpBitmap}, out);
}

int32_t Bitmap::getFactory(IMpFactory** out)
{
    *out = factory_;
    return 0;
}

MP1_SIZE Bitmap::getSize()
{
    // In DIPs: the image of an off-screen context on a scaled screen has more pixels than DIPs.
    double sx = 1.0, sy = 1.0;
    // Stays 1 unless the surface was given a device scale: 200 pixels at scale 2 report 100 DIPs.
    cairo_surface_get_device_scale(surface_, &sx, &sy);
    return {static_cast<float>(cairo_image_surface_get_width(surface_) / sx),
            static_cast<float>(cairo_image_surface_get_height(surface_) / sy)};
}

int32_t Bitmap::getPixelSize(MP1_SIZE_U* out)
{
    *out = {static_cast<uint32_t>(cairo_image_surface_get_width(surface_)),
            static_cast<uint32_t>(cairo_image_surface_get_height(surface_))};
    return 0;
}

int32_t Bitmap::openPixelAccess(IMpBitmapPixels** out, bool alphaPremultiplied)
{
    // Always readable and writable, with format code 1.
    return openAccess(out, alphaPremultiplied, kLockRead | kLockWrite, 1);
}

int32_t Bitmap::openPixelAccessAs(IMpBitmapPixels** out, int32_t lockFlags)
{
    // Always premultiplied; format code 4 on the sRGB path, 3 otherwise.
    return openAccess(out, true, lockFlags, factory_->srgb() ? 4 : 3);
}

int32_t Bitmap::openAccess(IMpBitmapPixels** out, bool premultiplied, int32_t lockFlags, int32_t formatCode)
{
    // The out pointer is nulled before the refusals below, so every later failure leaves it null.
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // One access at a time: a second un-premultiplied view of the same bytes would convert them twice.
    if (drawnInto_ || accessOpen_)
        return vexa::MP_FAIL;
    *out = new bitmapPixels(this, premultiplied, lockFlags, formatCode);
    return 0;
}

bitmapPixels::bitmapPixels(Bitmap* image, bool premultiplied, int32_t lockFlags, int32_t formatCode)
    : image_(image), premultiplied_(premultiplied), lockFlags_(lockFlags), formatCode_(formatCode)
{
    // The reference keeps the image, and with it the bytes in data_, alive until the destructor
    // releases it.
    image_->addRef();
    image_->accessOpen_ = true;
    cairo_surface_flush(image_->surface_);
    data_ = cairo_image_surface_get_data(image_->surface_);
    stride_ = cairo_image_surface_get_stride(image_->surface_);
    height_ = cairo_image_surface_get_height(image_->surface_);
    // In place, as there is no copy: a second access opened now would see bytes already converted.
    if (!premultiplied_)
        unpremultiplyPixels(data_, stride_, height_);
}

bitmapPixels::~bitmapPixels()
{
    if (!premultiplied_)
        premultiplyPixels(data_, stride_, height_);
    // A read-only premultiplied access changed nothing, so Cairo's cached copies stay valid.
    if ((lockFlags_ & kLockWrite) != 0 || !premultiplied_)
        cairo_surface_mark_dirty(image_->surface_);
    image_->accessOpen_ = false;
    image_->release();
}

int32_t bitmapPixels::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpBitmapPixels}, out);
}

} // namespace vexa::drawing
