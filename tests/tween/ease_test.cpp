/*
 * Checks the easing curves in three ways: against known values at chosen points, for their end
 * points and continuity over a fine sweep, and for input outside the normal range. The table pins
 * down the shape of each curve, while the sweep catches mistakes between the tabled points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/ease.h"

using engine::Ease;
using engine::EvaluateEase;

namespace {

// Kept by hand: an ease added to the enum but not here is passed over by the end point and jump
// checks.
constexpr Ease kAllEases[] = {
    Ease::Linear,     Ease::InSine,    Ease::OutSine,    Ease::InOutSine, Ease::InQuad,    Ease::OutQuad,
    Ease::InOutQuad,  Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic, Ease::InBack,   Ease::OutBack,
    Ease::InOutBack,  Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce,
};

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

}  // namespace

TEST(Ease, MatchesHandComputedValues) {
    // The OutBounce inputs 0.2, 0.5, 0.8 and 0.95 fall in different arcs of the bounce, so each
    // arc's constants are tested. Other rows mirror one another: InBounce at 0.5 is 1 - 0.765625 =
    // 0.234375, and InOutBounce at 0.25 is half of that.
    const EaseCase cases[] = {
        {Ease::Linear, 0.25f, 0.25f},        {Ease::Linear, 0.5f, 0.5f},
        {Ease::InSine, 0.5f, 0.2928932f},    {Ease::InSine, 0.25f, 0.0761205f},
        {Ease::OutSine, 0.5f, 0.7071068f},   {Ease::OutSine, 0.25f, 0.3826834f},
        {Ease::InOutSine, 0.5f, 0.5f},       {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::InQuad, 0.5f, 0.25f},         {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutQuad, 0.25f, 0.4375f},     {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},    {Ease::InOutQuad, 0.5f, 0.5f},
        {Ease::InCubic, 0.5f, 0.125f},       {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},  {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InBack, 0.5f, -0.0876975f},   {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InOutBack, 0.5f, 0.5f},       {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::OutBounce, 0.5f, 0.765625f},  {Ease::OutBounce, 0.8f, 0.94f},
        {Ease::OutBounce, 0.95f, 0.98453125f}, {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.5f, 0.5f},     {Ease::InOutBounce, 0.25f, 0.1171875f},
    };
    for (const EaseCase& c : cases)
        EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f) << ToString(c.ease) << " at " << c.t;
}

TEST(Ease, EveryEaseRunsFromZeroToOneWithoutJumps) {
    for (Ease ease : kAllEases) {
        EXPECT_FLOAT_EQ(EvaluateEase(ease, 0.0f), 0.0f) << ToString(ease);
        EXPECT_FLOAT_EQ(EvaluateEase(ease, 1.0f), 1.0f) << ToString(ease);
        // A wrong branch constant shows up as a step between neighbours.
        float previous = 0.0f;
        for (int i = 1; i <= 1000; ++i) {
            const float value = EvaluateEase(ease, static_cast<float>(i) / 1000.0f);
            // Inputs are 0.001 apart, so the limit allows a slope of up to 20, well above what
            // these curves reach. The assertion ends the whole test at the first jump.
            ASSERT_LT(std::fabs(value - previous), 0.02f) << ToString(ease) << " at " << i / 1000.0f;
            previous = value;
        }
    }
}

TEST(Ease, OutOfRangeInputIsClampedAndUnknownEasesAreLinear) {
    // OutBack overshoots, so without clamping these inputs would land far from 0 and 1.
    EXPECT_EQ(EvaluateEase(Ease::OutBack, -0.5f), 0.0f);
    EXPECT_EQ(EvaluateEase(Ease::OutBack, 1.5f), 1.0f);
    // NaN fails every ordered comparison, so a plain range check would let it through.
    EXPECT_EQ(EvaluateEase(Ease::InQuad, std::nanf("")), 0.0f);
    const Ease bogus = static_cast<Ease>(999);
    EXPECT_FALSE(engine::IsValidEase(bogus));
    EXPECT_FLOAT_EQ(EvaluateEase(bogus, 0.3f), 0.3f);
    EXPECT_EQ(engine::kDefaultEase, Ease::OutQuad);
}
