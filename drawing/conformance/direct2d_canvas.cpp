// The canvas on the Direct2D form: a WIC image under an 8-bit context.

#include "drawing/conformance/canvas.h"

#include "drawing/direct2d/bitmap.h"
#include "drawing/direct2d/factory.h"
#include "drawing/direct2d/graphics_context.h"
#include "drawing/direct2d/render_targets.h"
#include "drawing/direct2d/wide_text.h"

namespace drawing_conformance
{

using Microsoft::WRL::ComPtr;

// The Direct2D form's state behind a canvas: an image target, a context on its device context, and
// the target's pixels, which stay locked from finish() until the canvas is destroyed.
struct Canvas::Form
{
    // The target is declared before the context, so its device context exists when the context is
    // built from it.
    Form(uint32_t width, uint32_t height)
        : target(factory(), width, height), context(&factory(), target.deviceContext())
    {
    }

    static vexa::drawing::Factory& factory()
    {
        // One factory for the process, made on first use and never deleted.
        static vexa::drawing::Factory* shared = new vexa::drawing::Factory();
        return *shared;
    }

    vexa::drawing::ImageTarget target;
    vexa::drawing::GraphicsContext_Win7 context;
    vexa::drawing::LockedPixels pixels;
};

Canvas::Canvas(int32_t width, int32_t height)
    : form_(std::make_unique<Form>(static_cast<uint32_t>(width), static_cast<uint32_t>(height))),
      width_(width), height_(height)
{
    // An unusable target makes the constructor throw before drawing begins.
    if (!form_->target.valid())
        throw std::runtime_error("no Direct2D target over a WIC image (under Wine: is DISPLAY set?)");
    form_->context.beginDraw();
}

Canvas::~Canvas() = default;

VexaDrawing_API::IMpFactory2& Canvas::factory()
{
    return Form::factory();
}

VexaDrawing_API::IMpDeviceContext& Canvas::context()
{
    return form_->context;
}

int32_t Canvas::finish()
{
    const int32_t result = form_->context.endDraw();
    // Pixels are locked only after endDraw, so they hold the finished drawing; the lock is kept in
    // the form for pixel() to read.
    form_->pixels = vexa::drawing::lockPixels(form_->target.image(), 1);
    return result;
}

Pixel Canvas::pixel(int32_t x, int32_t y) const
{
    // Before finish() no pixels are locked, so every read gives transparent.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || form_->pixels.data == nullptr)
        return {};
    // Four bytes a pixel, stored in the same b, g, r, a order as Pixel.
    const uint8_t* p = form_->pixels.data + y * form_->pixels.stride + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool Canvas::save(const std::string& path) const
{
    IWICImagingFactory* wic = Form::factory().wic();
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppPBGRA;
    // Each WIC step runs only if the one before succeeded; the first failure makes the answer
    // false, and the ComPtr holders release whatever was made.
    return SUCCEEDED(wic->CreateStream(stream.GetAddressOf())) &&
           SUCCEEDED(stream->InitializeFromFilename(vexa::drawing::wideText(path.c_str()).c_str(),
                                                    GENERIC_WRITE)) &&
           SUCCEEDED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf())) &&
           SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.GetAddressOf(), nullptr)) &&
           SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(frame->SetSize(static_cast<UINT>(width_), static_cast<UINT>(height_))) &&
           SUCCEEDED(frame->SetPixelFormat(&format)) &&
           SUCCEEDED(frame->WriteSource(form_->target.image(), nullptr)) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit());
}

} // namespace drawing_conformance
