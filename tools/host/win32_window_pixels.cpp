#include "tools/host/window_pixels.h"

#include "platform/replace_file.h"

#include <wincodec.h>
#include <wrl/client.h>

namespace host
{
using Microsoft::WRL::ComPtr;

namespace
{
struct PrintRequest
{
    HWND window; // whose client area `dc` holds
    HDC dc;
};

// Has a visible child window print its client area over its place in the picture. A window that
// draws through a swap chain shows it past what GDI reads under Wine (which presents it through
// OpenGL); the window's own print answer holds what it shows. Windows that do not answer leave
// what the copy found.
BOOL CALLBACK printChild(HWND child, LPARAM request)
{
    const auto& r = *reinterpret_cast<const PrintRequest*>(request);
    if (!IsWindowVisible(child))
        return TRUE;
    RECT area{};
    GetClientRect(child, &area);
    MapWindowPoints(child, r.window, reinterpret_cast<POINT*>(&area), 2);
    const int saved = SaveDC(r.dc);
    IntersectClipRect(r.dc, area.left, area.top, area.right, area.bottom);
    SetViewportOrgEx(r.dc, area.left, area.top, nullptr);
    SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(r.dc), PRF_CLIENT);
    RestoreDC(r.dc, saved);
    return TRUE;
}
} // namespace

WindowPixels capture(HWND window, int width, int height)
{
    WindowPixels pixels;
    HDC shown = GetDC(window);
    if (shown == nullptr)
        return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(shown);
    if (copy != nullptr && memory != nullptr)
    {
        HGDIOBJ previous = SelectObject(memory, copy);
        // The client area as the screen shows it, the plug-in's child window included.
        if (BitBlt(memory, 0, 0, width, height, shown, 0, 0, SRCCOPY | CAPTUREBLT))
        {
            PrintRequest request{window, memory};
            EnumChildWindows(window, &printChild, reinterpret_cast<LPARAM>(&request));
            GdiFlush();
            pixels.width = width;
            pixels.height = height;
            const auto* bytes = static_cast<const uint8_t*>(bits);
            pixels.bgra.assign(bytes, bytes + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            for (size_t i = 3; i < pixels.bgra.size(); i += 4)
                pixels.bgra[i] = 255; // GDI leaves the fourth byte undefined: the window is opaque
        }
        SelectObject(memory, previous);
    }
    if (memory != nullptr)
        DeleteDC(memory);
    if (copy != nullptr)
        DeleteObject(copy);
    ReleaseDC(window, shown);
    return pixels;
}

bool writePng(const std::string& path, const WindowPixels& pixels)
{
    // COM for WIC on this thread, for this call (a caller's own apartment is kept).
    const bool comOwned = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    bool written = false;
    {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IStream> stream;
        ComPtr<IWICBitmapEncoder> encoder;
        ComPtr<IWICBitmapFrameEncode> frame;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        const UINT stride = static_cast<UINT>(pixels.width) * 4;
        written =
            pixels.width > 0 && pixels.height > 0 &&
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(factory.GetAddressOf()))) &&
            // Made in memory first, then saved whole as every file ts_host writes is.
            SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf())) &&
            SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf())) &&
            SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(frame.GetAddressOf(), nullptr)) &&
            SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->SetSize(static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height))) &&
            SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGRA &&
            SUCCEEDED(frame->WritePixels(static_cast<UINT>(pixels.height), stride,
                                         static_cast<UINT>(pixels.bgra.size()),
                                         const_cast<BYTE*>(pixels.bgra.data()))) &&
            SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
        ULARGE_INTEGER size{};
        HGLOBAL memory = nullptr;
        written = written && SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size)) &&
                  SUCCEEDED(GetHGlobalFromStream(stream.Get(), &memory));
        if (written)
        {
            const void* bytes = GlobalLock(memory);
            written = bytes &&
                      platform::replaceFile(path, std::string_view(static_cast<const char*>(bytes),
                                                                   static_cast<std::size_t>(size.QuadPart)));
            if (bytes)
                GlobalUnlock(memory);
        }
    }
    if (comOwned)
        CoUninitialize();
    return written;
}

} // namespace host
