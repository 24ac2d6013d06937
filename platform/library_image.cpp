#include "platform/library_image.h"

#include "platform/library_image_reading.h"
#include "platform/readable_file.h"

namespace platform
{

std::string libraryImageFault(LibraryForm form, uint64_t fileSize, const ReadFileBytes& read)
{
    return form == LibraryForm::elf ? image::elfFault(fileSize, read) : image::peFault(fileSize, read);
}

std::string libraryFileFault(const std::string& utf8Path)
{
    // A bare name is searched for by the system's loader, among the system's libraries; a path that
    // does not open is the loader's to name, in its own words.
    if (utf8Path.find_first_of(kOwnLibraryForm == LibraryForm::pe ? "/\\" : "/") == std::string::npos)
        return {};
    ReadableFile file(utf8Path);
    if (!file.isOpen())
        return {};
    const auto state = file.regularFileState();
    if (!state)
        return "is not a regular file";
    return libraryImageFault(kOwnLibraryForm, static_cast<uint64_t>(state->size),
                             [&file](uint64_t offset, void* out, std::size_t size)
                             { return file.readAt(offset, out, size) == static_cast<int64_t>(size); });
}

} // namespace platform
