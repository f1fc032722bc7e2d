#pragma once
// Turn direction of a stretch of track; the values are the sign the camera
// swing is multiplied by.
#include <cstdint>

enum class Direction : int32_t {
    Left = -1,
    Forward = 0,
    Right = 1,
};
