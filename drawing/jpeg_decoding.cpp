// JPEG decoding with libjpeg. Its errors leave through longjmp, so the decoding function keeps only
// plain values that a jump may skip past. Data that libjpeg only warns about (a file cut short,
// corrupt segments) fails the image too rather than loading it patched.

#include "drawing/bitmap.h"
#include "drawing/image_decoding.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vexa::drawing
{

namespace
{

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

} // namespace

cairo_surface_t* decodeJpeg(const uint8_t* bytes, size_t size)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leaveOnError;
    error.manager.output_message = ignoreMessage;
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(error.jump) != 0)
    {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide)
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    info.out_color_space = JCS_EXT_BGRA; // opaque: alpha 255
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        leaveOnError(reinterpret_cast<j_common_ptr>(&info));
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = data + static_cast<ptrdiff_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const bool damaged = error.manager.num_warnings != 0; // cut short or corrupt: filled with grey
    jpeg_destroy_decompress(&info);
    if (damaged)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace vexa::drawing
