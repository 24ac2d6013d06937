#include "platform/library.h"

#include <utility>

namespace platform
{

// What every system's form shares; each opens, closes and looks up symbols its own way.

Library::Library(const std::string& utf8Path)
{
    open(utf8Path);
}

Library::~Library()
{
    close();
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)),
      fileFault_(std::move(other.fileFault_))
{
}

Library& Library::operator=(Library&& other) noexcept
{
    if (this != &other)
    {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
        fileFault_ = std::move(other.fileFault_);
    }
    return *this;
}

} // namespace platform
