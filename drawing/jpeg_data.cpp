#include "drawing/jpeg_data.h"

#include <algorithm>

namespace vexa::drawing
{

bool jpegDataCanHoldItsImage(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    bool sequentialHuffman = false;
    int64_t pixels = 0;
    int64_t samplings = 0; // the sum of the components' horizontal x vertical sampling factors
    int64_t largestH = 1, largestV = 1;
    int64_t codedBytes = 0;
    size_t at = 2;
    for (;;)
    {
        // A marker, after any fill bytes.
        if (at >= size || bytes[at] != 0xFF)
            return false;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const uint8_t code = bytes[at++];
        if (code == 0xD9) // end of image
            break;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue; // no length
        if (at + 2 > size)
            return false;
        const size_t length = static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
        if (length < 2 || at + length > size)
            return false;
        const uint8_t* segment = bytes + at + 2;
        const size_t segmentSize = length - 2;
        at += length;
        if (code == 0xC0 || code == 0xC1)
        {
            sequentialHuffman = true;
            if (segmentSize < 6 || segmentSize < 6 + size_t{segment[5]} * 3)
                return false;
            pixels = int64_t{segment[1] << 8 | segment[2]} * int64_t{segment[3] << 8 | segment[4]};
            samplings = 0;
            for (size_t c = 0; c < segment[5]; ++c)
            {
                const uint8_t sampling = segment[6 + c * 3 + 1];
                const int64_t h = sampling >> 4, v = sampling & 15;
                samplings += h * v;
                largestH = std::max(largestH, h);
                largestV = std::max(largestV, v);
            }
        }
        if (code != 0xDA) // a scan's coded data follows its header
            continue;
        // The coded data runs to the next marker: 0xFF is followed by 0 (a coded 0xFF) or a
        // restart marker inside it.
        for (;;)
        {
            if (at + 1 >= size)
                return false;
            if (bytes[at] == 0xFF && bytes[at + 1] != 0 && (bytes[at + 1] < 0xD0 || bytes[at + 1] > 0xD7))
                break;
            if (bytes[at] == 0xFF)
            {
                codedBytes += bytes[at + 1] == 0 ? 1 : 0;
                at += 2;
            }
            else
            {
                ++codedBytes;
                ++at;
            }
        }
    }
    if (!sequentialHuffman)
        return true;
    // A component sampled h x v has pixels x h x v / (largestH x largestV) samples, in blocks of 64
    // (more at the edges); each block takes at least 2 bits.
    return pixels * samplings * 2 <= codedBytes * 8 * 64 * largestH * largestV;
}

} // namespace vexa::drawing
