/*
 * Checks the values and slopes of keyframed curves against hand calculations, along with how keys
 * are sorted, added, removed and rejected. Curves are built from key lists or factories, then
 * sampled through Evaluate inside, between and beyond their keys. Bad keys and bad indices are
 * expected to be logged and otherwise ignored, so those tests open a LogCapture before the call
 * that should complain. The last test counts allocations while sampling.
 */
#include "engine/math/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "tests/support/allocation_counter.h"

using engine::AnimationCurve;
using engine::Keyframe;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}  // namespace

TEST(AnimationCurve, HermiteSegmentsMatchHandValues) {
    // (0, 0) leaving with slope 1, (2, 4) arriving with slope 1 and leaving
    // flat, (3, 1) arriving with slope -2.
    const AnimationCurve curve{Keyframe(0, 0, 0, 1), Keyframe(2, 4, 1, 0), Keyframe(3, 1, -2, 0)};
    struct Case {
        float time;
        float value;
    };
    // s = 0.25 on the first segment: h00 .84375, h10 .140625, h01 .15625,
    // h11 -.046875, dt 2 -> .28125 + .625 - .09375.
    // s = 0.5 on the second: h00 .5, h10 .125, h01 .5, h11 -.125, dt 1
    // -> 2 + 0 + .5 + .25.
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.8125f}, {1.0f, 2.0f}, {2.0f, 4.0f}, {2.5f, 2.75f}, {3.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-5f) << "t = " << c.time;

    // Tangents are slopes per unit of time, whatever the segment's length.
    // Second-order one-sided differences, since the slope may jump at a key.
    const float h = 1e-3f;
    // For a straight line of slope 1 the terms leave 4h - 2h = 2h, and dividing by 2h gives 1.
    // Sampling only at t and later keeps the segment before the key out of the result.
    const auto slopeAfter = [&](float t) {
        return (-3 * curve.Evaluate(t) + 4 * curve.Evaluate(t + h) - curve.Evaluate(t + 2 * h)) / (2 * h);
    };
    // The mirror image, sampling only at t and earlier.
    const auto slopeBefore = [&](float t) {
        return (3 * curve.Evaluate(t) - 4 * curve.Evaluate(t - h) + curve.Evaluate(t - 2 * h)) / (2 * h);
    };
    EXPECT_NEAR(slopeAfter(0), 1.0f, 2e-3f);
    EXPECT_NEAR(slopeBefore(2), 1.0f, 2e-3f);
    // The key at 2 is reached with slope 1 but left flat, so the two sides must give different
    // answers.
    EXPECT_NEAR(slopeAfter(2), 0.0f, 2e-3f);
    EXPECT_NEAR(slopeBefore(3), -2.0f, 2e-3f);
}

TEST(AnimationCurve, ClampsOutsideItsKeysAndHandlesFewKeys) {
    const AnimationCurve curve = AnimationCurve::Linear(1, 10, 3, 20);
    EXPECT_FLOAT_EQ(curve.Evaluate(-100), 10);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.999f), 10);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 15);
    EXPECT_FLOAT_EQ(curve.Evaluate(3.001f), 20);
    EXPECT_FLOAT_EQ(curve.Evaluate(kInf), 20);
    EXPECT_FLOAT_EQ(curve.Evaluate(-kInf), 10);
    // NaN compares false with everything, so it belongs neither before, between nor after the
    // keys; the curve answers with its first value.
    EXPECT_FLOAT_EQ(curve.Evaluate(kNaN), 10);
    EXPECT_FLOAT_EQ(curve.startTime(), 1);
    EXPECT_FLOAT_EQ(curve.duration(), 2);

    // A curve without keys evaluates to zero and has no length in time, rather than failing.
    const AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(empty.duration(), 0.0f);

    // With one key there is no segment for the slopes of 3 to act on, so the value is 7 at any of
    // these times.
    const AnimationCurve single{Keyframe(4, 7, 3, 3)};
    for (float t : {-1.0f, 4.0f, 9.0f}) EXPECT_EQ(single.Evaluate(t), 7.0f);
}

TEST(AnimationCurve, FactoriesGiveLineAndSmoothStep) {
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 1, 1);
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 2, 4, 6);
    for (float s : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        EXPECT_NEAR(line.Evaluate(s), s, 1e-6f);
        // Time runs to 4 while s runs to 1, hence 4 * s. At s = 0.25 the smooth step is .15625, so
        // both sides give 2 + 4 * .15625 = 2.625.
        EXPECT_NEAR(ease.Evaluate(4 * s), engine::Mathf::SmoothStep(2, 6, s), 1e-5f);
    }
    // Reversed arguments describe the same line.
    EXPECT_NEAR(AnimationCurve::Linear(1, 1, 0, 0).Evaluate(0.3f), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(AnimationCurve::Constant(0.7f).Evaluate(123), 0.7f);
}

