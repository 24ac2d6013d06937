// BMP decoding of the Windows forms (an information header of 40 bytes or more): 1-, 4- and 8-bit
// palette images, uncompressed or run-length coded (RLE8, RLE4); 16-bit images (5-5-5, or any
// channel masks given as bit fields, such as 5-6-5); 24-bit; 32-bit, plain or with bit fields.
// Rows run bottom-up or top-down (run-length images only bottom-up). A 32- or 16-bit image keeps
// its alpha only when its header names an alpha mask; otherwise it is opaque, as the format has
// it. Pixels that a run-length image skips (a move, an early end of line or of the image) stay
// transparent; runs past a row's end are cut off there.

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/image_decoding.h"

#include <algorithm>
#include <array>
#include <bit>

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

constexpr size_t kFileHeader = 14;
constexpr uint32_t kRgb = 0;                     // uncompressed
constexpr uint32_t kRle8 = 1;                    // run-length coded, 8 bits a pixel
constexpr uint32_t kRle4 = 2;                    // run-length coded, 4 bits a pixel
constexpr uint32_t kBitFields = 3;               // uncompressed with channel masks
constexpr int64_t kRunLengthPixelsPerByte = 128; // a run's two bytes fill 255 pixels at most

// One channel of a 16- or 32-bit pixel, from its mask.
struct Channel
{
    uint32_t mask = 0;
    int32_t shift = 0;
    uint32_t maximum = 0; // the largest value the channel holds

    static Channel of(uint32_t mask)
    {
        Channel c;
        c.mask = mask;
        if (mask == 0)
            return c;
        c.shift = std::countr_zero(mask);
        c.maximum = mask >> c.shift;
        return c;
    }
    // The channel scaled to 0..255, rounded.
    uint8_t read(uint32_t pixel) const
    {
        if (maximum == 0)
            return 0;
        const uint64_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + maximum / 2) / maximum);
    }
};

struct Masks
{
    Channel red, green, blue, alpha;
    bool hasAlpha = false;
};

// An opaque premultiplied BGRA pixel, stored in the surface's byte order.
using Pixel = std::array<uint8_t, 4>;

class Canvas
{
public:
    Canvas(cairo_surface_t* surface, int32_t width, int64_t height, bool topDown)
        : data_(cairo_image_surface_get_data(surface)), stride_(cairo_image_surface_get_stride(surface)),
          width_(width), height_(height), topDown_(topDown)
    {
    }
    // `fileRow` counts rows in the file's order.
    void set(int64_t x, int64_t fileRow, const Pixel& p)
    {
        if (x < 0 || x >= width_ || fileRow < 0 || fileRow >= height_)
            return;
        const int64_t y = topDown_ ? fileRow : height_ - 1 - fileRow;
        uint8_t* to = data_ + y * stride_ + x * 4;
        for (int32_t c = 0; c < 4; ++c)
            to[c] = p[static_cast<size_t>(c)];
    }

private:
    uint8_t* data_;
    int64_t stride_;
    int64_t width_;
    int64_t height_;
    bool topDown_;
};

Pixel premultiplied(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return {premultiplyByte(b, a), premultiplyByte(g, a), premultiplyByte(r, a), a};
}

// Decodes a run-length stream (RLE8 when `nibbles` is false, else RLE4). Ends at the end-of-image
// code or where the stream ends.
void decodeRunLength(const uint8_t* p, const uint8_t* end, bool nibbles,
                     const std::array<Pixel, 256>& palette, Canvas& canvas, int64_t height)
{
    int64_t x = 0;
    int64_t row = 0;
    auto indexAt = [nibbles](uint8_t byte, int64_t i) -> uint8_t
    {
        if (!nibbles)
            return byte;
        return (i % 2 == 0) ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
    };
    while (end - p >= 2 && row < height)
    {
        const uint8_t count = p[0];
        const uint8_t value = p[1];
        p += 2;
        if (count > 0)
        {
            for (int64_t i = 0; i < count; ++i)
                canvas.set(x + i, row, palette[indexAt(value, i)]);
            x += count;
        }
        else if (value == 0) // end of line
        {
            x = 0;
            ++row;
        }
        else if (value == 1) // end of image
            return;
        else if (value == 2) // move right and up
        {
            if (end - p < 2)
                return;
            x += p[0];
            row += p[1];
            p += 2;
        }
        else // `value` pixels stored as they are, padded to a 16-bit word
        {
            const int64_t bytes = nibbles ? (value + 1) / 2 : value;
            if (end - p < bytes)
                return;
            for (int64_t i = 0; i < value; ++i)
                canvas.set(x + i, row, palette[indexAt(p[nibbles ? i / 2 : i], i)]);
            x += value;
            p += bytes + (bytes % 2);
        }
    }
}

} // namespace

