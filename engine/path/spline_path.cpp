#include "engine/path/spline_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace engine {

namespace {

// Samples are about this far apart along the path (world units), with at
// least kMinSamples and at most kMaxSamples per segment. Dense enough that
// a sample interval is nearly straight, which keeps the first guess of every
// refinement close and the bounding boxes tight.
constexpr float kSampleSpacing = 0.5f;
constexpr int kMinSamples = 4;
constexpr int kMaxSamples = 1024;

bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Unit vector along v, or `fallback` when v is too short to have a direction.
Vector3 DirectionOf(Vector3 v, Vector3 fallback) {
    const float m = v.magnitude();
    return m > 1e-12f ? v / m : fallback;
}

// Some unit vector perpendicular to the unit vector t.
Vector3 AnyPerpendicular(Vector3 t) {
    const Vector3 axis = std::fabs(t.y) < 0.9f ? Vector3::up() : Vector3::right();
    return DirectionOf(Vector3::Cross(t, axis), Vector3::forward());
}

// u with the component along the unit vector t removed, normalised; zero
// when u runs (almost) along t.
Vector3 PerpendicularPart(Vector3 u, Vector3 t) {
    const Vector3 p = u - t * Vector3::Dot(u, t);
    const float m = p.magnitude();
    return m > 1e-3f ? p / m : Vector3::zero();
}

std::string Describe(Vector3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

}  // namespace

bool SplinePath::Build(std::span<const Vector3> controlPoints, std::span<const Vector3> upHints, std::string* error) {
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        const Vector3 p = controlPoints[i];
        if (!IsFinite(p)) {
            return Fail(error, "control point " + std::to_string(i) + " is not a finite position " + Describe(p));
        }
        if (std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) > kMaxCoordinate) {
            return Fail(error, "control point " + std::to_string(i) + " " + Describe(p) +
                                   " lies beyond the usable range of +-1e7 units");
        }
    }
    if (!upHints.empty()) {
        if (upHints.size() != controlPoints.size()) {
            return Fail(error, std::to_string(upHints.size()) + " up hints for " +
                                   std::to_string(controlPoints.size()) + " control points; give one per point or none");
        }
        for (size_t i = 0; i < upHints.size(); ++i) {
            if (!IsFinite(upHints[i]) || upHints[i].magnitude() < 1e-9f) {
                return Fail(error, "up hint " + std::to_string(i) + " " + Describe(upHints[i]) + " has no direction");
            }
        }
    }

    SplinePath path;
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        if (!path.points_.empty() && Vector3::Distance(path.points_.back(), controlPoints[i]) < kCoincidentDistance) {
            continue;
        }
        path.points_.push_back(controlPoints[i]);
        if (!upHints.empty()) path.ups_.push_back(DirectionOf(upHints[i], Vector3::up()));
    }
    // A loop authored with its first point repeated at the end.
    while (path.points_.size() > 1 && Vector3::Distance(path.points_.back(), path.points_.front()) < kCoincidentDistance) {
        path.points_.pop_back();
        if (!path.ups_.empty()) path.ups_.pop_back();
    }
    if (path.points_.size() < 2) {
        return Fail(error, "a path needs at least 2 distinct control points, got " + std::to_string(path.points_.size()) +
                               " (from " + std::to_string(controlPoints.size()) + ")");
    }

    const size_t n = path.points_.size();
    path.segments_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Vector3& p0 = path.points_[(i + n - 1) % n];
        const Vector3& p1 = path.points_[i];
        const Vector3& p2 = path.points_[(i + 1) % n];
        const Vector3& p3 = path.points_[(i + 2) % n];
        path.segments_.push_back(CentripetalCatmullRom(p0, p1, p2, p3));
    }
    path.BuildSamples();
    path.BuildUps();
    path.BuildTree();
    *this = std::move(path);
    return true;
}

void SplinePath::BuildSamples() {
    const int32_t segmentCount = static_cast<int32_t>(segments_.size());
    firstSampleOfSegment_.resize(static_cast<size_t>(segmentCount));
    double distance = 0.0;
    for (int32_t s = 0; s < segmentCount; ++s) {
        const CubicSegment& segment = segments_[static_cast<size_t>(s)];
        float estimate = 0.0f;
        for (int i = 0; i < 16; ++i) {
            estimate += Vector3::Distance(segment.Point(i / 16.0f), segment.Point((i + 1) / 16.0f));
        }
        const int count = std::clamp(static_cast<int>(std::ceil(estimate / kSampleSpacing)), kMinSamples, kMaxSamples);
        firstSampleOfSegment_[static_cast<size_t>(s)] = static_cast<int32_t>(samples_.size());
        for (int i = 0; i < count; ++i) {
            const float u0 = static_cast<float>(i) / static_cast<float>(count);
            const float u1 = static_cast<float>(i + 1) / static_cast<float>(count);
            samples_.push_back({s, u0, segment.Point(u0), Vector3::up()});
            distances_.push_back(static_cast<float>(distance));
            distance += segment.ArcLength(u0, u1);
        }
    }
    const CubicSegment& last = segments_.back();
    samples_.push_back({segmentCount - 1, 1.0f, last.Point(1.0f), Vector3::up()});
    distances_.push_back(static_cast<float>(distance));
    length_ = static_cast<float>(distance);
}

