#pragma once
// The one bound on a preset or state text, whichever road brings it in: a host's state, a VST 2.4
// chunk, a preset file the editor or ts_host loads. A real text holds a few kilobytes; this leaves
// room for thousands of times that, while a damaged byte count or an oversized file is refused at
// once, before any of it is read. [any thread]

#include <cstddef>

inline constexpr std::size_t kMaxPresetTextBytes = 16u * 1024u * 1024u;
