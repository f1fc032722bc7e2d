/*
 * Computes the coefficients of a spline piece from four points, and measures length along such a
 * piece. Construction derives knot intervals, then end tangents, then polynomial coefficients, all
 * in double, and narrows to float at the end. ArcLength samples the speed of the finished
 * polynomial.
 */
#include "engine/path/cubic_segment.h"

#include <cmath>

namespace engine {

namespace {

struct Point3d {
    double x, y, z;
};

Point3d ToDouble(Vector3 v) { return {v.x, v.y, v.z}; }
Point3d operator+(Point3d a, Point3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3d operator-(Point3d a, Point3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3d operator*(Point3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vector3 ToFloat(Point3d v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// The square root of the distance, taken as a fourth root of its square: points 16 apart give 256,
// then 16, then 4.
double KnotInterval(Point3d a, Point3d b) {
    const Point3d d = b - a;
    return std::sqrt(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

}  // namespace

float CubicSegment::ArcLength(float u0, float u1) const {
    static constexpr double kNodes[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                                         0.9061798459386640};
    static constexpr double kWeights[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                                           0.2369268850561891, 0.2369268850561891};
    // Maps the nodes from [-1, 1] onto [u0, u1]. The weights sum to 2, so multiplying by half
    // restores the span; u1 below u0 gives a negative length.
    const double half = 0.5 * (static_cast<double>(u1) - u0);
    const double mid = 0.5 * (static_cast<double>(u1) + u0);
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        sum += kWeights[i] * Velocity(static_cast<float>(mid + half * kNodes[i])).magnitude();
    }
    return static_cast<float>(sum * half);
}

CubicSegment CentripetalCatmullRom(Vector3 p0f, Vector3 p1f, Vector3 p2f, Vector3 p3f) {
    // Built in double: the polynomial must end exactly where the next one
    // begins, even far from the origin.
    const Point3d p0 = ToDouble(p0f), p1 = ToDouble(p1f), p2 = ToDouble(p2f), p3 = ToDouble(p3f);
    const double dt0 = KnotInterval(p0, p1);
    const double dt1 = KnotInterval(p1, p2);
    const double dt2 = KnotInterval(p2, p3);

    // Tangents at p1 and p2 with respect to the knot parameter, rescaled to
    // the segment's unit parameter (Barry-Goldman in Hermite form).
    const Point3d m1 = ((p1 - p0) * (1.0 / dt0) - (p2 - p0) * (1.0 / (dt0 + dt1)) + (p2 - p1) * (1.0 / dt1)) * dt1;
    const Point3d m2 = ((p2 - p1) * (1.0 / dt1) - (p3 - p1) * (1.0 / (dt1 + dt2)) + (p3 - p2) * (1.0 / dt2)) * dt1;

    CubicSegment s;
    // These coefficients make P(0) = p1, P(1) = p2, with end velocities m1 and m2.
    s.a = ToFloat(p1 * 2.0 - p2 * 2.0 + m1 + m2);
    s.b = ToFloat(p2 * 3.0 - p1 * 3.0 - m1 * 2.0 - m2);
    s.c = ToFloat(m1);
    s.d = p1f;
    return s;
}

}  // namespace engine