void SplinePath::BuildUps() {
    const size_t count = samples_.size();
    std::vector<Vector3> tangents(count);
    std::vector<bool> settled(count, false);
    for (size_t i = 0; i < count; ++i) {
        const Sample& s = samples_[i];
        const CubicSegment& segment = segments_[static_cast<size_t>(s.segment)];
        // A sample may sit on a stationary point of the cubic; the chord to
        // its neighbour then gives the way on.
        const Vector3 chord = i + 1 < count ? samples_[i + 1].position - s.position : s.position - samples_[i - 1].position;
        tangents[i] = DirectionOf(segment.Velocity(s.u), DirectionOf(chord, Vector3::forward()));
        const Vector3 up = PerpendicularPart(HintAt(s.segment, s.u), tangents[i]);
        if (up != Vector3::zero()) {
            samples_[i].up = up;
            settled[i] = true;
        }
    }

    // Where the track runs along its hint, carry the up on from the last
    // settled sample by the smallest turn between tangents. The closing
    // sample is the first one again, so walk the loop without it.
    const size_t loop = count - 1;
    size_t start = 0;
    while (start < loop && !settled[start]) ++start;
    if (start == loop) {
        start = 0;
        samples_[0].up = AnyPerpendicular(tangents[0]);
        settled[0] = true;
    }
    for (size_t step = 1; step < loop; ++step) {
        const size_t i = (start + step) % loop;
        if (settled[i]) continue;
        const size_t previous = (i + loop - 1) % loop;
        const Vector3 carried = Quaternion::FromToRotation(tangents[previous], tangents[i]) * samples_[previous].up;
        const Vector3 up = PerpendicularPart(carried, tangents[i]);
        samples_[i].up = up != Vector3::zero() ? up : AnyPerpendicular(tangents[i]);
    }
    if (!settled[loop]) samples_[loop].up = samples_[0].up;
}

void SplinePath::BuildTree() {
    const int32_t spans = static_cast<int32_t>(samples_.size()) - 1;
    float reach = 0.0f;
    for (const Vector3& p : points_) reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    // Rounding room, so that a box never shuts out the span it holds.
    const float pad = 1e-4f + reach * 1e-6f;
    spanBoxes_.resize(static_cast<size_t>(spans));
    for (int32_t i = 0; i < spans; ++i) {
        float u0, u1;
        SampleSpan(i, u0, u1);
        const CubicSegment& segment = segments_[static_cast<size_t>(samples_[static_cast<size_t>(i)].segment)];
        // The span as a cubic Bezier lies inside the hull of its four
        // control points, so their box holds the whole span.
        const float third = (u1 - u0) / 3.0f;
        const Vector3 b0 = segment.Point(u0);
        const Vector3 b3 = segment.Point(u1);
        PathBox box;
        box.Add(b0);
        box.Add(b0 + segment.Velocity(u0) * third);
        box.Add(b3 - segment.Velocity(u1) * third);
        box.Add(b3);
        box.min -= Vector3(pad, pad, pad);
        box.max += Vector3(pad, pad, pad);
        spanBoxes_[static_cast<size_t>(i)] = box;
    }
    tree_.Build(spanBoxes_);
}

float SplinePath::FoldDistance(float distance) const {
    if (length_ <= 0.0f || !std::isfinite(distance)) return 0.0f;
    // fmod is exact, so even a huge distance folds to the right place.
    float folded = std::fmod(distance, length_);
    if (folded < 0.0f) folded += length_;
    if (folded >= length_) folded = 0.0f;  // a tiny negative rounded up to the length
    return folded;
}

void SplinePath::SampleSpan(int32_t i, float& u0, float& u1) const {
    const Sample& s = samples_[static_cast<size_t>(i)];
    const Sample& next = samples_[static_cast<size_t>(i) + 1];
    u0 = s.u;
    u1 = next.segment == s.segment ? next.u : 1.0f;
}

