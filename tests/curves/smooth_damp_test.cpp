// The engine's critically damped follow and the rotation blends that the
// rider and props lean on.
#include <gtest/gtest.h>

#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

using namespace engine;

TEST(SmoothDamp, ReachesAStepTargetWithoutOvershoot) {
    struct Case {
        float from, to, smoothTime, step;
    };
    // Small and coarse steps, both directions; a coarse step relative to the
    // smooth time is where a naive spring overshoots.
    const Case cases[] = {{0, 10, 0.3f, 0.02f}, {5, -1, 0.1f, 0.02f}, {0, 1, 0.1f, 0.3f}, {-3, 4, 0.75f, 1.0f / 60}};
    for (const Case& c : cases) {
        float x = c.from;
        float velocity = 0;
        for (int i = 0; i < 2000; ++i) {
            const float before = x;
            x = Mathf::SmoothDamp(x, c.to, velocity, c.smoothTime, c.step);
            // Monotonic approach: never moves away from, or past, the target.
            if (c.to > c.from) {
                ASSERT_GE(x, before);
                ASSERT_LE(x, c.to);
            } else {
                ASSERT_LE(x, before);
                ASSERT_GE(x, c.to);
            }
        }
        EXPECT_NEAR(x, c.to, 1e-3f) << c.from << " -> " << c.to;
    }
}

TEST(SmoothDamp, ArrivesInAboutItsSmoothTimeAndRespectsMaxSpeed) {
    float x = 0, velocity = 0;
    // A critically damped spring covers most of the way within a few smooth
    // times; after one it is well past half way.
    for (int i = 0; i < 25; ++i) x = Mathf::SmoothDamp(x, 10, velocity, 0.5f, 0.02f);
    EXPECT_GT(x, 5.0f);
    EXPECT_LT(x, 10.0f);

    x = 0;
    velocity = 0;
    const float maxSpeed = 5;
    float fastest = 0;
    for (int i = 0; i < 1500; ++i) {
        const float next = Mathf::SmoothDamp(x, 100, velocity, 0.5f, 0.02f, maxSpeed);
        fastest = std::max(fastest, (next - x) / 0.02f);
        x = next;
    }
    EXPECT_LE(fastest, maxSpeed * 1.001f);
    EXPECT_GT(fastest, maxSpeed * 0.9f);  // the limit binds, it does not just slow everything
    EXPECT_NEAR(x, 100, 1e-2f);

    // A zero step changes nothing.
    float v = 1.5f;
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(3, 8, v, 0.2f, 0.0f), 3);
}

TEST(SmoothDamp, VectorFollowsEachAxis) {
    Vector3 position{0, 0, 0};
    Vector3 velocity{};
    const Vector3 target{1, -2, 3};
    for (int i = 0; i < 400; ++i) position = Vector3::SmoothDamp(position, target, velocity, 0.2f, 0.02f);
    EXPECT_NEAR(Vector3::Distance(position, target), 0.0f, 1e-3f);
    EXPECT_NEAR(velocity.magnitude(), 0.0f, 1e-2f);
}

TEST(RotationBlend, SlerpMovesAtConstantAngularRate) {
    const Quaternion a = Quaternion::Euler(10, 20, 30);
    const Quaternion b = Quaternion::Euler(-40, 120, 5);
    const float total = Quaternion::Angle(a, b);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        const Quaternion q = Quaternion::Slerp(a, b, t);
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
        EXPECT_NEAR(Quaternion::Angle(a, q), total * t, 0.05f);
        EXPECT_NEAR(Quaternion::Angle(q, b), total * (1 - t), 0.05f);
    }
}

TEST(RotationBlend, FromToTiltsUpOntoASurfaceNormalByTheSmallestTurn) {
    const Vector3 normal = Vector3(0.3f, 1, -0.2f).normalized();
    const Quaternion tilt = Quaternion::FromToRotation(Vector3::up(), normal);
    const Vector3 tilted = tilt * Vector3::up();
    EXPECT_NEAR(Vector3::Distance(tilted, normal), 0.0f, 1e-5f);
    // Smallest turn: exactly the angle between the two, about an axis
    // perpendicular to both, so a direction along that axis is untouched.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), tilt), Vector3::Angle(Vector3::up(), normal), 0.05f);
    const Vector3 axis = Vector3::Cross(Vector3::up(), normal).normalized();
    EXPECT_NEAR(Vector3::Distance(tilt * axis, axis), 0.0f, 1e-5f);
}