cairo_surface_t* decodeBmp(const uint8_t* bytes, size_t size)
{
    if (size < kFileHeader + 40)
        return nullptr;
    const uint8_t* header = bytes + kFileHeader;
    const uint32_t headerSize = read32(header);
    const int32_t width = static_cast<int32_t>(read32(header + 4));
    const int32_t signedHeight = static_cast<int32_t>(read32(header + 8));
    const uint16_t bitCount = read16(header + 14);
    const uint32_t compression = read32(header + 16);
    const uint32_t paletteUsed = read32(header + 32);
    if (headerSize < 40 || headerSize > size - kFileHeader)
        return nullptr;
    const bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
    if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return nullptr;
    const bool runLength = (compression == kRle8 && bitCount == 8) || (compression == kRle4 && bitCount == 4);
    if (!(compression == kRgb || runLength ||
          (compression == kBitFields && (bitCount == 16 || bitCount == 32))))
        return nullptr;
    const bool topDown = signedHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(signedHeight) : signedHeight;
    // A run-length code of two bytes fills at most 255 pixels; pixels a stream skips stay
    // transparent, but an image the stream cannot fill is no image (and may ask for a gigabyte).
    const uint64_t pixelOffset = read32(bytes + 10);
    const int64_t streamBytes = pixelOffset < size ? static_cast<int64_t>(size - pixelOffset) : 0;
    const int64_t fileCanFill = runLength ? streamBytes * kRunLengthPixelsPerByte : kMaxImagePixels;
    if (!imageSizeAllowed(width, height, fileCanFill) || (topDown && runLength))
        return nullptr;

    // Bit fields follow a 40-byte header, or sit inside a longer one; the palette comes after both.
    uint64_t tableAt = kFileHeader + headerSize;
    Masks masks;
    if (compression == kBitFields)
    {
        if (kFileHeader + 40 + 12 > size)
            return nullptr;
        const uint8_t* fields = header + 40;
        masks.red = Channel::of(read32(fields));
        masks.green = Channel::of(read32(fields + 4));
        masks.blue = Channel::of(read32(fields + 8));
        if (headerSize >= 56)
            masks.alpha = Channel::of(read32(fields + 12));
        masks.hasAlpha = masks.alpha.mask != 0;
        if (headerSize == 40)
            tableAt += 12;
    }
    else if (bitCount == 16)
    {
        masks.red = Channel::of(0x7C00);
        masks.green = Channel::of(0x03E0);
        masks.blue = Channel::of(0x001F);
    }
    std::array<Pixel, 256> palette;
    palette.fill(Pixel{0, 0, 0, 255});
    if (paletted)
    {
        // Entries past the ones an index can reach are not read.
        const uint32_t entries = paletteUsed == 0 ? (1u << bitCount) : std::min(paletteUsed, 1u << bitCount);
        if (tableAt + uint64_t{entries} * 4 > size)
            return nullptr;
        for (uint32_t i = 0; i < entries; ++i)
        {
            const uint8_t* e = bytes + tableAt + i * 4;
            palette[i] = Pixel{e[0], e[1], e[2], 255};
        }
    }
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    if (pixelOffset > size || (!runLength && rowBytes * static_cast<uint64_t>(height) > size - pixelOffset))
        return nullptr;

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    Canvas canvas(surface, width, height, topDown);
    if (runLength)
        decodeRunLength(bytes + pixelOffset, bytes + size, compression == kRle4, palette, canvas, height);
    else
        for (int64_t row = 0; row < height; ++row)
        {
            const uint8_t* from = bytes + pixelOffset + rowBytes * static_cast<uint64_t>(row);
            for (int64_t x = 0; x < width; ++x)
            {
                if (paletted)
                {
                    const int64_t bit = x * bitCount;
                    const uint32_t index =
                        (from[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                    canvas.set(x, row, palette[index]);
                }
                else if (bitCount == 24 || (bitCount == 32 && compression == kRgb))
                {
                    const uint8_t* p = from + x * (bitCount / 8);
                    canvas.set(x, row, Pixel{p[0], p[1], p[2], 255});
                }
                else
                {
                    const uint32_t v = bitCount == 16 ? read16(from + x * 2) : read32(from + x * 4);
                    canvas.set(x, row,
                               premultiplied(masks.blue.read(v), masks.green.read(v), masks.red.read(v),
                                             masks.hasAlpha ? masks.alpha.read(v) : 255));
                }
            }
        }
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace vexa::drawing
