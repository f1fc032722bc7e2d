#pragma once
// Where content sits inside a rectangle: text alignment and the placement
// of a layout group's children.
#include <cstdint>

#include "engine/math/vector2.h"

namespace engine {

enum class TextAnchor : int32_t {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// Fraction of the free space that goes before the content on each axis,
// x from the left and y from the top: UpperLeft is (0, 0), LowerRight (1, 1).
inline Vector2 AlignmentFraction(TextAnchor anchor) {
    const int value = static_cast<int>(anchor);
    return {static_cast<float>(value % 3) * 0.5f, static_cast<float>(value / 3) * 0.5f};
}

}  // namespace engine
