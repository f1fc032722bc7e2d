#include "engine/path/spline_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

constexpr float kPi = Mathf::PI;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const std::string& what = {}) {
    EXPECT_LE(Vector3::Distance(actual, expected), tolerance)
        << what << " got (" << actual.x << ", " << actual.y << ", " << actual.z << ") want (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}

// A circle of radius r around the origin in the ground plane, starting at
// (0, 0, r) and running clockwise seen from above (toward +x first), so the
// track turns right all the way round.
std::vector<Vector3> CirclePoints(float r, int count, float y = 0.0f) {
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
        points.push_back({r * std::sin(a), y, r * std::cos(a)});
    }
    return points;
}

// A figure of eight, 40 long and 20 wide, crossing itself at the origin;
// `lift` raises the second loop's crossing that high (a bridge).
std::vector<Vector3> EightPoints(float lift) {
    std::vector<Vector3> points;
    for (int i = 0; i < 24; ++i) {
        const float t = 2 * kPi * static_cast<float>(i) / 24.0f;
        points.push_back({20 * std::sin(t), lift * 0.5f * (1 - std::cos(t)), 10 * std::sin(2 * t)});
    }
    return points;
}

// Two 30-unit straights 2 units apart joined by tight turns.
std::vector<Vector3> HairpinPoints() {
    std::vector<Vector3> points;
    for (int i = 0; i <= 6; ++i) points.push_back({0, 0, 5.0f * static_cast<float>(i)});
    points.push_back({1, 0, 31.2f});
    for (int i = 6; i >= 0; --i) points.push_back({2, 0, 5.0f * static_cast<float>(i)});
    points.push_back({1, 0, -1.2f});
    return points;
}

SplinePath MakePath(const std::vector<Vector3>& points, const std::vector<Vector3>& ups = {}) {
    SplinePath path;
    std::string error;
    EXPECT_TRUE(path.Build(points, ups, &error)) << error;
    return path;
}

// How far apart two distances lie along a loop of the given length.
float LoopGap(float a, float b, float length) {
    const float gap = std::fabs(std::fmod(a - b, length));
    return std::min(gap, length - gap);
}

// The follower's frame: the path's rotation with a quarter roll about its
// forward.
Quaternion UprightFrame(const SplinePath& path, float distance) {
    return path.RotationAtDistance(distance) * Quaternion::Euler(0, 0, 90);
}

// Nearest distance from q to the path by brute force, 1 cm apart.
float BruteNearest(const SplinePath& path, Vector3 q) {
    float best = Mathf::Infinity;
    for (float d = 0; d < path.Length(); d += 0.01f) best = std::min(best, Vector3::Distance(path.PointAtDistance(d), q));
    return best;
}

}  // namespace

TEST(SplinePathCircle, LengthAndPointsFollowTheCircleByArcLength) {
    const float r = 10;
    const SplinePath path = MakePath(CirclePoints(r, 32));
    EXPECT_NEAR(path.Length(), 2 * kPi * r, 5e-3f);
    ASSERT_EQ(path.SegmentCount(), 32);
    for (int i = 0; i < 200; ++i) {
        const float d = path.Length() * static_cast<float>(i) / 200.0f;
        const Vector3 p = path.PointAtDistance(d);
        EXPECT_NEAR(p.y, 0, 1e-6f);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), r, 1e-3f) << "d = " << d;
        // Arc length: equal distances cover equal angles.
        const float angle = std::atan2(p.x, p.z);
        const float expected = 2 * kPi * d / path.Length();
        EXPECT_NEAR(Mathf::DeltaAngle(angle * Mathf::Rad2Deg, expected * Mathf::Rad2Deg), 0, 0.01f) << "d = " << d;
    }
    for (int i = 0; i < 32; ++i) ExpectNear(path.PointAtDistance(path.DistanceAtControlPoint(i)), path.controlPoints()[i], 1e-4f);
}

