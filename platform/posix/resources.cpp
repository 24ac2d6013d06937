/*
 * Finds a resource embedded in the binary by a name compared without ASCII case, and answers a
 * view of its bytes.
 */
#include "platform/resources.h"

#include "platform/posix/embedded_resource.h"

namespace platform
{
namespace
{

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // Only A to Z are folded; bytes above 127 must match exactly.
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string_view> findResource(std::string_view name)
{
    if (&tsEmbeddedResourceCount == nullptr)
        return std::nullopt; // this binary embeds nothing
    for (std::size_t i = 0; i < tsEmbeddedResourceCount; ++i)
    {
        const EmbeddedResource& r = tsEmbeddedResources[i];
        // The first entry with a matching name wins.
        if (equalIgnoringAsciiCase(r.name, name))
        {
            // The view points at the embedded bytes themselves, from begin up to end.
            return std::string_view(reinterpret_cast<const char*>(r.begin),
                                    static_cast<std::size_t>(r.end - r.begin));
        }
    }
    return std::nullopt;
}

} // namespace platform
