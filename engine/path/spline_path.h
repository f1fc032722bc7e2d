#pragma once
// A closed track through authored control points: a centripetal Catmull-Rom
// spline, looked up by arc length, so a distance along it is a distance in
// world units.
//
// Every lookup by distance folds the distance onto the loop: any value,
// negative or past the end, reads the point at distance modulo Length(), in
// [0, Length()). A non-finite distance reads distance 0.
//
// Frames. DirectionAtDistance is the unit tangent, the direction of travel.
// The path's up (its surface normal) is the up hint, world up unless control
// points carry their own, with the tangent's component removed; where the
// track runs straight along its hint (a vertical stretch) the up carries on
// from the track just before it. Hints let a track bank or loop: give the
// up of the riding surface at each control point and it is blended along
// each segment. Without them a loop-the-loop keeps its up as near world up
// as it can, which turns the frame over where the loop goes vertical.
//
// RotationAtDistance is the frame whose forward (z) is the tangent, whose up
// (y) points across the track to the right and whose right (x) points down
// into the track. Composed with a roll of 90 degrees about its forward,
//
//   RotationAtDistance(d) * Quaternion::Euler(0, 0, 90)
//
// it becomes the upright rider's frame: forward along travel, up along the
// surface normal, right across the track to the rider's right-hand side.
//
// Lookups by distance binary-search a table of samples taken along the path
// and refine the sample's parameter by a Newton step on the exact arc
// length; ClosestDistance searches a bounding-volume tree over the same
// samples and refines on the curve. None of them allocates.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/path/cubic_segment.h"
#include "engine/path/path_bounds_tree.h"
#include "engine/path/path_waypoint.h"

namespace engine {

class SplinePath {
public:
    // Control points closer together than this are one point.
    static constexpr float kCoincidentDistance = 1e-4f;
    // Control points beyond this distance from the origin on any axis are
    // refused: floats there cannot tell nearby points apart.
    static constexpr float kMaxCoordinate = 1e7f;

    // An empty path (never built): length 0, every lookup reads a track at
    // the origin running along +z with world up.
    SplinePath() = default;

    // Makes this the closed path through `controlPoints`, in order, back to
    // the first. Consecutive coincident points (a closing point repeating
    // the first, say) count once. `upHints` is empty (world up everywhere)
    // or holds one up direction per control point. Two distinct points make
    // a there-and-back track.
    //
    // Fewer than two distinct points, a non-finite or absurdly large
    // coordinate, or hints that do not match leave the path as it was and
    // return false; `error`, when given, says what was wrong and where.
    bool Build(std::span<const Vector3> controlPoints, std::span<const Vector3> upHints = {},
               std::string* error = nullptr);

    bool empty() const { return segments_.empty(); }
    float Length() const { return length_; }

    // The distance folded onto [0, Length()); 0 for an empty path.
    float FoldDistance(float distance) const;

    Vector3 PointAtDistance(float distance) const;
    Vector3 DirectionAtDistance(float distance) const;
    // Surface normal of the track at the distance (see Frames above).
    Vector3 UpAtDistance(float distance) const;
    Quaternion RotationAtDistance(float distance) const;
    PathWaypoint PointAndDirectionAtDistance(float distance) const;
    // PointAtDistance and RotationAtDistance of one distance, looked up once.
    void PoseAtDistance(float distance, Vector3& point, Quaternion& rotation) const;

    // The distance in [0, Length()) whose point is nearest to `position`, on
    // the whole track: where the track passes near itself, the nearer pass
    // wins. 0 for an empty path or a non-finite position.
    float ClosestDistance(Vector3 position) const;

    // The distinct control points the path runs through, and their hints
    // (empty when none were given).
    std::span<const Vector3> controlPoints() const { return points_; }
    std::span<const Vector3> upHints() const { return ups_; }
    int SegmentCount() const { return static_cast<int>(segments_.size()); }
    // Distance along the path at which control point `index` lies.
    float DistanceAtControlPoint(int index) const;

private:
    // A point on the path: segment, its parameter, and the sample interval
    // [sample, sample + 1] it falls in with the fraction of the way through.
    struct Location {
        int32_t segment = 0;
        float u = 0.0f;
        int32_t sample = 0;
        float fraction = 0.0f;
    };
    struct Sample {
        int32_t segment = 0;
        float u = 0.0f;
        Vector3 position;
        Vector3 up;
    };

    Location Locate(float foldedDistance) const;
    // Parameter interval [u0, u1] of sample interval i within its segment.
    void SampleSpan(int32_t i, float& u0, float& u1) const;
    Vector3 TangentAt(const Location& at) const;
    Vector3 UpAt(const Location& at, Vector3 tangent) const;
    Quaternion RotationAt(const Location& at) const;
    Vector3 HintAt(int32_t segment, float u) const;
    void BuildSamples();
    void BuildUps();
    void BuildTree();
    // Nearest point to `position` on sample interval i: its parameter and
    // squared distance.
    float NearestOnSpan(int32_t i, Vector3 position, float& u) const;

    std::vector<Vector3> points_;
    std::vector<Vector3> ups_;
    std::vector<CubicSegment> segments_;
    // Samples along the whole loop in order; one extra sample at the end
    // closes it (the last segment at u = 1, which is the start again).
    // distances_ runs parallel, kept apart for the binary search.
    std::vector<Sample> samples_;
    std::vector<float> distances_;
    std::vector<int32_t> firstSampleOfSegment_;
    // Box around each sample interval, and the tree over them.
    std::vector<PathBox> spanBoxes_;
    PathBoundsTree tree_;
    float length_ = 0.0f;
};

}  // namespace engine
