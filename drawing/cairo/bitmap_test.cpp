#include "drawing/cairo/bitmap.h"

#include "drawing/cairo/factory.h"
#include "drawing/cairo/testing/drawing_test_setup.h"
#include "sdk/drawing_holders.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <cstdio> // before jpeglib.h, which needs FILE
#include <jpeglib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace VexaDrawing_API;
using vexa::drawing::Factory;

namespace
{

class Images : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { drawing_testing::useTestFonts(); }

    // A PNG file of straight-alpha BGRA pixels, written to the test's temporary folder.
    std::string writePng(const char* name, uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra)
    {
        const std::string path = ::testing::TempDir() + name;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = width;
        image.height = height;
        image.format = PNG_FORMAT_BGRA;
        EXPECT_NE(0, png_image_write_to_file(&image, path.c_str(), 0, bgra.data(), 0, nullptr));
        return path;
    }

    std::string writeBytes(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = ::testing::TempDir() + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // The first pixel of an image, as stored.
    static std::vector<uint8_t> firstPixel(IMpBitmap* image)
    {
        ApiHandle<IMpBitmapPixels> pixels;
        EXPECT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
        const uint8_t* p = pixels->pixelData();
        return {p[0], p[1], p[2], p[3]};
    }

    Factory factory;
};

TEST_F(Images, CreatedImagesAreTransparentAndSized)
{
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.createBitmap(3, 2, image.put()));
    EXPECT_EQ(3.0f, image->getSize().width);
    MP1_SIZE_U pixelSize{};
    EXPECT_EQ(0, image->getPixelSize(&pixelSize));
    EXPECT_EQ(2u, pixelSize.height);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), firstPixel(image.get()));
    IMpFactory* owner = nullptr;
    image->getFactory(&owner);
    EXPECT_EQ(&factory, owner);
}

TEST_F(Images, FailedCreationAnswersFailureWithNoImage)
{
    for (auto [width, height] : {std::pair{0u, 4u}, {4u, 0u}, {16385u, 1u}, {1u, 16385u}})
    {
        IMpBitmap* image = reinterpret_cast<IMpBitmap*>(this); // not left as it was
        EXPECT_EQ(-1, factory.createBitmap(width, height, &image)) << width << "x" << height;
        EXPECT_EQ(nullptr, image);
    }
}

TEST_F(Images, UnpremultipliedAccessRoundTripsWithTheStatedRounding)
{
    factory.setSrgb(false);
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.createBitmap(2, 1, image.put()));
    {
        ApiHandle<IMpBitmapPixels> pixels;
        ASSERT_EQ(0, image->openPixelAccess(pixels.put(), true));
        EXPECT_EQ(1, pixels->pixelFormat());
        EXPECT_EQ(8, pixels->rowStride());
        const uint8_t stored[8] = {100, 50, 128, 128, 7, 8, 9, 0};
        std::memcpy(pixels->pixelData(), stored, 8);
    }
    {
        ApiHandle<IMpBitmapPixels> pixels;
        ASSERT_EQ(0, image->openPixelAccess(pixels.put(), false));
        const uint8_t* p = pixels->pixelData();
        EXPECT_EQ(199, p[0]); // 100 * 255 / 128, truncated
        EXPECT_EQ(99, p[1]);
        EXPECT_EQ(255, p[2]);
        EXPECT_EQ(7, p[4]); // alpha 0: left alone while open
        // A second access while one is open would convert the bytes twice; it is refused.
        ApiHandle<IMpBitmapPixels> second;
        EXPECT_EQ(-1, image->openPixelAccess(second.put(), false));
        EXPECT_FALSE(second);
    }
    ApiHandle<IMpBitmapPixels> pixels;
    ASSERT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
    EXPECT_EQ(3, pixels->pixelFormat());
    const uint8_t* p = pixels->pixelData();
    EXPECT_EQ(99, p[0]); // premultiplied again: one lower than stored
    EXPECT_EQ(49, p[1]); // 99 written back: 49
    EXPECT_EQ(128, p[2]);
    EXPECT_EQ(0, p[4]); // colour under alpha 0 becomes 0
    EXPECT_EQ(0, p[6]);
}