SplinePath::Location SplinePath::Locate(float distance) const {
    const int32_t spans = static_cast<int32_t>(samples_.size()) - 1;
    const auto after = std::upper_bound(distances_.begin(), distances_.end(), distance);
    const int32_t i = std::clamp(static_cast<int32_t>(after - distances_.begin()) - 1, 0, spans - 1);
    const float s0 = distances_[static_cast<size_t>(i)];
    const float s1 = distances_[static_cast<size_t>(i) + 1];
    float u0, u1;
    SampleSpan(i, u0, u1);

    Location at;
    at.sample = i;
    at.segment = samples_[static_cast<size_t>(i)].segment;
    at.fraction = s1 > s0 ? Mathf::Clamp01((distance - s0) / (s1 - s0)) : 0.0f;
    // Arc length is nearly linear in u across a short span; one Newton step
    // on the exact length takes out what is left.
    float u = u0 + (u1 - u0) * at.fraction;
    const CubicSegment& segment = segments_[static_cast<size_t>(at.segment)];
    const float speed = segment.Velocity(u).magnitude();
    if (speed > 1e-12f) {
        const float overshoot = segment.ArcLength(u0, u) - (distance - s0);
        u = std::clamp(u - overshoot / speed, u0, u1);
    }
    at.u = u;
    return at;
}

Vector3 SplinePath::TangentAt(const Location& at) const {
    const CubicSegment& segment = segments_[static_cast<size_t>(at.segment)];
    const Vector3 chord = samples_[static_cast<size_t>(at.sample) + 1].position - samples_[static_cast<size_t>(at.sample)].position;
    return DirectionOf(segment.Velocity(at.u), DirectionOf(chord, Vector3::forward()));
}

Vector3 SplinePath::UpAt(const Location& at, Vector3 tangent) const {
    const Vector3 a = samples_[static_cast<size_t>(at.sample)].up;
    const Vector3 b = samples_[static_cast<size_t>(at.sample) + 1].up;
    Vector3 up = PerpendicularPart(Vector3::LerpUnclamped(a, b, at.fraction), tangent);
    if (up == Vector3::zero()) up = PerpendicularPart(a, tangent);
    return up != Vector3::zero() ? up : AnyPerpendicular(tangent);
}

Vector3 SplinePath::HintAt(int32_t segment, float u) const {
    if (ups_.empty()) return Vector3::up();
    const Vector3 a = ups_[static_cast<size_t>(segment)];
    const Vector3 b = ups_[(static_cast<size_t>(segment) + 1) % ups_.size()];
    const Vector3 blend = Vector3::LerpUnclamped(a, b, u);
    // Opposite hints pass through zero half way; hold the nearer one there.
    return blend.magnitude() > 1e-3f ? blend : (u < 0.5f ? a : b);
}

Vector3 SplinePath::PointAtDistance(float distance) const {
    if (empty()) return Vector3::zero();
    const Location at = Locate(FoldDistance(distance));
    return segments_[static_cast<size_t>(at.segment)].Point(at.u);
}

Vector3 SplinePath::DirectionAtDistance(float distance) const {
    if (empty()) return Vector3::forward();
    return TangentAt(Locate(FoldDistance(distance)));
}

Vector3 SplinePath::UpAtDistance(float distance) const {
    if (empty()) return Vector3::up();
    const Location at = Locate(FoldDistance(distance));
    return UpAt(at, TangentAt(at));
}

Quaternion SplinePath::RotationAtDistance(float distance) const {
    if (empty()) return Quaternion::LookRotation(Vector3::forward(), Vector3::right());
    return RotationAt(Locate(FoldDistance(distance)));
}

Quaternion SplinePath::RotationAt(const Location& at) const {
    // Forward along the tangent, the frame's up across the track to the
    // right (up x forward in our left-handed frame), its right into the
    // ground: one roll of 90 degrees about forward stands it upright.
    const Vector3 forward = TangentAt(at);
    const Vector3 up = UpAt(at, forward);
    return Quaternion::LookRotation(forward, Vector3::Cross(up, forward));
}

void SplinePath::PoseAtDistance(float distance, Vector3& point, Quaternion& rotation) const {
    if (empty()) {
        point = PointAtDistance(distance);
        rotation = RotationAtDistance(distance);
        return;
    }
    const Location at = Locate(FoldDistance(distance));
    point = segments_[static_cast<size_t>(at.segment)].Point(at.u);
    rotation = RotationAt(at);
}

PathWaypoint SplinePath::PointAndDirectionAtDistance(float distance) const {
    if (empty()) return {Vector3::zero(), Vector3::forward()};
    const Location at = Locate(FoldDistance(distance));
    return {segments_[static_cast<size_t>(at.segment)].Point(at.u), TangentAt(at)};
}

