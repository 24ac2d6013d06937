/*
 * Loads image files into premultiplied BGRA WIC images, wraps them as Bitmap objects for drawing,
 * and gives locked access to their bytes. A Bitmap either owns a WIC image and makes a Direct2D
 * copy for whichever device context asks, or holds only the Direct2D bitmap of an off-screen
 * context. bitmapPixels locks the WIC bytes, optionally un-premultiplies them, and on its final
 * release restores them and uploads writes to the Direct2D copy. Bitmap and bitmapPixels share
 * accessOpen_, which keeps a Bitmap to one open access at a time.
 */
#include "drawing/direct2d/bitmap.h"

#include "drawing/direct2d/factory.h"
#include "drawing/image_pixels.h"
#include "drawing/jpeg_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

using namespace VexaDrawing_API;
using Microsoft::WRL::ComPtr;

namespace vexa::drawing
{

using VexaDrawing_API::IMpFactory; // not the module factory of vexa
namespace
{

// These equal WIC's read and write lock bits, so lockPixels can pass them through after masking.
constexpr int32_t kLockRead = 1;
constexpr int32_t kLockWrite = 2;

} // namespace

// The lock spans the whole image, and any failed step returns an empty LockedPixels with null
// data. The bytes stay valid only while the returned lock lives.
LockedPixels lockPixels(IWICBitmap* image, int32_t lockFlags)
{
    LockedPixels locked;
    UINT width = 0, height = 0;
    image->GetSize(&width, &height);
    const WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    UINT stride = 0, size = 0;
    BYTE* data = nullptr;
    // WIC refuses a lock without read or write; the image is always locked for reading at least.
    const DWORD flags = static_cast<DWORD>(lockFlags & (kLockRead | kLockWrite)) | WICBitmapLockRead;
    if (FAILED(image->Lock(&whole, flags, locked.lock.GetAddressOf())) ||
        FAILED(locked.lock->GetStride(&stride)) || FAILED(locked.lock->GetDataPointer(&size, &data)))
        return {};
    locked.data = data;
    locked.stride = static_cast<int32_t>(stride);
    locked.width = static_cast<int32_t>(width);
    locked.height = static_cast<int32_t>(height);
    return locked;
}

// The bytes are rewritten in place once, at construction, before any Direct2D copy exists. If the
// lock fails, the image stays as decoded.
Bitmap::Bitmap(Factory* factory, IWICBitmap* image) : factory_(factory), image_(image)
{
    if (!factory_->srgb())
        return;
    const LockedPixels pixels = lockPixels(image_.Get(), kLockRead | kLockWrite);
    if (pixels.data != nullptr)
        premultiplyInLinearLight(pixels.data, pixels.stride, pixels.height);
}

// A null image_ marks this kind of Bitmap; getSize, getPixelSize, openAccess and nativeFor all
// branch on it.
Bitmap::Bitmap(Factory* factory, ID2D1Bitmap* drawn, ID2D1DeviceContext* context)
    : factory_(factory), copy_(drawn), copyContext_(context)
{
}

int32_t Bitmap::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpBitmap}, out);
}

int32_t Bitmap::getFactory(IMpFactory** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = factory_;
    return 0;
}

MP1_SIZE Bitmap::getSize()
{
    if (image_ == nullptr)
    {
        // Direct2D's DIP size, so the off-screen context's scale applies.
        const D2D1_SIZE_F size = copy_->GetSize();
        return {size.width, size.height};
    }
    MP1_SIZE_U pixels{};
    getPixelSize(&pixels);
    return {static_cast<float>(pixels.width), static_cast<float>(pixels.height)};
}

int32_t Bitmap::getPixelSize(MP1_SIZE_U* out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (image_ == nullptr)
    {
        const D2D1_SIZE_U size = copy_->GetPixelSize();
        *out = {size.width, size.height};
        return 0;
    }
    UINT width = 0, height = 0;
    image_->GetSize(&width, &height);
    *out = {width, height};
    return 0;
}

int32_t Bitmap::openPixelAccess(IMpBitmapPixels** out, bool alphaPremultiplied)
{
    return openAccess(out, alphaPremultiplied, kLockRead | kLockWrite, 1);
}

int32_t Bitmap::openPixelAccessAs(IMpBitmapPixels** out, int32_t lockFlags)
{
    // This form always hands out premultiplied bytes, and the format code it reports depends on
    // the factory's sRGB path.
    return openAccess(out, true, lockFlags, factory_->srgb() ? 4 : 3);
}

int32_t Bitmap::openAccess(IMpBitmapPixels** out, bool premultiplied, int32_t lockFlags, int32_t formatCode)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // One access at a time: a second un-premultiplied view of the same bytes would convert them twice.
    if (image_ == nullptr || accessOpen_)
        return vexa::MP_FAIL;
    auto* access = new bitmapPixels(this, premultiplied, lockFlags, formatCode);
    if (access->pixelData() == nullptr)
    {
        access->release();
        return vexa::MP_FAIL;
    }
    *out = access;
    return 0;
}

