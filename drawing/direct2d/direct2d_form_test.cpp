// The Direct2D form's own behaviour, under Wine in the Windows test leg: fonts kept per family and
// size, substitution, images read through WIC, targets at a device scale and on a window.

#include "drawing/direct2d/bitmap.h"
#include "drawing/direct2d/factory.h"
#include "drawing/direct2d/graphics_context.h"
#include "drawing/direct2d/render_targets.h"
#include "drawing/direct2d/swap_chain_target.h"
#include "drawing/direct2d/text_format.h"
#include "drawing/image_pixels.h"
#include "sdk/drawing_holders.h"
#include "sdk/mp_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace VexaDrawing_API;
using vexa::drawing::Factory;

namespace
{

// Each test gets its own Factory, so its face cache and substitution cache start empty and the
// counts below hold per test.
class Direct2dForm : public ::testing::Test
{
protected:
    // Expects creation to succeed; if it fails, the returned handle is empty and the caller's use
    // of it fails the test.
    ApiHandle<IMpTextFormat> format(const char* family, float size, int32_t weight = MP1_FONT_WEIGHT_NORMAL)
    {
        ApiHandle<IMpTextFormat> made;
        EXPECT_EQ(0, factory.createTextFormat(family, nullptr, weight, MP1_FONT_STYLE_NORMAL,
                                              MP1_FONT_STRETCH_NORMAL, size, nullptr, made.put()));
        return made;
    }
    static std::wstring familyOf(IMpTextFormat* format)
    {
        // The cast holds only because this factory makes every text format. The family it reports
        // is the one chosen after lower-casing or substitution, not the name requested.
        return static_cast<vexa::drawing::TextFormat*>(format)->family();
    }

