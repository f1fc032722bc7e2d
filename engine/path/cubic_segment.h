#pragma once
// One piece of a spline as a cubic polynomial in a local parameter u in
// [0, 1]: P(u) = ((a u + b) u + c) u + d.
#include "engine/math/vector3.h"

namespace engine {

struct CubicSegment {
    Vector3 a, b, c, d;

    constexpr Vector3 Point(float u) const { return ((a * u + b) * u + c) * u + d; }
    constexpr Vector3 Velocity(float u) const { return (a * (3.0f * u) + b * 2.0f) * u + c; }
    constexpr Vector3 Acceleration(float u) const { return a * (6.0f * u) + b * 2.0f; }

    // Arc length between u0 and u1 (five-point Gauss-Legendre; exact enough
    // for the short spans it is asked about, since the speed of a cubic is
    // smooth).
    float ArcLength(float u0, float u1) const;
};

// The segment from p1 to p2 of the centripetal Catmull-Rom spline through
// p0, p1, p2, p3. Centripetal knots (spacing by the square root of chord
// length) never form cusps or self-loops within a segment and hug unevenly
// spaced points closely, which uniform knots do not. Consecutive points must
// be distinct.
CubicSegment CentripetalCatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3);

}  // namespace engine
