// JPEG decoding with libjpeg. Its errors leave through longjmp, so the decoding function keeps only
// plain values that a jump may skip past. Data that libjpeg only warns about (a file cut short,
// corrupt segments) fails the image too rather than loading it patched, and at the first warning:
// libjpeg would go on filling every row the header declares, so a damaged file of a few bytes would
// cost the decoding of the whole image it claims to be. CMYK and YCCK images are
// read through libjpeg's own conversion to CMYK and then turned into RGB here; with an Adobe
// marker their samples are taken as Adobe stores them, inverted (255 is no ink).

#include "drawing/cairo/bitmap.h"
#include "drawing/cairo/image_decoding.h"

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

// Level -1 is a warning: data that is damaged; the levels above are traces.
void leaveOnWarning(j_common_ptr info, int level)
{
    if (level < 0)
        leaveOnError(info);
}

// Turns a row of CMYK samples into opaque BGRA in place (both take four bytes a pixel).
void cmykToBgra(uint8_t* row, JDIMENSION width, bool inverted)
{
    for (uint8_t* p = row; p < row + static_cast<size_t>(width) * 4; p += 4)
    {
        uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted)
        {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // Each ink's remaining light times the black's, rounded.
        p[0] = static_cast<uint8_t>((y * k + 127) / 255);
        p[1] = static_cast<uint8_t>((m * k + 127) / 255);
        p[2] = static_cast<uint8_t>((c * k + 127) / 255);
        p[3] = 255;
    }
}

} // namespace

cairo_surface_t* decodeJpeg(const uint8_t* bytes, size_t size)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leaveOnError;
    error.manager.output_message = ignoreMessage;
    error.manager.emit_message = leaveOnWarning;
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
    // Arithmetic coding may spend far less than a bit on a block: only the overall limit holds.
    if (!imageSizeAllowed(info.image_width, info.image_height, kMaxImagePixels))
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    const bool fourChannel = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = fourChannel ? JCS_CMYK : JCS_EXT_BGRA; // BGRA opaque: alpha 255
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
        if (fourChannel)
            cmykToBgra(row, info.output_width, info.saw_Adobe_marker != 0);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace vexa::drawing
