#pragma once
// The table that ts_embed_resources generates into a target. Only resources.cpp and the generated
// source use it.

#include <cstddef>

namespace platform
{

struct EmbeddedResource
{
    const char* name;           // file name, zero-terminated
    const unsigned char* begin; // first byte
    const unsigned char* end;   // one past the last byte (a zero byte follows)
};

} // namespace platform

// Defined by the generated source of a target that embeds files; absent (null) elsewhere. Hidden,
// so the table of one binary never binds to another binary's.
extern "C"
{
    [[gnu::weak, gnu::visibility("hidden")]] extern const platform::EmbeddedResource tsEmbeddedResources[];
    [[gnu::weak, gnu::visibility("hidden")]] extern const std::size_t tsEmbeddedResourceCount;
}