float SplinePath::DistanceAtControlPoint(int index) const {
    if (index < 0 || index >= SegmentCount()) return 0.0f;
    return distances_[static_cast<size_t>(firstSampleOfSegment_[static_cast<size_t>(index)])];
}

float SplinePath::NearestOnSpan(int32_t i, Vector3 position, float& u) const {
    float u0, u1;
    SampleSpan(i, u0, u1);
    const CubicSegment& segment = segments_[static_cast<size_t>(samples_[static_cast<size_t>(i)].segment)];
    const Vector3 p0 = samples_[static_cast<size_t>(i)].position;
    const Vector3 p1 = samples_[static_cast<size_t>(i) + 1].position;

    // Start from the projection onto the chord, then Newton on
    // d/du |P(u) - position|^2 / 2 = (P - position) . P'.
    const Vector3 chord = p1 - p0;
    const float chordSqr = chord.sqrMagnitude();
    const float t = chordSqr > 0.0f ? Mathf::Clamp01(Vector3::Dot(position - p0, chord) / chordSqr) : 0.0f;
    float x = u0 + (u1 - u0) * t;
    bool converged = false;
    for (int iteration = 0; iteration < 6; ++iteration) {
        const Vector3 offset = segment.Point(x) - position;
        const Vector3 velocity = segment.Velocity(x);
        const float slope = Vector3::Dot(offset, velocity);
        const float curvature = velocity.sqrMagnitude() + Vector3::Dot(offset, segment.Acceleration(x));
        if (curvature <= 0.0f) break;  // not a minimum here: fall back below
        const float next = std::clamp(x - slope / curvature, u0, u1);
        const bool settledHere = std::fabs(next - x) <= 1e-7f;
        x = next;
        if (settledHere) {
            converged = true;
            break;
        }
    }
    if (!converged) {
        // Near the centre of curvature the distance is flat or concave
        // along the span; a bracketing search still finds its least point.
        float a = u0, b = u1;
        constexpr float kInvPhi = 0.6180339887f;
        float c = b - (b - a) * kInvPhi, d = a + (b - a) * kInvPhi;
        float fc = (segment.Point(c) - position).sqrMagnitude();
        float fd = (segment.Point(d) - position).sqrMagnitude();
        for (int iteration = 0; iteration < 24; ++iteration) {
            if (fc < fd) {
                b = d;
                d = c;
                fd = fc;
                c = b - (b - a) * kInvPhi;
                fc = (segment.Point(c) - position).sqrMagnitude();
            } else {
                a = c;
                c = d;
                fc = fd;
                d = a + (b - a) * kInvPhi;
                fd = (segment.Point(d) - position).sqrMagnitude();
            }
        }
        x = 0.5f * (a + b);
    }

    float best = (segment.Point(x) - position).sqrMagnitude();
    u = x;
    const float atStart = (p0 - position).sqrMagnitude();
    if (atStart < best) {
        best = atStart;
        u = u0;
    }
    const float atEnd = (p1 - position).sqrMagnitude();
    if (atEnd < best) {
        best = atEnd;
        u = u1;
    }
    return best;
}

float SplinePath::ClosestDistance(Vector3 position) const {
    if (empty() || !IsFinite(position)) return 0.0f;
    int32_t bestSpan = 0;
    float bestU = samples_[0].u;
    tree_.Nearest(position, Mathf::Infinity, [&](int32_t first, int32_t count, float best) {
        // Nearest box first, so that once a near span is refined the boxes
        // of the others mostly rule them out.
        struct Candidate {
            float sqrDistance;
            int32_t span;
        };
        Candidate candidates[PathBoundsTree::kPiecesPerLeaf];
        int32_t pending = 0;
        for (int32_t i = first; i < first + count; ++i) {
            const Candidate c{spanBoxes_[static_cast<size_t>(i)].SqrDistance(position), i};
            if (c.sqrDistance >= best) continue;
            int32_t at = pending++;
            for (; at > 0 && candidates[at - 1].sqrDistance > c.sqrDistance; --at) candidates[at] = candidates[at - 1];
            candidates[at] = c;
        }
        for (int32_t k = 0; k < pending && candidates[k].sqrDistance < best; ++k) {
            float u;
            const float d = NearestOnSpan(candidates[k].span, position, u);
            if (d < best) {
                best = d;
                bestSpan = candidates[k].span;
                bestU = u;
            }
        }
        return best;
    });
    float u0, u1;
    SampleSpan(bestSpan, u0, u1);
    const CubicSegment& segment = segments_[static_cast<size_t>(samples_[static_cast<size_t>(bestSpan)].segment)];
    return FoldDistance(distances_[static_cast<size_t>(bestSpan)] + segment.ArcLength(u0, bestU));
}

}  // namespace engine
