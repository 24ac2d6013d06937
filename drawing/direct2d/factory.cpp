/*
 * Creates the Direct2D, DirectWrite and WIC factories once and makes geometries, stroke styles,
 * bitmaps and text formats from them. Construction also lists the installed families by English
 * name, kept both narrow for reporting and lower-cased for lookup, and picks the system dialog
 * face as the last-resort substitute. createTextFormat uses an installed name as given once
 * lower-cased. Any other name goes through substitute, which maps it through GDI's LOGFONT
 * matching and caches the result per request. Font metrics are cached per family, weight, style,
 * stretch and size. If a platform factory could not be made its member stays null, and the methods
 * that need it fail.
 */
#include "drawing/direct2d/factory.h"

#include "drawing/direct2d/bitmap.h"
#include "drawing/direct2d/path_geometry.h"
#include "drawing/direct2d/stroke_style.h"
#include "drawing/direct2d/wide_text.h"
#include "drawing/image_pixels.h"

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VexaDrawing_API;

namespace vexa::drawing
{

using VexaDrawing_API::IMpFactory; // not the module factory of vexa
namespace
{

// The English name of a family, or empty when it has none.
std::wstring englishName(IDWriteFontFamily* family)
{
    ComPtr<IDWriteLocalizedStrings> names;
    UINT32 index = 0;
    BOOL exists = FALSE;
    UINT32 length = 0;
    // A family with no en-us name, or any failing step, gives an empty name, which the caller
    // skips.
    if (FAILED(family->GetFamilyNames(names.GetAddressOf())) ||
        FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists ||
        FAILED(names->GetStringLength(index, &length)))
        return {};
    // The length leaves out the terminator, so the buffer gets one more slot for it and is cut
    // back afterwards.
    std::wstring name(length + 1, L'\0');
    if (FAILED(names->GetString(index, name.data(), length + 1)))
        return {};
    name.resize(length);
    return name;
}

// The face GDI draws the system's message text in (the dialog font that NONCLIENTMETRICS names,
// resolved through GDI's own font mapping, since it may name a substitute such as "MS Shell Dlg"),
// or empty.
std::wstring systemUiFace()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return {};
    std::wstring face;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (dc != nullptr && font != nullptr)
    {
        const HGDIOBJ previous = SelectObject(dc, font);
        wchar_t name[LF_FACESIZE] = {};
        // GetTextFaceW returns 0 on failure, which leaves the face empty.
        if (GetTextFaceW(dc, LF_FACESIZE, name) > 0)
            face = name;
        // The previous object is selected back before the font is deleted, since GDI must not
        // delete an object that is still selected into a device context.
        SelectObject(dc, previous);
    }
    if (font != nullptr)
        DeleteObject(font);
    if (dc != nullptr)
        DeleteDC(dc);
    return face;
}

} // namespace

Factory::Factory()
{
    // WIC's factory is a COM object: the host's UI thread has COM started; a test or tool may not.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // SUCCEEDED also covers S_FALSE when COM was already started, and each such call must be
    // balanced by CoUninitialize. A call refused because the thread is in another apartment mode
    // is not balanced.
    comStarted_ = SUCCEEDED(com);
    D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
    // Without Direct2D the constructor stops here, leaving DirectWrite, WIC, the name lists and
    // the dialog face all empty.
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                                 reinterpret_cast<void**>(d2d_.GetAddressOf()))))
        return;
    // Results are not checked here; a null member makes every method that needs it fail.
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(dwrite_.GetAddressOf()));
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(wic_.GetAddressOf()));
    ComPtr<IDWriteFontCollection> collection;
    if (dwrite_ == nullptr || FAILED(dwrite_->GetSystemFontCollection(collection.GetAddressOf(), FALSE)))
        return;
    for (UINT32 i = 0; i < collection->GetFontFamilyCount(); ++i)
    {
        ComPtr<IDWriteFontFamily> family;
        if (FAILED(collection->GetFontFamily(i, family.GetAddressOf())))
            continue;
        const std::wstring name = englishName(family.Get());
        // Families without an English name are skipped in both lists, so the indices of names_ and
        // lowerNames_ stay in step.
        if (name.empty())
            continue;
        names_.push_back(narrowText(name.data(), name.size()));
        lowerNames_.push_back(asciiLower(name));
    }
    uiFace_ = asciiLower(systemUiFace());
    // The dialog face is kept only if it is a listed family; empty means substitution has no last
    // resort.
    if (!installed(uiFace_))
        uiFace_.clear();
}

