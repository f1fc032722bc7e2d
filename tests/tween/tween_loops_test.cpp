/*
 * Drives the looping side of tweens through the fixture's runtime, checking the value part way
 * through a loop and again after the last one. Starting a tween changes nothing by itself; time
 * passes only through Frames, which steps 0.25 s a frame, or a direct Tick. Most expected values
 * therefore follow from elapsed time divided by loop length.
 */
#include <gtest/gtest.h>

#include "engine/math/color.h"
#include "tests/tween/tween_fixture.h"

using namespace engine;
using tween_test::TweenTest;

namespace {

struct LoopCase {
    int loops;
    LoopType type;
    float afterOneAndAQuarter;  // 5 frames into a 0 -> 1 linear tween of 1 s
    float atEnd;
};

}  // namespace

TEST_F(TweenTest, LoopTypesRepeatAndEndWhereTheirLastLoopEnds) {
    const LoopCase cases[] = {
        {2, LoopType::Restart, 0.25f, 1.0f},
        {2, LoopType::Yoyo, 0.75f, 0.0f},
        {3, LoopType::Yoyo, 0.75f, 1.0f},
        {2, LoopType::Incremental, 1.25f, 2.0f},
        {0, LoopType::Yoyo, 1.0f, 1.0f},  // 0 loops plays once
    };
    for (const LoopCase& c : cases) {
        value = 0.0f;
        int completions = 0;
        Tweener t = TweenValue(1.0f, 1.0f).SetLoops(c.loops, c.type).OnComplete([&] { ++completions; });
        Frames(5);
        EXPECT_FLOAT_EQ(value, c.afterOneAndAQuarter) << c.loops << " loops of type " << int(c.type);
        // Brings the total to 6.25 s, well past the longest case of 3 s, so a second completion
        // would be caught.
        Frames(20);
        EXPECT_FLOAT_EQ(value, c.atEnd) << c.loops << " loops of type " << int(c.type);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(t.IsActive());
    }
}

TEST_F(TweenTest, YoyoPlaysTheEaseBackwardsInTime) {
    TweenValue(1.0f, 1.0f).SetEase(Ease::OutBounce).SetLoops(2, LoopType::Yoyo);
    Frames(5);  // a quarter into the way back
    // The way back samples the ease at 1 - 0.25 = 0.75; it does not run a fresh ease from 1 to 0.
    EXPECT_FLOAT_EQ(value, EvaluateEase(Ease::OutBounce, 0.75f));
}

TEST_F(TweenTest, EndlessLoopsRunUntilKilledAndCompleteAtTheEndOfTheCurrentLoop) {
    Tweener t = TweenValue(1.0f, 1.0f).SetLoops(-1, LoopType::Yoyo);
    Frames(4 * 41 + 2);  // loop 41 (backward), half way
    EXPECT_TRUE(t.IsActive());
    EXPECT_FLOAT_EQ(value, 0.5f);
    // Loop 41 counts from zero, so it is odd and heads for 0, and Complete lands there.
    t.Complete();
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, LongFrameCanCrossSeveralLoops) {
    TweenValue(1.0f, 0.1f).SetLoops(3, LoopType::Incremental);
    runtime.Tick(0.25);
    // 0.25 s is two and a half loops, each adding 1.
    EXPECT_NEAR(value, 2.5f, 1e-4f);
}

TEST_F(TweenTest, ColourYoyoBlinkReturnsToItsBaseColour) {
    const Color base{0.2f, 0.4f, 0.6f, 1.0f};
    Color current = base;
    Tween::To([&] { return current; }, [&](Color c) { current = c; }, Color{1, 0, 0, 1}, 0.25f)
        .SetEase(Ease::OutBounce)
        .SetLoops(4, LoopType::Yoyo);
    runtime.Tick(0.25);
    EXPECT_NEAR(current.r, 1.0f, 1e-6f);  // the first loop ends on the blink colour
    EXPECT_NEAR(current.g, 0.0f, 1e-6f);
    // Loops two to four take the remaining 0.75 s; an even count ends on the start colour.
    Frames(3);
    EXPECT_NEAR(current.r, base.r, 1e-6f);
    EXPECT_NEAR(current.g, base.g, 1e-6f);
    EXPECT_NEAR(current.b, base.b, 1e-6f);
}
