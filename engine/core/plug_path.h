#pragma once
// The result of a graph walk: the (output plug, input plug) pairs of a path, the pair nearest the
// path's end first. The sort-order walk returns one for a loop it cannot cut, the polyphony walk one
// for a polyphonic source it reached. A plug of an oversampler is recorded as the plug of its inner
// container that stands for it, so that a path names the container the user drew. Building thread
// only.

#include <cstdint>
#include <utility>
#include <vector>

class UPlug;

struct PlugPath
{
    static constexpr int32_t kLoop = 1;
    static constexpr int32_t kPolyphonicSource = 3;

    PlugPath(int32_t kind, UPlug* output, UPlug* input) : kind(kind) { Add(output, input); }

    // Appends the pair that leads to the pairs recorded so far.
    void Add(UPlug* output, UPlug* input);

    int32_t kind;
    std::vector<std::pair<UPlug*, UPlug*>> pairs;
};
