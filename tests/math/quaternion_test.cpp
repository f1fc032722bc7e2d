/*
 * Pins down the conventions other code relies on: which way positive angles turn, the order in
 * which Euler angles combine, and how interpolation treats factors outside 0 to 1. Results are
 * compared within small tolerances, because float trigonometry is not exact.
 */
#include <gtest/gtest.h>

#include "engine/math/quaternion.h"

using namespace engine;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Quaternion, PositiveYawTurnsForwardTowardRight) {
    ExpectNear(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right());
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    // Pitch down: positive x turns forward toward down.
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
    const Quaternion q = Quaternion::Euler(30, 40, 50);
    // The rightmost factor acts on a vector first, so z comes before x and x before y.
    const Quaternion expected = Quaternion::AngleAxis(40, Vector3::up()) *
                                Quaternion::AngleAxis(30, Vector3::right()) *
                                Quaternion::AngleAxis(50, Vector3::forward());
    EXPECT_NEAR(Quaternion::Angle(q, expected), 0.0f, 1e-3f);
    ExpectNear(q.eulerAngles(), {30, 40, 50}, 1e-3f);
    ExpectNear(Quaternion::Euler(-10, 370, 0).eulerAngles(), {350, 10, 0}, 1e-3f);
}

TEST(Quaternion, LookRotationAndFromTo) {
    // Lies in the horizontal plane, which is why the look rotation can keep up exactly upright.
    const Vector3 dir = Vector3(1, 0, 1).normalized();
    const Quaternion look = Quaternion::LookRotation(dir, Vector3::up());
    ExpectNear(look * Vector3::forward(), dir);
    ExpectNear(look * Vector3::up(), Vector3::up());
    ExpectNear(Quaternion::FromToRotation(Vector3::up(), Vector3::right()) * Vector3::up(), Vector3::right());
    // Opposite vectors have no unique rotation axis, so only the end point is checked.
    ExpectNear(Quaternion::FromToRotation(Vector3::up(), Vector3::down()) * Vector3::up(), Vector3::down());
}

TEST(Quaternion, SlerpClampsAndTakesShortArc) {
    const Quaternion a = Quaternion::identity();
    const Quaternion b = Quaternion::AngleAxis(90, Vector3::up());
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45, Vector3::up())), 0, 1e-2f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, b, 2.0f), b), 0, 1e-2f);
    // The negated quaternion is the same rotation. Without a sign check, slerp would go the long
    // way, 270 degrees, and its midpoint would be -135 instead of 45.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45, Vector3::up())), 0, 1e-2f);
}

TEST(Mathf, LerpClampsAndSmoothDampConverges) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, 1.5f), 10);
    EXPECT_FLOAT_EQ(Mathf::Lerp(0, 10, -1), 0);
    EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5);
    float v = 0, x = 0;
    // Covers 4 s, over 13 smoothing times. The velocity in v must carry over between steps.
    for (int i = 0; i < 200; ++i) x = Mathf::SmoothDamp(x, 10, v, 0.3f, 0.02f);
    EXPECT_NEAR(x, 10, 1e-3f);
    EXPECT_LE(x, 10.0f);
}
