// Fuzz target of the screen DPI reader: any resource value is read, and what it gives is a DPI of
// the accepted range or nothing.
#include "hosting/x11/screen_dpi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto dpi = VexaGuiHosting::parseScreenDpi(text))
        if (!(*dpi >= VexaGuiHosting::kMinScreenDpi && *dpi <= VexaGuiHosting::kMaxScreenDpi))
            std::abort();
    return 0;
}
