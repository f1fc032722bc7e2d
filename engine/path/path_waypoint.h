#pragma once
// A point on a path together with the direction of travel there.
#include "engine/math/vector3.h"

namespace engine {

struct PathWaypoint {
    Vector3 position;
    Vector3 direction;  // unit tangent, the way the path runs

    constexpr bool operator==(const PathWaypoint&) const = default;
};

}  // namespace engine