    Factory factory;
};

TEST_F(Direct2dForm, FormatsOfOneFontShareItsFaceAndNamesAreFoundInAnyCase)
{
    auto a = format("DejaVu Sans", 12.0f);
    auto b = format("DEJAVU SANS", 12.0f);
    // Both spellings lower-case to the same installed family and give equal face keys, so the
    // second format reuses the cached face.
    EXPECT_EQ(1u, factory.fontFaceCount());
    EXPECT_EQ(L"dejavu sans", familyOf(b.get()));
    auto bigger = format("DejaVu Sans", 13.0f);
    auto bold = format("DejaVu Sans", 12.0f, MP1_FONT_WEIGHT_BOLD);
    // Size 13 and bold weight each change the key, so each adds a face: 1 + 2 = 3.
    EXPECT_EQ(3u, factory.fontFaceCount());

    // 0 and -1 fail the size > 0 test; 1e9 exceeds the 100000 upper limit.
    for (float size : {0.0f, -1.0f, 1e9f})
    {
        // The out pointer is seeded with a non-null value, so the null check below proves that a
        // refused call clears it.
        IMpTextFormat* refused = reinterpret_cast<IMpTextFormat*>(this);
        EXPECT_EQ(-1, factory.createTextFormat("DejaVu Sans", nullptr, 400, 0, 5, size, nullptr, &refused));
        EXPECT_EQ(nullptr, refused);
    }
}

TEST_F(Direct2dForm, NamesNobodyHasAreSubstitutedByAnInstalledFamilyOnceEach)
{
    std::vector<std::string> installed;
    vexa_sdk::MpString name;
    // Indices run until fontFamilyNameAt fails, which happens first at the number of listed names.
    for (int32_t i = 0; factory.fontFamilyNameAt(i, &name) == 0; ++i)
        installed.push_back(name.str());
    ASSERT_FALSE(installed.empty());
    // "Serif" does not match the case-sensitive generic "serif" and goes through as a face name.
    // The last name is longer than the 31 characters a LOGFONT face holds.
    for (const char* requested : {"serif", "sans-serif", "monospace", "Serif", "No Such Family 1234",
                                  "A family name far longer than the thirty-one characters a face holds"})
    {
        auto substituted = format(requested, 12.0f);
        const std::wstring family = familyOf(substituted.get());
        // The chosen family must be one of the listed names once lower-cased, whatever the request
        // was.
        EXPECT_NE(installed.end(), std::find_if(installed.begin(), installed.end(),
                                                [&](const std::string& n)
                                                {
                                                    std::wstring lower(n.begin(), n.end());
                                                    std::transform(lower.begin(), lower.end(), lower.begin(),
                                                                   std::towlower);
                                                    return lower == family;
                                                }))
            << requested;
        // A second call for the same request returns the cached substitution. Weight 400 and size
        // 12 match the format made above.
        EXPECT_EQ(family, factory.substitute(std::wstring(requested, requested + std::strlen(requested)), 400,
                                             12.0f));
        MP1_SIZE size{};
        substituted->measureText("Halvane", -1, &size);
        // Seven characters at size 12 measuring over 20 units shows real glyph advances, not empty
        // output.
        EXPECT_GT(size.width, 20.0f) << requested; // drawn with real glyphs
    }
}

// The face GDI gives the system's dialog text, lower-cased.
std::wstring dialogFace()
{
    // Repeats the factory's own lookup of the dialog face here, so the expected value comes from
    // the system rather than from the code under test.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    std::wstring lower(face);
    std::transform(lower.begin(), lower.end(), lower.begin(), std::towlower);
    return lower;
}

// Whether DirectWrite finds a font for the face name, itself or through GDI's font mapping.
bool systemMaps(Factory& factory, const wchar_t* face)
{
    Microsoft::WRL::ComPtr<IDWriteGdiInterop> gdi;
    Microsoft::WRL::ComPtr<IDWriteFont> font;
    LOGFONTW description{};
    // Copying at most LF_FACESIZE - 1 characters keeps the terminator left by the zero
    // initialisation.
    std::wcsncpy(description.lfFaceName, face, LF_FACESIZE - 1);
    return SUCCEEDED(factory.dwrite()->GetGdiInterop(gdi.GetAddressOf())) &&
           SUCCEEDED(gdi->CreateFontFromLOGFONT(&description, font.GetAddressOf()));
}

// Where the system has no font of the name and maps none to it (Wine's DirectWrite maps no face
// names, not even "Arial"), the text is drawn in the face of the system's own dialogs, a sans-serif
// one, whatever family the system happens to list first.
TEST_F(Direct2dForm, NamesTheSystemCannotMapAreDrawnInTheFaceOfItsDialogs)
{
    const std::wstring dialog = dialogFace();
    vexa_sdk::MpString first;
    ASSERT_EQ(0, factory.fontFamilyNameAt(0, &first));
    int unmapped = 0;
    for (const wchar_t* requested : {L"Arial", L"No Such Family 1234"})
    {
        // A name the system maps decides its own face, so only unmapped names are checked against
        // the dialog face.
        if (systemMaps(factory, requested))
            continue;
        ++unmapped;
        const std::string narrow(requested, requested + std::wcslen(requested));
        EXPECT_EQ(dialog, familyOf(format(narrow.c_str(), 12.0f).get()))
            << narrow << "; listed first: " << first.str();
    }
    // Records how many names were actually checked; when both map, the test passes without
    // checking any.
    RecordProperty("unmapped", unmapped);
}

TEST_F(Direct2dForm, TextFormatSettingsAnswerThePlatformsCode)
{
    auto f = format("DejaVu Sans", 12.0f);
    EXPECT_EQ(0, f->setWordWrapping(MP1_WORD_WRAPPING_NO_WRAP));
    // 99 is not a wrapping mode, so the platform's failure code comes back.
    EXPECT_NE(0, f->setWordWrapping(99));
    EXPECT_EQ(0, f->setLineSpacing(0.0f, 0.0f));
    EXPECT_EQ(0, f->setLineSpacing(-1.0f, 0.0f));
    // Zero and negative spacing are accepted; a NaN spacing is refused.
    EXPECT_NE(0, f->setLineSpacing(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    EXPECT_EQ(0, f->setTextAlignment(MP1_TEXT_ALIGNMENT_CENTER));
    EXPECT_EQ(0, f->setParagraphAlignment(MP1_PARAGRAPH_ALIGNMENT_CENTER));
}

TEST_F(Direct2dForm, BmpFilesAreReadThroughWic)
{
    // 2 x 2, 24 bits, bottom-up rows padded to 4 bytes.
    const unsigned char bmp[] = {'B',  'M',  70,  0,   0,    0,    0, 0, 0, 0, 54, 0, 0, 0, // file header
                                 40,   0,    0,   0,   2,    0,    0, 0, 2, 0, 0,  0, 1, 0, 24, 0,
                                 0,    0,    0,   0,   16,   0,    0, 0, // info header
                                 0x13, 0x0B, 0,   0,   0x13, 0x0B, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, //
                                 0,    0,    255, 255, 255,  255,  0, 0,  // bottom row: red, white
                                 255,  0,    0,   0,   255,  0,    0, 0}; // top row: blue, green
    // The file is written to the test's temporary directory so the load goes through WIC's file
    // path, as a host's would.
    const std::string path = ::testing::TempDir() + "four.bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(bmp, 1, sizeof bmp, file);
    std::fclose(file);
    ApiHandle<IMpBitmap> image;
    ASSERT_EQ(0, factory.loadBitmapFromFile(path.c_str(), image.put()));
    ApiHandle<IMpBitmapPixels> pixels;
    ASSERT_EQ(0, image->openPixelAccessAs(pixels.put(), 1));
    EXPECT_EQ(4, pixels->pixelFormat()); // premultiplied, on the factory's sRGB path
    // The first row in the pixel data is the image's top row, although the file stores it last, so
    // the loader reorders rows.
    const uint8_t* top = pixels->pixelData();
    const uint8_t* bottom = top + pixels->rowStride();
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}), std::vector<uint8_t>(top, top + 8));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 255, 255, 255, 255}),
              std::vector<uint8_t>(bottom, bottom + 8));
}