TEST_F(Images, SrgbImagesArePremultipliedInLinearLight)
{
    ASSERT_TRUE(factory.srgb());
    const std::string path =
        writePng("linear_light.png", 3, 1,
                 {128, 128, 128, 255, /*half-transparent grey*/ 128, 128, 128, 128, 9, 9, 9, 0});
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.loadBitmapFromFile(path.c_str(), image.put()));
    ApiHandle<IMpBitmapPixels> pixels;
    ASSERT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
    EXPECT_EQ(4, pixels->pixelFormat());
    const uint8_t* p = pixels->pixelData();
    EXPECT_EQ(128, p[0]); // opaque: unchanged
    // Straight 128 at alpha 128 is stored premultiplied as 64 and then becomes 92.
    EXPECT_EQ(92, p[4]);
    EXPECT_EQ(92, p[6]);
    EXPECT_EQ(128, p[7]);
    EXPECT_EQ(0, p[8]); // transparent
}

TEST_F(Images, PngFilesLoadPremultiplied)
{
    factory.setSrgb(false);
    const std::string path = writePng("plain.png", 2, 1, {10, 20, 30, 255, 200, 100, 50, 128});
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.loadBitmapFromFile(path.c_str(), image.put()));
    EXPECT_EQ(2.0f, image->getSize().width);
    ApiHandle<IMpBitmapPixels> pixels;
    ASSERT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
    const uint8_t* p = pixels->pixelData();
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255, 100, 50, 25, 128}), std::vector<uint8_t>(p, p + 8));
}

TEST_F(Images, TheSizeLimitIsSixteenThousandPixelsASide)
{
    ApiHandle<IMpBitmap> image;
    EXPECT_EQ(0, factory.loadBitmapFromFile(
                     writePng("wide.png", 16384, 1, std::vector<uint8_t>(16384 * 4)).c_str(), image.put()));
    EXPECT_EQ(-1, factory.loadBitmapFromFile(
                      writePng("wider.png", 16385, 1, std::vector<uint8_t>(16385 * 4)).c_str(), image.put()));
    EXPECT_FALSE(image);
    EXPECT_EQ(-1, factory.loadBitmapFromFile(
                      writePng("tall.png", 1, 16385, std::vector<uint8_t>(16385 * 4)).c_str(), image.put()));
}

TEST_F(Images, UnreadableFilesFailWithNoImage)
{
    std::vector<uint8_t> truncated;
    {
        const std::string good = writePng("whole.png", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 77));
        FILE* f = std::fopen(good.c_str(), "rb");
        uint8_t buffer[4096];
        truncated.assign(buffer, buffer + std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
        truncated.resize(truncated.size() / 2);
    }
    std::vector<uint8_t> corrupt = truncated;
    corrupt.resize(corrupt.size() * 2, 0xEE);
    const std::string paths[] = {
        ::testing::TempDir() + "missing.png",
        writeBytes("empty.png", {}),
        writeBytes("text.png", {'h', 'e', 'l', 'l', 'o'}),
        writeBytes("truncated.png", truncated),
        writeBytes("corrupt.png", corrupt),
    };
    for (const std::string& path : paths)
    {
        IMpBitmap* image = reinterpret_cast<IMpBitmap*>(this);
        EXPECT_EQ(-1, factory.loadBitmapFromFile(path.c_str(), &image)) << path;
        EXPECT_EQ(nullptr, image) << path;
    }
    IMpBitmap* image = nullptr;
    EXPECT_EQ(-1, factory.loadBitmapFromFile(nullptr, &image));
}

} // namespace