ID2D1Bitmap* Bitmap::nativeFor(ID2D1DeviceContext* context)
{
    // The copy is reused while the context is the same. A failed creation is kept for that
    // context, so later calls with it return null without retrying.
    if (context == copyContext_.Get() || image_ == nullptr)
        return copy_.Get();
    copy_.Reset();
    copyContext_ = context;
    D2D1_BITMAP_PROPERTIES properties{};
    properties.pixelFormat = context->GetPixelFormat();
    // The WIC bytes are already premultiplied, and 96 DPI maps one pixel to one DIP.
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_PREMULTIPLIED;
    properties.dpiX = 96.0f;
    properties.dpiY = 96.0f;
    if (FAILED(context->CreateBitmapFromWicBitmap(image_.Get(), &properties, copy_.GetAddressOf())))
        copy_.Reset();
    return copy_.Get();
}

bitmapPixels::bitmapPixels(Bitmap* image, bool premultiplied, int32_t lockFlags, int32_t formatCode)
    : image_(image), premultiplied_(premultiplied), lockFlags_(lockFlags), formatCode_(formatCode)
{
    image_->addRef();
    // The flag is set before locking, so a failed access also holds it; openAccess releases that
    // access at once, and the destructor clears the flag.
    image_->accessOpen_ = true;
    pixels_ = lockPixels(image_->image_.Get(), lockFlags);
    if (!premultiplied_ && pixels_.data != nullptr)
        unpremultiplyPixels(pixels_.data, pixels_.stride, pixels_.height);
}

// Bytes are premultiplied again before the upload, so the Direct2D copy gets the format it was
// made with.
bitmapPixels::~bitmapPixels()
{
    if (pixels_.data != nullptr)
    {
        if (!premultiplied_)
            premultiplyPixels(pixels_.data, pixels_.stride, pixels_.height);
        if ((lockFlags_ & kLockWrite) != 0 && image_->copy_ != nullptr)
        {
            const D2D1_RECT_U whole{0, 0, static_cast<UINT32>(pixels_.width),
                                    static_cast<UINT32>(pixels_.height)};
            image_->copy_->CopyFromMemory(&whole, pixels_.data, static_cast<UINT32>(pixels_.stride));
        }
    }
    // The WIC lock is dropped before the image is released, because that release may delete the
    // Bitmap and its WIC image.
    pixels_ = {};
    image_->accessOpen_ = false;
    image_->release();
}

int32_t bitmapPixels::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery(this, iid, {IID_IMpBitmapPixels}, out);
}

ComPtr<IWICBitmap> decodeImageFile(IWICImagingFactory* wic, const std::wstring& path)
{
    // Read whole, as the other form reads it: a JPEG whose data cannot hold what its header declares
    // is refused before any decoder sees it (WIC under Wine decodes a JPEG in full as it opens it).
    std::vector<uint8_t> bytes;
    if (std::ifstream file{std::filesystem::path(path), std::ios::binary})
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // An unopenable file leaves bytes empty. A size beyond DWORD cannot be passed to
    // InitializeFromMemory.
    if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max())
        return nullptr;
    // FF D8 FF begins a JPEG (start-of-image marker then another marker), so only JPEG data gets
    // this extra check.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF &&
        !jpegDataCanHoldItsImage(bytes.data(), bytes.size()))
        return nullptr;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    ComPtr<IWICBitmap> image;
    UINT width = 0, height = 0;
    // The stream reads from bytes, a local that lives until the conversion below has finished
    // copying.
    if (FAILED(wic->CreateStream(stream.GetAddressOf())) ||
        FAILED(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()))) ||
        FAILED(wic->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                            decoder.GetAddressOf())) ||
        FAILED(decoder->GetFrame(0, frame.GetAddressOf())) || FAILED(frame->GetSize(&width, &height)) ||
        !imageSizeAllowed(width, height, kMaxImagePixels) ||
        FAILED(wic->CreateFormatConverter(converter.GetAddressOf())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)) ||
        FAILED(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                 image.GetAddressOf())))
        return nullptr;
    // In bands, so that a decoder that decodes as it is asked stops at the first band it cannot
    // decode: a damaged file costs what it holds, not what its header declares.
    const LockedPixels pixels = lockPixels(image.Get(), kLockWrite);
    if (pixels.data == nullptr)
        return nullptr;
    constexpr UINT kBandRows = 16;
    // For example, height 40 gives bands at top 0, 16 and 32, with 16, 16 and 8 rows.
    for (UINT top = 0; top < height; top += kBandRows)
    {
        const UINT rows = std::min(kBandRows, height - top);
        const WICRect band{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
        const UINT stride = static_cast<UINT>(pixels.stride);
        // Each band is written at top times stride into the locked buffer, with a buffer size of
        // just that band's rows.
        if (FAILED(converter->CopyPixels(&band, stride, stride * rows, pixels.data + size_t{top} * stride)))
            return nullptr;
    }
    return image;
}

} // namespace vexa::drawing
