#pragma once
// The shape editor's node list, in editor units: x = (shape x + 5) * 10 from 0 to 100, strictly
// rising; y = (5 - shape y) * 10, 0 at the top (shape y = 5) to 100 at the bottom. [UI thread]

#include "packs/shapers/shapes/shape_string.h"

#include <cstdint>

struct ShapeNodeList
{
    ShapeNodes nodes{};
    int32_t count = 2;

    // A flat line at shape y = 0.
    ShapeNodeList()
    {
        nodes[0] = {0.0f, 50.0f};
        nodes[1] = {100.0f, 50.0f};
    }

    // Shifts the nodes from `index` on up by one and stores the node at `index`; the caller changes
    // the count (and keeps it within kMaxShapeNodes).
    void insertNode(int32_t index, float x, float y)
    {
        for (int32_t i = count; i > index; --i)
            nodes[i] = nodes[i - 1];
        nodes[index] = {x, y};
    }
    // Shifts the nodes after `index` down by one; the caller changes the count.
    void removeNode(int32_t index)
    {
        for (int32_t i = index; i + 1 < count; ++i)
            nodes[i] = nodes[i + 1];
    }
    // The first i with x[i] <= x < x[i + 1], or -1 (also for fewer than two nodes).
    int32_t findSegment(float x) const
    {
        for (int32_t i = 0; i + 1 < count; ++i)
            if (nodes[i].x <= x && x < nodes[i + 1].x)
                return i;
        return -1;
    }
};