namespace
{

// A BMP file: `bitCount` 24 or 32, rows bottom-up unless `topDown`; for 32 bits with `alphaMask`,
// a 56-byte header with bit fields that name the fourth byte alpha.
std::vector<uint8_t> bmpFile(int32_t width, int32_t height, uint16_t bitCount, bool topDown, bool alphaMask,
                             const std::vector<uint8_t>& rowsTopFirst)
{
    const uint32_t headerSize = alphaMask ? 56 : 40;
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * bitCount + 31) / 32 * 4;
    const uint32_t offset = 14 + headerSize;
    std::vector<uint8_t> f(offset + rowBytes * static_cast<uint32_t>(height), 0);
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int32_t i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, offset);
    put32(14, headerSize);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(topDown ? -height : height));
    f[26] = 1;
    f[28] = static_cast<uint8_t>(bitCount);
    put32(30, alphaMask ? 3 : 0);
    if (alphaMask)
    {
        put32(54, 0x00FF0000);
        put32(58, 0x0000FF00);
        put32(62, 0x000000FF);
        put32(66, 0xFF000000);
    }
    const size_t pixelBytes = static_cast<size_t>(width) * bitCount / 8;
    for (int32_t y = 0; y < height; ++y)
    {
        const int32_t fileRow = topDown ? y : height - 1 - y;
        std::copy_n(rowsTopFirst.begin() + static_cast<ptrdiff_t>(y * pixelBytes), pixelBytes,
                    f.begin() + offset + static_cast<ptrdiff_t>(fileRow) * rowBytes);
    }
    return f;
}