// The image decoders' fuzz corpus (every input that once failed the Linux form's own decoders):
// through WIC each file is refused or read whole, within the size limits.
TEST_F(Direct2dForm, TheImageCorpusLoadsOrIsRefusedWhole)
{
    int32_t files = 0;
    // Each file is either refused with nothing handed out or fully readable within the limits.
    for (const auto& entry : std::filesystem::directory_iterator(TS_IMAGE_CORPUS))
    {
        ++files;
        ApiHandle<IMpBitmap> image;
        const int32_t result = factory.loadBitmapFromFile(entry.path().string().c_str(), image.put());
        if (result != 0)
        {
            // A failed load must leave the out handle empty, not half-made.
            EXPECT_EQ(nullptr, image.get()) << entry.path();
            continue;
        }
        MP1_SIZE_U size{};
        ASSERT_EQ(0, image->getPixelSize(&size));
        EXPECT_GE(size.width, 1u);
        EXPECT_LE(size.height, static_cast<uint32_t>(vexa::drawing::kMaxImageSide));
        // The product is taken in 64 bits so two large sides cannot overflow 32-bit arithmetic
        // before the comparison.
        EXPECT_LE(int64_t{size.width} * size.height, vexa::drawing::kMaxImagePixels) << entry.path();
        ApiHandle<IMpBitmapPixels> pixels;
        ASSERT_EQ(0, image->openPixelAccessAs(pixels.put(), 1)) << entry.path();
        // Points at the last byte of the last pixel in the last row, at 4 bytes per pixel. Reading
        // it touches the far end of the buffer; the comparison itself always holds.
        const uint8_t* last =
            pixels->pixelData() + (size.height - 1) * pixels->rowStride() + size.width * 4 - 1;
        // Adding 0 turns the byte into an int so a failure would print a number, not a character.
        EXPECT_LE(last[0] + 0, 255); // the whole image is readable
    }
    // More than 10 files shows the corpus directory was found and is not empty.
    EXPECT_GT(files, 10);
}

