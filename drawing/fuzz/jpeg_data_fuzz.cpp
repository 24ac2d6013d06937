// Fuzz target of the JPEG marker walk: any bytes as a whole file. It must answer without reading
// past the bytes or looping on them.

#include "drawing/jpeg_data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    (void)vexa::drawing::jpegDataCanHoldItsImage(data, size);
    return 0;
}