TEST(SplinePathCircle, DirectionIsTheUnitTangentTheWayOfTravel) {
    const SplinePath path = MakePath(CirclePoints(10, 32));
    for (int i = 0; i < 64; ++i) {
        const float d = path.Length() * static_cast<float>(i) / 64.0f + 0.3f;
        const PathWaypoint w = path.PointAndDirectionAtDistance(d);
        EXPECT_EQ(w.position, path.PointAtDistance(d));
        EXPECT_EQ(w.direction, path.DirectionAtDistance(d));
        EXPECT_NEAR(w.direction.magnitude(), 1, 1e-5f);
        EXPECT_NEAR(Vector3::Dot(w.direction, w.position.normalized()), 0, 1e-3f);  // perpendicular to the radius
        const Vector3 ahead = (path.PointAtDistance(d + 0.01f) - path.PointAtDistance(d - 0.01f)) / 0.02f;
        ExpectNear(w.direction, ahead, 2e-3f, "d = " + std::to_string(d));
    }
}

TEST(SplinePathCircle, RotationWithAQuarterRollIsTheUprightRiderFrame) {
    const SplinePath path = MakePath(CirclePoints(10, 32));
    for (float d : {0.0f, 7.5f, 20.0f, 41.0f, 60.0f}) {
        const Vector3 forward = path.DirectionAtDistance(d);
        const Vector3 inward = -path.PointAtDistance(d).normalized();
        const std::string at = "d = " + std::to_string(d);

        // The path's own frame: forward along travel, up across to the
        // right, right down into the track.
        const Quaternion rotation = path.RotationAtDistance(d);
        ExpectNear(rotation * Vector3::forward(), forward, 1e-4f, at);
        ExpectNear(rotation * Vector3::up(), inward, 2e-3f, at);
        ExpectNear(rotation * Vector3::right(), Vector3::down(), 1e-4f, at);

        // The rider's frame: this clockwise circle turns right, so the
        // rider's right points at the centre.
        const Quaternion upright = UprightFrame(path, d);
        ExpectNear(upright * Vector3::right(), inward, 2e-3f, at);
        ExpectNear(upright * Vector3::up(), Vector3::up(), 1e-4f, at);
        ExpectNear(upright * Vector3::forward(), forward, 1e-4f, at);
        ExpectNear(path.UpAtDistance(d), Vector3::up(), 1e-5f, at);
    }
}

TEST(SplinePathCircle, ClosestDistanceOfPointsNearTheCircle) {
    const float r = 10;
    const SplinePath path = MakePath(CirclePoints(r, 32));
    for (int i = 0; i < 40; ++i) {
        const float angle = 2 * kPi * (static_cast<float>(i) + 0.37f) / 40.0f;
        const float expected = angle / (2 * kPi) * path.Length();
        for (float radius : {r - 0.7f, r, r + 1.5f}) {
            for (float height : {0.0f, 0.8f}) {
                const Vector3 q{radius * std::sin(angle), height, radius * std::cos(angle)};
                const float d = path.ClosestDistance(q);
                EXPECT_GE(d, 0);
                EXPECT_LT(d, path.Length());
                EXPECT_NEAR(d, expected, 5e-3f) << "angle " << angle << " radius " << radius << " height " << height;
            }
        }
    }
    // The start of the loop: just before it folds to just under the length.
    EXPECT_NEAR(path.ClosestDistance({-0.01f, 0, r + 0.2f}), path.Length() - 0.01f, 5e-3f);
    EXPECT_NEAR(path.ClosestDistance({0.01f, 0, r + 0.2f}), 0.01f, 5e-3f);
}