Factory::~Factory()
{
    // Cached faces and COM objects are released before CoUninitialize, because COM objects must
    // not be released after their apartment has ended.
    faces_.clear();
    wic_.Reset();
    dwrite_.Reset();
    d2d_.Reset();
    if (comStarted_)
        CoUninitialize();
}

int32_t Factory::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == IID_IMpFactory2 || iid == IID_IMpFactory || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<IMpFactory2*>(this);
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

int32_t Factory::createPathGeometry(IMpPathGeometry** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    ComPtr<ID2D1PathGeometry> geometry;
    if (d2d_ == nullptr || FAILED(d2d_->CreatePathGeometry(geometry.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new Geometry(this, geometry.Get());
    return 0;
}

bool Factory::installed(const std::wstring& lowerFamily) const
{
    // Exact comparison: the caller must pass a lower-cased name.
    return std::find(lowerNames_.begin(), lowerNames_.end(), lowerFamily) != lowerNames_.end();
}

std::wstring Factory::substitute(const std::wstring& requested, int32_t weight, float size)
{
    // The cache key is the request exactly as given, so "Serif" and "serif" are cached separately.
    if (const auto cached = substitutions_.find(requested); cached != substitutions_.end())
        return cached->second;
    struct Generic
    {
        const wchar_t* name;
        BYTE pitchAndFamily;
        const wchar_t* face;
    };
    static constexpr Generic generics[] = {{L"serif", FF_ROMAN, L"Times New Roman"},
                                           {L"sans-serif", FF_SWISS, L"Arial"},
                                           {L"cursive", FF_SCRIPT, L"Zapf-Chancery"},
                                           {L"fantasy", FF_DECORATIVE, L"Western"},
                                           {L"monospace", FF_MODERN, L"Courier New"}};
    LOGFONTW description{};
    // A negative lfHeight asks GDI for a character height. The size is clamped to 0–100000 first,
    // so 12 gives -12.
    description.lfHeight = -static_cast<LONG>(std::clamp(size, 0.0f, 100000.0f));
    // For example, 300 gives FW_LIGHT, 400 gives FW_DONTCARE and 700 gives FW_BOLD.
    description.lfWeight = weight < 350 ? FW_LIGHT : weight > 600 ? FW_BOLD : FW_DONTCARE;
    std::wstring face = requested;
    for (const Generic& g : generics)
        if (requested == g.name)
        {
            description.lfPitchAndFamily = g.pitchAndFamily;
            face = g.face;
        }
    // A face name longer than LOGFONT holds is cut to its first 31 characters.
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), description.lfFaceName);

    std::wstring found;
    ComPtr<IDWriteGdiInterop> gdi;
    ComPtr<IDWriteFont> font;
    ComPtr<IDWriteFontFamily> family;
    if (SUCCEEDED(dwrite_->GetGdiInterop(gdi.GetAddressOf())) &&
        SUCCEEDED(gdi->CreateFontFromLOGFONT(&description, font.GetAddressOf())) &&
        SUCCEEDED(font->GetFontFamily(family.GetAddressOf())))
        found = asciiLower(englishName(family.Get()));
    // A mapped family whose English name is empty or not listed falls back to the dialog face.
    if (found.empty() || !installed(found))
        found = uiFace_;
    if (found.empty())
        return requested; // DirectWrite's own fallback chooses
    substitutions_.emplace(requested, found);
    return found;
}

const FontFace* Factory::fontFace(const FaceKey& key)
{
    if (const auto known = faces_.find(key); known != faces_.end())
        return known->second.get();
    // The key's parts give the DirectWrite format whose metrics are measured once and then kept.
    const auto& [family, weight, style, stretch, size] = key;
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(dwrite_->CreateTextFormat(family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(weight),
                                         static_cast<DWRITE_FONT_STYLE>(style),
                                         static_cast<DWRITE_FONT_STRETCH>(stretch), size, L"",
                                         format.GetAddressOf())))
        return nullptr;
    auto face = std::make_unique<FontFace>();
    face->metrics = TextFormat::fontMetrics(format.Get());
    // The gap is the laid-out height of one line minus ascent and descent. For example, ascent 9,
    // descent 3 and a 14-unit line give a gap of 2.
    face->layoutGap = TextFormat::layoutSize(dwrite_.Get(), format.Get(), L"A").height -
                      (face->metrics.ascent + face->metrics.descent);
    // Once the cache reaches kMaxFaces it is emptied whole rather than trimmed by one, and then
    // the new face is added.
    if (faces_.size() >= kMaxFaces)
        faces_.clear();
    return faces_.emplace(key, std::move(face)).first->second.get();
}

