/*
 * Exercises the factory's images through their API: creating blank ones, loading PNG files written
 * on the spot with libpng, and reading or writing their bytes through pixel accesses. Each test
 * gets a fresh Factory from the Images fixture, on its sRGB path unless the test turns it off, so
 * the expected bytes follow either plain or linear-light premultiplication. Accesses are held in
 * ApiHandles scoped so that each closes, handing its bytes back, before the next opens. Failure
 * cases check both the -1 result and that the out pointer ends up null.
 */
#include "drawing/bitmap.h"

#include "drawing/factory.h"
#include "drawing/testing/drawing_test_setup.h"
#include "sdk/drawing_holders.h"

#include <gtest/gtest.h>
#include <png.h>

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
    static void SetUpTestSuite() { drawing_testing::useTestFontsAndColourTables(); }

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
        // A zero row stride lets libpng take rows of width * 4 bytes; a non-zero result means the
        // file was written.
        EXPECT_NE(0, png_image_write_to_file(&image, path.c_str(), 0, bgra.data(), 0, nullptr));
        return path;
    }

    std::string writeBytes(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = ::testing::TempDir() + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // The first pixel of an image, as stored.
    static std::vector<uint8_t> firstPixel(IMpBitmap* image)
    {
        ApiHandle<IMpBitmapPixels> pixels;
        // Lock flags 1 ask for reading only; the access is released when `pixels` goes out of
        // scope at the return, so the caller can open another afterwards.
        EXPECT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
        const uint8_t* p = pixels->pixelData();
        return {p[0], p[1], p[2], p[3]};
    }

    // Fresh for each test and on the sRGB path at first; tests that expect plain premultiplied
    // bytes switch it off before making images.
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
    // Zero on either side, and one past the 16,384 limit on either side, must all fail.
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
        // A premultiplied access leaves the bytes as stored, so the raw BGRA written here is
        // exactly what the image holds: colour 100, 50, 128 at alpha 128, then colour 7, 8, 9 at
        // alpha 0. It reports format code 1 and a stride of 8, two pixels of four bytes.
        ASSERT_EQ(0, image->openPixelAccess(pixels.put(), true));
        EXPECT_EQ(1, pixels->pixelFormat());
        EXPECT_EQ(8, pixels->rowStride());
        const uint8_t stored[8] = {100, 50, 128, 128, 7, 8, 9, 0};
        std::memcpy(pixels->pixelData(), stored, 8);
    }
    {
        ApiHandle<IMpBitmapPixels> pixels;
        // Un-premultiplying divides each colour by alpha: 50 * 255 / 128 is 99.6, truncated to 99,
        // and 128 at alpha 128 gives 255.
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
    // The un-premultiplied access has closed, so its bytes have been premultiplied again: 199 *
    // 128 / 255 is 99.9 and reads back as 99. Format code 3 marks the plain, non-sRGB path.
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
    // Format code 4 marks an image of the sRGB path.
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
    // Straight 200, 100, 50 at alpha 128 is expected stored as 100, 50, 25, each colour times 128
    // / 255 and truncated; the opaque pixel keeps its colour.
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
    // 16,384 wide loads and fills the handle; the next, failing load is expected to leave it
    // empty.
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
        // The first bytes of a valid 8 x 8 PNG, cut to half their length, make a file that ends
        // partway through.
        const std::string good = writePng("whole.png", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 77));
        FILE* f = std::fopen(good.c_str(), "rb");
        uint8_t buffer[4096];
        truncated.assign(buffer, buffer + std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
        truncated.resize(truncated.size() / 2);
    }
    // The cut start followed by 0xEE filler up to twice its length, so the file goes on past the
    // cut with bytes that are not the image's.
    std::vector<uint8_t> corrupt = truncated;
    corrupt.resize(corrupt.size() * 2, 0xEE);
    // The first path is never written, so opening it fails.
    const std::string paths[] = {
        ::testing::TempDir() + "missing.png",
        writeBytes("empty.png", {}),
        writeBytes("text.png", {'h', 'e', 'l', 'l', 'o'}),
        writeBytes("truncated.png", truncated),
        writeBytes("corrupt.png", corrupt),
    };
    for (const std::string& path : paths)
    {
        // Set to a non-null value so the check below shows that a failed load writes null.
        IMpBitmap* image = reinterpret_cast<IMpBitmap*>(this);
        EXPECT_EQ(-1, factory.loadBitmapFromFile(path.c_str(), &image)) << path;
        EXPECT_EQ(nullptr, image) << path;
    }
    IMpBitmap* image = nullptr;
    // A null path is refused as well.
    EXPECT_EQ(-1, factory.loadBitmapFromFile(nullptr, &image));
}

} // namespace