TEST(SplinePathFolding, AnyDistanceReadsThePointOnTheLoop) {
    const SplinePath path = MakePath(CirclePoints(10, 32));
    const float length = path.Length();
    struct Case {
        float distance;
        float folded;
    };
    const Case cases[] = {
        {0, 0},
        {3, 3},
        {-3, length - 3},
        {length, 0},
        {length + 3, 3},
        {-length - 3, length - 3},
        {5 * length + 2.5f, std::fmod(5 * length + 2.5f, length)},
        {-1e-9f, 0},  // rounds onto the start, which is the end
        {1e30f, std::fmod(1e30f, length)},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        const float folded = path.FoldDistance(c.distance);
        EXPECT_GE(folded, 0) << c.distance;
        EXPECT_LT(folded, length) << c.distance;
        EXPECT_NEAR(folded, c.folded, 1e-3f) << c.distance;
        EXPECT_EQ(path.PointAtDistance(c.distance), path.PointAtDistance(folded)) << c.distance;
        EXPECT_EQ(path.DirectionAtDistance(c.distance), path.DirectionAtDistance(folded)) << c.distance;
        EXPECT_EQ(path.RotationAtDistance(c.distance), path.RotationAtDistance(folded)) << c.distance;
        // The lookups that answer two questions at once answer them as the single ones do.
        Vector3 point;
        Quaternion rotation;
        path.PoseAtDistance(c.distance, point, rotation);
        EXPECT_EQ(point, path.PointAtDistance(c.distance)) << c.distance;
        EXPECT_EQ(rotation, path.RotationAtDistance(c.distance)) << c.distance;
        const PathWaypoint waypoint = path.PointAndDirectionAtDistance(c.distance);
        EXPECT_EQ(waypoint.position, point) << c.distance;
        EXPECT_EQ(waypoint.direction, path.DirectionAtDistance(c.distance)) << c.distance;
    }
    // Looking 4 ahead from 1 before the end reads the direction at 3.
    const float nearEnd = length - 1;
    ExpectNear(path.DirectionAtDistance(nearEnd + 4), path.DirectionAtDistance(3), 1e-4f);
    // Continuity across the seam of the loop.
    ExpectNear(path.PointAtDistance(length - 1e-3f), path.PointAtDistance(0), 2e-3f);
    ExpectNear(path.DirectionAtDistance(length - 1e-3f), path.DirectionAtDistance(0), 1e-3f);
}

TEST(SplinePathEight, ClosestNearTheCrossingPicksTheNearerBranch) {
    const SplinePath path = MakePath(EightPoints(0));
    // Both branches run through the origin at right angles: control point
    // 0 starts one, control point 12 the other.
    const float first = path.DistanceAtControlPoint(0);
    const float second = path.DistanceAtControlPoint(12);
    const Vector3 alongFirst = path.DirectionAtDistance(first);
    const Vector3 alongSecond = path.DirectionAtDistance(second);
    ASSERT_LT(std::fabs(Vector3::Dot(alongFirst, alongSecond)), 0.1f);  // nearly square

    // 0.4 down one branch and 0.1 to either side of it: 0.1 from that
    // branch and more than 0.3 from the other.
    for (float side : {0.1f, -0.1f}) {
        const Vector3 offFirst = alongFirst * 0.4f + Vector3::Cross(Vector3::up(), alongFirst) * side;
        const float d = path.ClosestDistance(offFirst);
        EXPECT_NEAR(LoopGap(d, first + 0.4f, path.Length()), 0, 0.02f);
        EXPECT_NEAR(Vector3::Distance(path.PointAtDistance(d), offFirst), 0.1f, 0.01f);

        const Vector3 offSecond = alongSecond * 0.4f + Vector3::Cross(Vector3::up(), alongSecond) * side;
        EXPECT_NEAR(LoopGap(path.ClosestDistance(offSecond), second + 0.4f, path.Length()), 0, 0.02f);
    }
}

TEST(SplinePathEight, ClosestDistanceIsTheTrueNearestOnTracksThatPassNearThemselves) {
    struct Track {
        const char* name;
        std::vector<Vector3> points;
    };
    const Track tracks[] = {{"flat eight", EightPoints(0)}, {"bridged eight", EightPoints(3)}, {"hairpin", HairpinPoints()}};
    std::mt19937 random(1234);
    for (const Track& track : tracks) {
        const SplinePath path = MakePath(track.points);
        std::uniform_real_distribution<float> along(0, path.Length());
        std::uniform_real_distribution<float> offset(-1.5f, 1.5f);
        for (int i = 0; i < 60; ++i) {
            const Vector3 q = path.PointAtDistance(along(random)) + Vector3(offset(random), offset(random), offset(random));
            const float d = path.ClosestDistance(q);
            ASSERT_GE(d, 0);
            ASSERT_LT(d, path.Length());
            const float found = Vector3::Distance(path.PointAtDistance(d), q);
            EXPECT_LE(found, BruteNearest(path, q) + 1e-4f) << track.name << " query " << i;
        }
    }
    // Over the bridge: above the crossing the upper pass (control point 12)
    // is nearer, below half way the lower one (control point 0).
    const SplinePath bridge = MakePath(EightPoints(3));
    const float length = bridge.Length();
    EXPECT_NEAR(LoopGap(bridge.ClosestDistance({0, 2.0f, 0}), bridge.DistanceAtControlPoint(12), length), 0, 0.02f);
    EXPECT_NEAR(LoopGap(bridge.ClosestDistance({0, 1.0f, 0}), bridge.DistanceAtControlPoint(0), length), 0, 0.02f);
}

