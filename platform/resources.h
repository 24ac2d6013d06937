#pragma once
// Data files compiled into the binary at build time (the plug-in's embedded documents).
//
// A target gets its files through the CMake function ts_embed_resources(<target> FILES f1 f2 ...)
// (cmake/TsResources.cmake). Use it on the final executable or shared library: each binary carries
// its own table, and a binary without one finds nothing. Each file is known by its file name,
// without its folder.

#include <optional>
#include <string_view>

namespace platform
{

// The bytes of the first embedded file whose name equals `name` without regard to ASCII case, or
// nothing. The bytes live as long as the binary and are followed by one zero byte that is not part
// of the view, so text resources may also be used as C strings.
// [any thread, no lock, no allocation]
std::optional<std::string_view> findResource(std::string_view name);

} // namespace platform