int32_t Factory::createTextFormat(const char* fontFamily, void*, int32_t weight, int32_t style,
                                  int32_t stretch, float size, void*, IMpTextFormat** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // !(size > 0) also refuses NaN; sizes above 100000, such as 1e9, are refused as well.
    if (dwrite_ == nullptr || !(size > 0.0f) || size > 100000.0f)
        return vexa::MP_FAIL;
    const std::wstring requested = wideText(fontFamily);
    std::wstring family = asciiLower(requested);
    // An installed name keeps its lower-cased form; others are replaced by the substituted family
    // or, when there is no substitute, by the request unchanged.
    if (!installed(family))
        family = substitute(requested, weight, size);
    // The face is fetched before the format is made, since the TextFormat is built from both.
    const FontFace* face = fontFace({family, weight, style, stretch, size});
    ComPtr<IDWriteTextFormat> format;
    if (face == nullptr || FAILED(dwrite_->CreateTextFormat(
                               family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(weight),
                               static_cast<DWRITE_FONT_STYLE>(style),
                               static_cast<DWRITE_FONT_STRETCH>(stretch), size, L"", format.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new TextFormat(dwrite_.Get(), format.Get(), family, *face);
    return 0;
}

int32_t Factory::createStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* properties, const float* dashes,
                                   int32_t dashCount, IMpStrokeStyle** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // A negative count, or a positive count without a dash array, is refused before any platform
    // call.
    if (properties == nullptr || d2d_ == nullptr || dashCount < 0 || (dashCount > 0 && dashes == nullptr))
        return vexa::MP_FAIL;
    const D2D1_STROKE_STYLE_PROPERTIES p{static_cast<D2D1_CAP_STYLE>(properties->startCap),
                                         static_cast<D2D1_CAP_STYLE>(properties->endCap),
                                         static_cast<D2D1_CAP_STYLE>(properties->dashCap),
                                         static_cast<D2D1_LINE_JOIN>(properties->lineJoin),
                                         properties->miterLimit,
                                         static_cast<D2D1_DASH_STYLE>(properties->dashStyle),
                                         properties->dashOffset};
    ComPtr<ID2D1StrokeStyle> style;
    // With no dashes, null is passed so Direct2D gets no array to read.
    if (FAILED(d2d_->CreateStrokeStyle(&p, dashCount > 0 ? dashes : nullptr, static_cast<UINT32>(dashCount),
                                       style.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new StrokeStyle(this, style.Get());
    return 0;
}

int32_t Factory::fontFamilyNameAt(int32_t index, vexa::IString* out)
{
    // A valid index is in [0, number of listed names); any other index fails and leaves out
    // untouched.
    if (out == nullptr || index < 0 || static_cast<size_t>(index) >= names_.size())
        return vexa::MP_FAIL;
    const std::string& name = names_[static_cast<size_t>(index)];
    out->assignBytes(name.data(), static_cast<int32_t>(name.size()));
    return 0;
}

int32_t Factory::createBitmap(uint32_t width, uint32_t height, IMpBitmap** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    // A zero side or one over kMaxImageSide is refused before WIC allocates anything.
    if (wic_ == nullptr || width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return vexa::MP_FAIL;
    ComPtr<IWICBitmap> image;
    if (FAILED(wic_->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                  image.GetAddressOf())))
        return vexa::MP_FAIL;
    *out = new Bitmap(this, image.Get());
    return 0;
}

int32_t Factory::loadBitmapFromFile(const char* path, IMpBitmap** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    *out = nullptr;
    if (path == nullptr || wic_ == nullptr)
        return vexa::MP_FAIL;
    ComPtr<IWICBitmap> image = decodeImageFile(wic_.Get(), wideText(path));
    // A null image from decodeImageFile counts as a failed load, and out stays null.
    if (image == nullptr)
        return vexa::MP_FAIL;
    *out = new Bitmap(this, image.Get());
    return 0;
}

} // namespace vexa::drawing