TEST(SplinePathFrames, UpHintsBankTheTrack) {
    // A circle banked 30 degrees into the turn.
    const std::vector<Vector3> points = CirclePoints(20, 32);
    std::vector<Vector3> ups;
    const float bank = 30 * Mathf::Deg2Rad;
    for (const Vector3& p : points) ups.push_back(Vector3::up() * std::cos(bank) - p.normalized() * std::sin(bank));
    const SplinePath path = MakePath(points, ups);
    for (float d : {0.0f, 11.0f, 50.0f, 100.0f}) {
        const Vector3 inward = -path.PointAtDistance(d).normalized();
        const Vector3 banked = Vector3::up() * std::cos(bank) + inward * std::sin(bank);
        const Quaternion upright = UprightFrame(path, d);
        ExpectNear(upright * Vector3::up(), banked, 5e-3f);
        ExpectNear(upright * Vector3::forward(), path.DirectionAtDistance(d), 1e-4f);
        // Right stays across the track, tilted with it.
        EXPECT_NEAR(Vector3::Dot(upright * Vector3::right(), inward), std::cos(bank), 5e-3f);
    }

    // A loop in a vertical plane with hints toward its centre is ridden
    // upside down at the top.
    std::vector<Vector3> loop, toCentre;
    for (int i = 0; i < 16; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / 16.0f;
        loop.push_back({0, 10 - 10 * std::cos(a), 10 * std::sin(a)});
        toCentre.push_back(Vector3(0, 10, 0) - loop.back());
    }
    for (Vector3& up : toCentre) up *= 1e-7f;  // only the direction of a hint counts
    const SplinePath looping = MakePath(loop, toCentre);
    ExpectNear(looping.UpAtDistance(0), Vector3::up(), 1e-3f);
    ExpectNear(looping.UpAtDistance(looping.Length() / 2), Vector3::down(), 1e-3f);
    ExpectNear(looping.UpAtDistance(looping.Length() / 4), Vector3::back(), 1e-3f);
}

TEST(SplinePathFrames, VerticalStretchesStillGiveAFrame) {
    // Without hints a vertical loop has its tangent along world up at its
    // sides; the up there must still be a unit vector across the tangent.
    std::vector<Vector3> loop;
    for (int i = 0; i < 8; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / 8.0f;
        loop.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
    }
    const SplinePath path = MakePath(loop);
    for (int i = 0; i < 400; ++i) {
        const float d = path.Length() * static_cast<float>(i) / 400.0f;
        const Vector3 up = path.UpAtDistance(d);
        const Vector3 forward = path.DirectionAtDistance(d);
        ASSERT_NEAR(up.magnitude(), 1, 1e-4f) << d;
        ASSERT_NEAR(Vector3::Dot(up, forward), 0, 1e-3f) << d;
        const Quaternion q = path.RotationAtDistance(d);
        ASSERT_NEAR(Quaternion::Dot(q, q), 1, 1e-4f) << d;
    }
}

TEST(SplinePathInput, BadControlPointsAreRefusedAndLeaveThePathAsItWas) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 a{0, 0, 0}, b{10, 0, 0}, c{10, 0, 10};
    struct Case {
        std::vector<Vector3> points;
        std::vector<Vector3> ups;
        const char* message;
    };
    const Case cases[] = {
        {{}, {}, "at least 2 distinct control points, got 0"},
        {{a}, {}, "got 1"},
        {{b, b, Vector3(10, 0, 0.00001f), b}, {}, "got 1 (from 4)"},
        {{a, Vector3(nan, 0, 0), c}, {}, "control point 1 is not a finite position"},
        {{a, b, Vector3(0, std::numeric_limits<float>::infinity(), 0)}, {}, "control point 2"},
        {{a, b, Vector3(3e7f, 0, 0)}, {}, "beyond the usable range"},
        {{a, b, c}, {Vector3::up(), Vector3::up()}, "2 up hints for 3 control points"},
        {{a, b, c}, {Vector3::up(), Vector3(0, 1e-10f, 0), Vector3::up()}, "up hint 1"},
        {{a, b, c}, {Vector3::up(), Vector3::up(), Vector3(nan, 1, 0)}, "up hint 2"},
    };
    SplinePath path = MakePath(CirclePoints(10, 16));
    const float length = path.Length();
    for (const Case& k : cases) {
        std::string error;
        EXPECT_FALSE(path.Build(k.points, k.ups, &error));
        EXPECT_NE(error.find(k.message), std::string::npos) << error;
        EXPECT_EQ(path.Length(), length);
        EXPECT_EQ(path.SegmentCount(), 16);
    }
    EXPECT_FALSE(path.Build(std::vector<Vector3>{a}));  // no error text asked for
}

