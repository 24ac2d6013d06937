#pragma once
// Where a moved inner node may go: x must stay strictly between its neighbours' x, so that the shape
// keeps rising x values and the waveshapers accept it. [any thread]

#include "packs/shapers/shapes/shape_string.h"

// x when it lies strictly between the x of nodes[index - 1] and nodes[index + 1], else the node's
// present x (which lies between them in a valid shape). For an inner node (0 < index < count - 1).
inline float keepBetweenNeighbours(const ShapeNode* nodes, int32_t index, float x)
{
    return x > nodes[index - 1].x && x < nodes[index + 1].x ? x : nodes[index].x;
}
