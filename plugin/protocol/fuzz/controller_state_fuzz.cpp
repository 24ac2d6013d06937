// libFuzzer target: arbitrary bytes as the edit controller's saved state, read whole and from a
// stream.

#include "plugin/protocol/controller_state_chunk.h"
#include "vst/memory_stream.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = controllerStateFromBytes(bytes);
    auto stream = vst3::Ptr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(bytes));
    const auto streamed = readControllerState(stream.get());
    if (whole.has_value() != streamed.has_value() || (whole && whole->programName != streamed->programName) ||
        (whole && whole->programName.size() > size))
    {
        __builtin_trap(); // both readers agree, and a name can only come from the bytes
    }
    if (whole && !whole->programName.empty() &&
        controllerStateFromBytes(controllerStateBytes(*whole)) != *whole)
    {
        __builtin_trap(); // what was read writes back to itself
    }
    return 0;
}
