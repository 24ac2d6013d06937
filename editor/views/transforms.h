#pragma once
// Transform helpers of the editor's drawing. [any thread]

#include "sdk/drawing_api.h"

namespace Tessorin2
{

// A translation by (dx, dy) followed by `transform` (row vectors: the translation applies first).
inline MP1_MATRIX_3X2 translatedBefore(const MP1_MATRIX_3X2& transform, float dx, float dy)
{
    MP1_MATRIX_3X2 moved = transform;
    moved._31 = dx * transform._11 + dy * transform._21 + transform._31;
    moved._32 = dx * transform._12 + dy * transform._22 + transform._32;
    return moved;
}

} // namespace Tessorin2