TEST_F(Images, BmpFilesLoadInEitherRowOrder)
{
    factory.setSrgb(false);
    struct Case
    {
        const char* name;
        uint16_t bitCount;
        bool topDown;
        bool alphaMask;
        std::vector<uint8_t> rows;     // 1 wide, 2 high, top row first
        std::vector<uint8_t> expected; // stored BGRA, top row first
    };
    const Case cases[] = {
        {"bgr24.bmp", 24, false, false, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"bgr24_down.bmp", 24, true, false, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        // Without an alpha mask the fourth byte is not alpha.
        {"bgrx.bmp", 32, false, false, {10, 20, 30, 0, 40, 50, 60, 7}, {10, 20, 30, 255, 40, 50, 60, 255}},
        {"bgra.bmp", 32, false, true, {200, 100, 50, 128, 9, 9, 9, 0}, {100, 50, 25, 128, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const std::string path =
            writeBytes(c.name, bmpFile(1, 2, c.bitCount, c.topDown, c.alphaMask, c.rows));
        ApiHandle<IMpBitmap> image;
        ASSERT_EQ(0, factory.loadBitmapFromFile(path.c_str(), image.put())) << c.name;
        ApiHandle<IMpBitmapPixels> pixels;
        ASSERT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
        const uint8_t* p = pixels->pixelData();
        std::vector<uint8_t> stored(p, p + 4);
        stored.insert(stored.end(), p + pixels->rowStride(), p + pixels->rowStride() + 4);
        EXPECT_EQ(c.expected, stored) << c.name;
    }
}

// A BMP file with a 40-byte header of any form: `palette` entries (0xRRGGBB), the three channel
// `masks` after the header for bit fields, and the pixel bytes exactly as stored (rows bottom-up,
// each padded to four bytes, or the RLE stream).
std::vector<uint8_t> bmpFileAsStored(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                                     const std::vector<uint32_t>& palette, const std::vector<uint32_t>& masks,
                                     const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> f(54, 0);
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int32_t i = 0; i < 4; ++i)
            f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto append32 = [&](uint32_t v)
    {
        f.resize(f.size() + 4);
        put32(f.size() - 4, v);
    };
    for (uint32_t m : masks)
        append32(m);
    for (uint32_t c : palette)
        append32(c);
    const auto offset = static_cast<uint32_t>(f.size());
    f.insert(f.end(), stored.begin(), stored.end());
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    f[26] = 1;
    f[28] = static_cast<uint8_t>(bitCount);
    put32(30, compression);
    put32(34, static_cast<uint32_t>(stored.size()));
    put32(46, static_cast<uint32_t>(palette.size()));
    return f;
}

// Every pixel of an image as stored (premultiplied BGRA), top row first.
std::vector<uint8_t> storedPixels(IMpBitmap* image)
{
    ApiHandle<IMpBitmapPixels> pixels;
    EXPECT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
    MP1_SIZE_U size{};
    image->getPixelSize(&size);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < size.height; ++y)
    {
        const uint8_t* row = pixels->pixelData() + static_cast<ptrdiff_t>(y) * pixels->rowStride();
        out.insert(out.end(), row, row + size.width * 4);
    }
    return out;
}

TEST_F(Images, PaletteSixteenBitAndRunLengthBmpFilesLoad)
{
    factory.setSrgb(false);
    constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
    // Palette: 0 blue, 1 red, 2 green, 3 white; stored BGRA of each.
    const std::vector<uint32_t> palette{0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF};
    const std::vector<uint8_t> B{255, 0, 0, 255}, R{0, 0, 255, 255}, G{0, 255, 0, 255}, W{255, 255, 255, 255},
        none{0, 0, 0, 0};
    auto pixels = [](std::initializer_list<std::vector<uint8_t>> each)
    {
        std::vector<uint8_t> out;
        for (const auto& p : each)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case
    {
        const char* name;
        int32_t width, height;
        uint16_t bitCount;
        uint32_t compression;
        std::vector<uint32_t> masks;
        std::vector<uint8_t> stored;   // as in the file: bottom row first
        std::vector<uint8_t> expected; // top row first
    };
    const Case cases[] = {
        // 3 x 2, one bit a pixel, the first pixel in the high bit.
        {"pal1.bmp",
         3,
         2,
         1,
         kRgb,
         {},
         {0b01100000, 0, 0, 0, 0b10100000, 0, 0, 0},
         pixels({R, B, R, B, R, R})},
        // 3 x 2, four bits a pixel, the first pixel in the high nibble.
        {"pal4.bmp", 3, 2, 4, kRgb, {}, {0x23, 0x10, 0, 0, 0x01, 0x20, 0, 0}, pixels({B, R, G, G, W, R})},
        {"pal8.bmp", 3, 2, 8, kRgb, {}, {3, 2, 1, 0, 0, 1, 2, 0}, pixels({B, R, G, W, G, R})},
        // 5-5-5 (the plain 16-bit form): white, pure red, half blue (16 of 31) / black, green, x-bit set.
        {"rgb555.bmp",
         3,
         2,
         16,
         kRgb,
         {},
         {0x00, 0x00, 0xE0, 0x03, 0x00, 0x80, 0, 0, 0xFF, 0x7F, 0x00, 0x7C, 0x10, 0x00, 0, 0},
         pixels({W, R, {132, 0, 0, 255}, {0, 0, 0, 255}, G, {0, 0, 0, 255}})},
        // 5-6-5 bit fields: white, red, green (6 bits) / blue, mid green (32 of 63), black.
        {"rgb565.bmp",
         3,
         2,
         16,
         kBitFields,
         {0xF800, 0x07E0, 0x001F},
         {0x1F, 0x00, 0x00, 0x04, 0x00, 0x00, 0, 0, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07, 0, 0},
         pixels({W, R, G, B, {0, 130, 0, 255}, {0, 0, 0, 255}})},
        // RLE8: bottom row a run of 3 of index 1 then end of line; top row absolute 3 pixels
        // (2, 3, 0, padded to a word) then end of bitmap.
        {"rle8.bmp", 3, 2, 8, kRle8, {}, {3, 1, 0, 0, 0, 3, 2, 3, 0, 0, 0, 1}, pixels({G, W, B, R, R, R})},
        // RLE8 with a delta: index 3, a move one right and one row up, then index 2; the pixels
        // skipped stay transparent.
        {"rle8_delta.bmp",
         3,
         2,
         8,
         kRle8,
         {},
         {1, 3, 0, 2, 1, 1, 1, 2, 0, 1},
         pixels({none, none, G, W, none, none})},
        // RLE4: bottom row a run of 3 alternating 1 and 2; top row absolute 0, 3, 1 (padded to a
        // word) then end of bitmap.
        {"rle4.bmp", 3, 2, 4, kRle4, {}, {3, 0x12, 0, 0, 0, 3, 0x03, 0x10, 0, 1}, pixels({B, W, R, R, G, R})},
        // An absolute run of an odd number of bytes, its padding byte skipped, and the row going on
        // after it: three bytes of RLE8, then a run of 2 of index 1.
        {"rle8_odd.bmp", 5, 1, 8, kRle8, {}, {0, 3, 2, 3, 0, 0, 2, 1, 0, 1}, pixels({G, W, B, R, R})},
        // The same in RLE4: five pixels in three bytes, padded, then a run of 2 of index 1.
        {"rle4_odd.bmp",
         7,
         1,
         4,
         kRle4,
         {},
         {0, 5, 0x03, 0x12, 0x30, 0, 2, 0x11, 0, 1},
         pixels({B, W, R, G, W, R, R})},
    };
    for (const Case& c : cases)
    {
        const std::string path = writeBytes(
            c.name, bmpFileAsStored(c.width, c.height, c.bitCount, c.compression,
                                    c.bitCount <= 8 ? palette : std::vector<uint32_t>{}, c.masks, c.stored));
        ApiHandle<IMpBitmap> image;
        ASSERT_EQ(0, factory.loadBitmapFromFile(path.c_str(), image.put())) << c.name;
        EXPECT_EQ(c.expected, storedPixels(image.get())) << c.name;
    }
}

TEST_F(Images, DamagedBmpFilesFail)
{
    std::vector<uint8_t> good = bmpFile(2, 2, 24, false, false, std::vector<uint8_t>(12, 1));
    std::vector<uint8_t> shortPixels(good.begin(), good.end() - 3);
    std::vector<uint8_t> hugeWidth = good;
    hugeWidth[18 + 2] = 0x7F; // width about 8 million
    std::vector<uint8_t> oddBits = good;
    oddBits[28] = 7; // no such form
    std::vector<uint8_t> topDownRle =
        bmpFileAsStored(2, 2, 8, 1, {0xFFFFFF}, {}, {2, 0, 0, 0, 2, 0, 0, 1}); // runs need rows bottom-up
    topDownRle[22 + 3] = 0xFF;
    topDownRle[22] = 0xFE;
    std::vector<uint8_t> paletteBeyondFile =
        bmpFileAsStored(2, 2, 8, 0, {0xFFFFFF}, {}, std::vector<uint8_t>(8));
    paletteBeyondFile[46 + 1] = 0x10; // 4,097 entries named
    std::vector<uint8_t> farOffset = good;
    farOffset[13] = 0x70;
    for (const auto& [name, bytes] : {std::pair{"short.bmp", shortPixels},
                                      {"wide.bmp", hugeWidth},
                                      {"bits.bmp", oddBits},
                                      {"rle_down.bmp", topDownRle},
                                      {"palette_beyond.bmp", paletteBeyondFile},
                                      {"offset.bmp", farOffset}})
    {
        ApiHandle<IMpBitmap> image;
        EXPECT_EQ(-1, factory.loadBitmapFromFile(writeBytes(name, bytes).c_str(), image.put())) << name;
    }
}

// A run-length stream of `rows` rows of `width` pixels, each row in runs of 255 (the most one code
// fills) and an end of line, then the end of the image.
std::vector<uint8_t> fullRuns(int32_t width, int32_t rows)
{
    std::vector<uint8_t> stream;
    for (int32_t row = 0; row < rows; ++row)
    {
        for (int32_t left = width; left > 0; left -= 255)
            stream.insert(stream.end(), {static_cast<uint8_t>(std::min(left, 255)), 0x11});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return stream;
}

// An image may ask for no more pixels than its file can fill, and no more than 16 M pixels (64 MB)
// in all: a few bytes that declare a gigabyte are refused before anything is made.
TEST_F(Images, AnImageAsksForNoMorePixelsThanItsFileCanFill)
{
    // 249 bytes of RLE4 that declare 9,219 x 14,850 pixels (548 MB).
    std::vector<uint8_t> tinyStream(249 - 54 - 16 * 4, 0);
    tinyStream[tinyStream.size() - 1] = 1; // the end of the image
    const std::vector<uint32_t> palette(16, 0x336699);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    const Case cases[] = {
        {"rle4_huge.bmp", bmpFileAsStored(9219, 14850, 4, 2, palette, {}, tinyStream), false},
        {"rle8_beyond_stream.bmp", bmpFileAsStored(4096, 64, 8, 1, palette, {}, fullRuns(4096, 1)), false},
        {"rle8_filled.bmp", bmpFileAsStored(4096, 64, 8, 1, palette, {}, fullRuns(4096, 64)), true},
        {"rle8_most.bmp", bmpFileAsStored(16384, 1024, 8, 1, palette, {}, fullRuns(16384, 1024)), true},
        {"rle8_too_many.bmp", bmpFileAsStored(16384, 1025, 8, 1, palette, {}, fullRuns(16384, 1025)), false},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(c.name == std::string("rle4_huge.bmp"), c.bytes.size() == 249) << c.name;
        ApiHandle<IMpBitmap> image;
        EXPECT_EQ(c.loads ? 0 : -1,
                  factory.loadBitmapFromFile(writeBytes(c.name, c.bytes).c_str(), image.put()))
            << c.name;
        EXPECT_EQ(c.loads, static_cast<bool>(image)) << c.name;
    }
}

// A JPEG file of one colour, written with libjpeg at full quality.
std::vector<uint8_t> jpegFile(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < width; ++x)
        row.insert(row.end(), {r, g, b});
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

// A JPEG file of one four-channel colour given as CMYK samples, written with libjpeg as CMYK or
// converted by it to YCCK; `adobe` false leaves out the Adobe marker.
std::vector<uint8_t> cmykJpegFile(J_COLOR_SPACE stored, bool adobe, std::array<uint8_t, 4> cmyk)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < 8; ++x)
        row.insert(row.end(), cmyk.begin(), cmyk.end());
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(out, out + outSize);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

// Pages the calling thread touched for the first time so far.
long firstTouches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A damaged JPEG costs what its bytes are, not what its header declares: one that declares 4,096 x
// 4,096 pixels (64 MB decoded) is refused at the decoder's first complaint, whether its data ends
// early or holds what no encoder writes, before the rows it cannot hold are filled in.
TEST_F(Images, ADamagedJpegIsRefusedAtItsFirstFaultWhateverSizeItDeclares)
{
    std::vector<uint8_t> large = jpegFile(64, 64, 10, 200, 30);
    // The frame header's height and width (after the SOF0 marker's length and precision).
    for (size_t i = 0; i + 8 < large.size(); ++i)
        if (large[i] == 0xFF && large[i + 1] == 0xC0)
        {
            large[i + 5] = 0x10; // 4096 high
            large[i + 6] = 0x00;
            large[i + 7] = 0x10; // 4096 wide
            large[i + 8] = 0x00;
            break;
        }
    std::vector<uint8_t> corrupt = large;
    // Past the headers, entropy data that decodes to nothing valid.
    for (size_t i = corrupt.size() * 3 / 4; i + 2 < corrupt.size(); ++i)
        corrupt[i] = 0xFF;
    std::vector<uint8_t> cut = large;
    cut.resize(cut.size() - 100);
    for (const auto& [name, bytes] :
         {std::pair{"declared_large.jpg", large}, {"corrupt_large.jpg", corrupt}, {"cut_large.jpg", cut}})
    {
        const std::string path = writeBytes(name, bytes);
        IMpBitmap* refused = nullptr;
        const long before = firstTouches();
        EXPECT_EQ(-1, factory.loadBitmapFromFile(path.c_str(), &refused)) << name;
        const long touched = firstTouches() - before;
        EXPECT_EQ(nullptr, refused);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
        // A sanitizer maps its own shadow pages as memory is first used.
        EXPECT_LT(touched, 1024) << name
                                 << ": pages of 4 KB first touched, of the 16,384 the image would fill";
#else
        (void)touched;
#endif
    }
}

TEST_F(Images, CmykAndYcckJpegFilesLoadAsTheirColours)
{
    factory.setSrgb(false);
    struct Case
    {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe;
        std::array<uint8_t, 4> cmyk;
        std::array<uint8_t, 3> bgr;
    };
    const Case cases[] = {
        // With the Adobe marker the samples are stored inverted (255 is no ink), as Adobe writes them.
        {"cmyk.jpg", JCS_CMYK, true, {200, 100, 50, 255}, {50, 100, 200}},
        {"cmyk_black.jpg", JCS_CMYK, true, {255, 255, 255, 128}, {128, 128, 128}},
        {"ycck.jpg", JCS_YCCK, true, {200, 100, 50, 255}, {50, 100, 200}},
        {"ycck_black.jpg", JCS_YCCK, true, {255, 128, 255, 128}, {128, 64, 128}},
        // Without it, plain CMYK: 0 is no ink.
        {"cmyk_plain.jpg", JCS_CMYK, false, {55, 155, 205, 0}, {50, 100, 200}},
    };
    for (const Case& c : cases)
    {
        ApiHandle<IMpBitmap> image;
        ASSERT_EQ(0, factory.loadBitmapFromFile(
                         writeBytes(c.name, cmykJpegFile(c.stored, c.adobe, c.cmyk)).c_str(), image.put()))
            << c.name;
        EXPECT_EQ(8.0f, image->getSize().width);
        const std::vector<uint8_t> p = firstPixel(image.get());
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(c.bgr[i], p[i], 3) << c.name << " channel " << i;
        EXPECT_EQ(255, p[3]) << c.name;
    }
}

TEST_F(Images, JpegFilesLoadOpaque)
{
    factory.setSrgb(false);
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.loadBitmapFromFile(writeBytes("colour.jpg", jpegFile(16, 8, 200, 100, 50)).c_str(),
                                            image.put()));
    EXPECT_EQ(16.0f, image->getSize().width);
    EXPECT_EQ(8.0f, image->getSize().height);
    const std::vector<uint8_t> p = firstPixel(image.get());
    EXPECT_NEAR(50, p[0], 3);
    EXPECT_NEAR(100, p[1], 3);
    EXPECT_NEAR(200, p[2], 3);
    EXPECT_EQ(255, p[3]);

    std::vector<uint8_t> cut = jpegFile(16, 8, 1, 2, 3);
    cut.resize(cut.size() / 3);
    std::vector<uint8_t> wide = jpegFile(8, 8, 1, 2, 3);
    // The frame header's width field (after the SOF0 marker's length, precision and height).
    for (size_t i = 0; i + 8 < wide.size(); ++i)
        if (wide[i] == 0xFF && wide[i + 1] == 0xC0)
        {
            wide[i + 7] = 0x40; // 16392 wide
            wide[i + 8] = 0x08;
            break;
        }
    for (const auto& [name, bytes] : {std::pair{"cut.jpg", cut}, {"wide.jpg", wide}})
    {
        IMpBitmap* refused = nullptr;
        EXPECT_EQ(-1, factory.loadBitmapFromFile(writeBytes(name, bytes).c_str(), &refused)) << name;
        EXPECT_EQ(nullptr, refused);
    }
}

} // namespace
