// An impact jolts the camera even with the steady shake off, dies away
// over its time, and a weaker jolt does not cut a stronger one short.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/camera_noise.h"

using namespace engine;

namespace {

float Turn(const NoiseSettings& noise) {
    Vector3 p;
    Quaternion q;
    noise.Evaluate(p, q);
    return std::abs(q.x) + std::abs(q.y) + std::abs(q.z);
}

TEST(CameraImpulse, JoltsWithTheShakeOffAndDiesAwayOverItsTime) {
    NoiseSettings noise;  // amplitude gain 0: no steady shake
    EXPECT_EQ(Turn(noise), 0.0f);
    noise.Impulse(4.0f, 0.5f);
    EXPECT_FLOAT_EQ(noise.impulseStrength(), 4.0f);
    float moved = 0.0f;
    for (int i = 0; i < 10; ++i) {
        noise.Advance(1.0f / 60);
        moved += Turn(noise);
    }
    EXPECT_GT(moved, 0.01f);
    EXPECT_LT(noise.impulseStrength(), 4.0f);
    noise.Impulse(1.0f, 2.0f);
    EXPECT_GT(noise.impulseStrength(), 1.0f) << "the weaker jolt is ignored";
    for (int i = 0; i < 30; ++i) noise.Advance(1.0f / 60);
    EXPECT_EQ(noise.impulseStrength(), 0.0f);
    EXPECT_EQ(Turn(noise), 0.0f);
    noise.Impulse(std::nanf(""), 1.0f);
    noise.Impulse(3.0f, -1.0f);
    EXPECT_EQ(noise.impulseStrength(), 0.0f) << "absurd jolts are ignored";
}

}  // namespace
