// BMP decoding: uncompressed 24- and 32-bit images, bottom-up or top-down. A 32-bit image keeps
// its alpha only when its header says the fourth byte is alpha (bit fields with an alpha mask);
// otherwise it is opaque, as the format has it.

#include "drawing/bitmap.h"
#include "drawing/image_decoding.h"

#include <cstring>

namespace vexa::drawing
{

namespace
{

uint32_t read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t kRgb = 0;       // uncompressed
constexpr uint32_t kBitFields = 3; // uncompressed with channel masks

} // namespace

cairo_surface_t* decodeBmp(const uint8_t* bytes, size_t size)
{
    constexpr size_t kFileHeader = 14;
    if (size < kFileHeader + 40)
        return nullptr;
    const uint8_t* header = bytes + kFileHeader;
    const uint32_t headerSize = read32(header);
    const uint64_t pixelOffset = read32(bytes + 10);
    const int32_t width = static_cast<int32_t>(read32(header + 4));
    const int32_t signedHeight = static_cast<int32_t>(read32(header + 8));
    const uint16_t bitCount = read16(header + 14);
    const uint32_t compression = read32(header + 16);
    if (headerSize < 40 || kFileHeader + headerSize > size || (bitCount != 24 && bitCount != 32))
        return nullptr;
    if (!(compression == kRgb || (compression == kBitFields && bitCount == 32)))
        return nullptr;
    const bool topDown = signedHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(signedHeight) : signedHeight;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return nullptr;
    bool hasAlpha = false;
    if (compression == kBitFields)
    {
        // The masks follow a 40-byte header, or sit inside a longer one.
        if (kFileHeader + 40 + 16 > size)
            return nullptr;
        const uint8_t* masks = header + 40;
        if (read32(masks) != 0x00FF0000 || read32(masks + 4) != 0x0000FF00 || read32(masks + 8) != 0x000000FF)
            return nullptr; // channel layouts other than the plain one are not read
        hasAlpha = headerSize >= 56 && read32(masks + 12) == 0xFF000000;
    }
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    if (pixelOffset > size || rowBytes * static_cast<uint64_t>(height) > size - pixelOffset)
        return nullptr;

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    const int32_t step = bitCount / 8;
    for (int64_t y = 0; y < height; ++y)
    {
        const uint8_t* from =
            bytes + pixelOffset + rowBytes * static_cast<uint64_t>(topDown ? y : height - 1 - y);
        uint8_t* to = data + y * stride;
        for (int32_t x = 0; x < width; ++x, from += step, to += 4)
        {
            const uint8_t alpha = hasAlpha ? from[3] : 255;
            for (int32_t c = 0; c < 3; ++c)
                to[c] = premultiplyByte(from[c], alpha);
            to[3] = alpha;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace vexa::drawing