TEST_F(Direct2dForm, ImageTargetsDrawAtTheirDeviceScale)
{
    // The expectations below need a factor of two: the 10-by-5 rectangle must cover pixels 0–19
    // across and 0–9 down of the 40-by-40 image.
    vexa::drawing::ImageTarget target(factory, 40, 40, 192.0f);
    ASSERT_TRUE(target.valid());
    vexa::drawing::GraphicsContext_Win7 context(&factory, target.deviceContext());
    context.beginDraw();
    const MP1_COLOR red{1, 0, 0, 1};
    ApiHandle<IMpSolidColorBrush> brush;
    ASSERT_EQ(0, context.createSolidColorBrush(&red, brush.put()));
    const MP1_RECT box{0, 0, 10, 5};
    context.fillRectangle(&box, brush.get());
    ASSERT_EQ(0, context.endDraw());
    const vexa::drawing::LockedPixels pixels = vexa::drawing::lockPixels(target.image(), 1);
    ASSERT_NE(nullptr, pixels.data);
    // Byte 3 of each 4-byte pixel is alpha; rows are stride bytes apart.
    const auto alpha = [&](int32_t x, int32_t y) { return pixels.data[y * pixels.stride + x * 4 + 3]; };
    // (19, 9) is the last pixel inside the doubled rectangle; (20, 9) and (19, 10) are the first
    // ones outside it.
    EXPECT_EQ(255, alpha(19, 9));
    EXPECT_EQ(0, alpha(20, 9));
    EXPECT_EQ(0, alpha(19, 10));
}

TEST_F(Direct2dForm, WindowTargetsDrawIntoTheirWindow)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ts drawing test window";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    {
        vexa::drawing::WindowTarget target(factory, window, 64, 48);
        ASSERT_TRUE(target.valid());
        // Resizing from 64 to 80 and reading the clip extent shows the context sees the new buffer
        // width.
        for (uint32_t width : {64u, 80u})
        {
            ASSERT_TRUE(target.resize(width, 48));
            vexa::drawing::GraphicsContext context(&factory, target.deviceContext());
            context.beginDraw();
            const MP1_COLOR grey{0.5f, 0.5f, 0.5f, 1};
            context.clear(&grey);
            MP1_RECT extent{};
            context.getCurrentClip(&extent);
            EXPECT_FLOAT_EQ(static_cast<float>(width), extent.right);
            EXPECT_EQ(0, context.endDraw());
        }
    }
    // The target lives in the inner block, so it is released before its window is destroyed.
    DestroyWindow(window);
}

// The swap chain's buffer is sRGB only where everything says the device can show it; a format query
// that failed tells nothing and leaves the 8-bit buffer, which every device shows.
TEST(SwapChainBufferForm, IsSrgbOnlyWhereTheDeviceSaysItCanShowIt)
{
    // All three support bits are needed; each failing case below clears one of them or changes
    // another condition.
    constexpr UINT kAll =
        D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_BLENDABLE | D3D11_FORMAT_SUPPORT_DISPLAY;
    struct Case
    {
        const char* what;
        HRESULT queried;
        UINT support;
        bool windows8OrLater;
        D3D_FEATURE_LEVEL level;
        bool srgb;
    };
    const Case cases[] = {
        {"all said", S_OK, kAll, true, D3D_FEATURE_LEVEL_11_0, true},
        {"a failed query", E_FAIL, 0, true, D3D_FEATURE_LEVEL_11_0, false},
        {"a failed query that left bits", E_INVALIDARG, kAll, true, D3D_FEATURE_LEVEL_11_0, false},
        {"not shown", S_OK, kAll & ~D3D11_FORMAT_SUPPORT_DISPLAY, true, D3D_FEATURE_LEVEL_11_0, false},
        {"not blendable", S_OK, kAll & ~D3D11_FORMAT_SUPPORT_BLENDABLE, true, D3D_FEATURE_LEVEL_11_1, false},
        {"before Windows 8", S_OK, kAll, false, D3D_FEATURE_LEVEL_11_0, false},
        {"feature level 10.1", S_OK, kAll, true, D3D_FEATURE_LEVEL_10_1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.srgb, vexa::drawing::srgbBufferShown(c.queried, c.support, c.windows8OrLater, c.level))
            << c.what;
}

} // namespace