TEST(SplinePathInput, RepeatedPointsCountOnceAndTwoPointsMakeAThereAndBack) {
    const std::vector<Vector3> square{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    const std::vector<Vector3> repeated{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, {0, 0, 0}};
    const SplinePath clean = MakePath(square);
    const SplinePath messy = MakePath(repeated);
    EXPECT_EQ(messy.SegmentCount(), 4);
    EXPECT_FLOAT_EQ(messy.Length(), clean.Length());
    for (float d : {0.0f, 5.0f, 17.0f, 33.0f}) EXPECT_EQ(messy.PointAtDistance(d), clean.PointAtDistance(d));

    // Two points: out along the line and back, twice the gap long.
    const SplinePath line = MakePath({{0, 0, 0}, {0, 0, 8}});
    EXPECT_NEAR(line.Length(), 16, 1e-3f);
    for (int i = 0; i <= 40; ++i) {
        const float d = line.Length() * static_cast<float>(i) / 40.0f;
        const Vector3 p = line.PointAtDistance(d);
        EXPECT_NEAR(p.x, 0, 1e-5f);
        EXPECT_NEAR(line.DirectionAtDistance(d).magnitude(), 1, 1e-5f);
    }
    ExpectNear(line.PointAtDistance(8), {0, 0, 8}, 1e-3f);
    ExpectNear(line.DirectionAtDistance(4), Vector3::forward(), 1e-4f);
    ExpectNear(line.DirectionAtDistance(12), Vector3::back(), 1e-4f);
}

TEST(SplinePathInput, AnEmptyPathAnswersEveryLookupSafely) {
    const SplinePath path;
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(path.Length(), 0);
    EXPECT_EQ(path.FoldDistance(12), 0);
    EXPECT_EQ(path.PointAtDistance(5), Vector3::zero());
    EXPECT_EQ(path.DirectionAtDistance(5), Vector3::forward());
    EXPECT_EQ(path.ClosestDistance({1, 2, 3}), 0);
    Vector3 point{1, 1, 1};
    Quaternion rotation;
    path.PoseAtDistance(5, point, rotation);
    EXPECT_EQ(point, Vector3::zero());
    EXPECT_EQ(rotation, path.RotationAtDistance(5));
    // Reads as a straight track along +z: the upright frame is identity.
    EXPECT_NEAR(Quaternion::Angle(UprightFrame(path, 3), Quaternion::identity()), 0, 1e-3f);

    const SplinePath circle = MakePath(CirclePoints(10, 16));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(circle.ClosestDistance({nan, 0, 0}), 0);
}

TEST(SplinePathCost, LookupsAndClosestDistanceAllocateNothing) {
    const SplinePath path = MakePath(EightPoints(3));
    float sum = 0;
    testing_support::AllocationScope scope;
    for (int i = 0; i < 500; ++i) {
        const float d = static_cast<float>(i) * 0.37f - 20;
        sum += path.PointAtDistance(d).x + path.DirectionAtDistance(d).y + path.RotationAtDistance(d).w +
               path.PointAndDirectionAtDistance(d).position.z + path.UpAtDistance(d).y;
        Vector3 point;
        Quaternion rotation;
        path.PoseAtDistance(d, point, rotation);
        sum += point.x + rotation.w;
        sum += path.ClosestDistance({std::sin(d) * 20, 1, std::cos(d) * 10});
    }
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_TRUE(std::isfinite(sum));
}
