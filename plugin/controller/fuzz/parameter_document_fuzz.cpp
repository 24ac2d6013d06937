// libFuzzer target: arbitrary bytes as the controller's parameter document (the text a plug-in
// embeds, read once per process by every instance). A text that does not parse gives empty lists;
// one that does gives records whose values each hold their datatype's bytes.

#include "plugin/controller/parameter_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParameterDocument document = readParameterDocument(text);
    // A second read of the same text comes from the process's kept copy and must agree.
    if (readParameterDocument(text).parameters.size() != document.parameters.size())
        std::abort();
    return 0;
}
