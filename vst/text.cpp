/*
 * Copies text into fixed-size buffers, keeping at most capacity minus one units and writing the
 * terminator right after them. For example, 10 units into a capacity of 8 copies 7 units and
 * terminates at index 7. textView turns a null pointer into an empty view.
 */
#include "vst/text.h"

#include <algorithm>

namespace vst3
{

void copyText(char8* to, std::size_t capacity, std::string_view text)
{
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, to);
    to[n] = 0;
}

void copyText(char16* to, std::size_t capacity, std::u16string_view text)
{
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, to);
    to[n] = 0;
}

std::u16string_view textView(const char16* text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace vst3
