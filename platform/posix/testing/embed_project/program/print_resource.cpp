// Prints the bytes of the one file its build embedded.
#include "platform/posix/embedded_resource.h"

#include <cstdio>

int main()
{
    const platform::EmbeddedResource& r = tsEmbeddedResources[0];
    std::fwrite(r.begin, 1, static_cast<std::size_t>(r.end - r.begin), stdout);
    return 0;
}