TEST(AnimationCurve, KeysAtEqualTimesJumpAndInfiniteTangentsStep) {
    // Unsorted input; the two keys at t = 1 make a jump from 5 to 9.
    const AnimationCurve jump{Keyframe(2, 9), Keyframe(1, 5), Keyframe(1, 9), Keyframe(0, 5)};
    ASSERT_EQ(jump.length(), 4);
    EXPECT_FLOAT_EQ(jump[0].time, 0);
    EXPECT_FLOAT_EQ(jump[1].value, 5);  // equal times keep their authored order
    EXPECT_FLOAT_EQ(jump[2].value, 9);
    EXPECT_FLOAT_EQ(jump.Evaluate(0.999f), 5);
    // At the shared time the later key wins, so the jump has already happened at exactly 1.
    EXPECT_FLOAT_EQ(jump.Evaluate(1.0f), 9);

    // An infinite leaving slope is accepted and means hold: the value stays 1 until the next key's
    // time.
    const AnimationCurve stepped{Keyframe(0, 1, 0, kInf), Keyframe(1, 3)};
    EXPECT_FLOAT_EQ(stepped.Evaluate(0.99f), 1);
    EXPECT_FLOAT_EQ(stepped.Evaluate(1.0f), 3);
}

TEST(AnimationCurve, AddAndRemoveKeepTimeOrder) {
    AnimationCurve curve = AnimationCurve::Linear(0, 0, 2, 2);
    // AddKey returns the index where the key landed after sorting: 1 between the times 0 and 2,
    // then 0 for the key at -1, which moves the others up.
    EXPECT_EQ(curve.AddKey(Keyframe(1, 5)), 1);
    EXPECT_EQ(curve.AddKey(Keyframe(-1, 3)), 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 5);
    EXPECT_FLOAT_EQ(curve.Evaluate(-5), 3);
    curve.RemoveKey(0);
    // Removing key 0 shifts the rest down, so index 1 is now the key at time 1. What remains is
    // the original line, with its slopes untouched by the edits.
    curve.RemoveKey(1);
    ASSERT_EQ(curve.length(), 2);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 1);

    engine::LogCapture log;
    // An index out of range is logged and leaves the keys as they were.
    curve.RemoveKey(7);
    EXPECT_EQ(curve.length(), 2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no key 7"));
}

TEST(AnimationCurve, NonFiniteKeysAreLeftOutAndReported) {
    engine::LogCapture log;
    // The error messages number keys by their place in this list, not among those kept: the
    // infinite value is key 2 even though key 1 was already dropped. The keys left are (0, 1) and
    // (1, 3), whose midpoint is 2.
    const AnimationCurve curve{Keyframe(0, 1), Keyframe(kNaN, 50), Keyframe(0.5f, kInf), Keyframe(0.7f, 2, kNaN, 0),
                               Keyframe(1, 3)};
    ASSERT_EQ(curve.length(), 2);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "key 1 has a non-finite time"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "key 2 has a non-finite value"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "key 3 has a non-finite tangent"));

    AnimationCurve editable;
    // A rejected key has no index, so AddKey returns -1 and the curve stays empty.
    EXPECT_EQ(editable.AddKey(Keyframe(kInf, 0)), -1);
    EXPECT_EQ(editable.length(), 0);
}

TEST(AnimationCurve, EvaluateAllocatesNothing) {
    AnimationCurve curve;
    for (int i = 0; i < 64; ++i) curve.AddKey(Keyframe(static_cast<float>(i), std::sin(i * 0.3f), 0.1f, -0.2f));
    float sum = 0;
    // Counting starts after the keys are in, because adding them may allocate.
    testing_support::AllocationScope scope;
    // The times run from -2 to about 67.9 while the keys cover 0 to 63, so both clamped ends and
    // the segments between are sampled.
    for (int i = 0; i < 1000; ++i) sum += curve.Evaluate(i * 0.07f - 2.0f);
    EXPECT_EQ(scope.allocations(), 0);
    // Checking the sum gives the evaluated values a use, so the loop isn't dead code.
    EXPECT_TRUE(std::isfinite(sum));
}
