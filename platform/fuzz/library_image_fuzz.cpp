// Fuzz target of the library file check (platform/library_image.h), in both forms: the check reads
// a file that may be anything before the system's loader sees it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/library_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = [data, size](uint64_t offset, void* out, std::size_t count)
    {
        if (offset > size || count > size - offset)
            return false;
        std::memcpy(out, data + offset, count);
        return true;
    };
    for (const platform::LibraryForm form : {platform::LibraryForm::elf, platform::LibraryForm::pe})
        static_cast<void>(platform::libraryImageFault(form, size, read));
    return 0;
}
