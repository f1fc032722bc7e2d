/*
 * Covers when a tween moves, waits, freezes and ends, and what bad settings turn into. Each test
 * starts tweens, advances the fixture's clock in 0.25 s frames and compares the value with the one
 * expected for the elapsed time. Time scale, delay and pause each alter how much of that time a
 * tween receives.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "tests/tween/tween_fixture.h"

using namespace engine;
using tween_test::TweenTest;

TEST_F(TweenTest, RunsForItsDurationThenCompletesOnceAtTheExactEnd) {
    int completions = 0;
    Tweener t = TweenValue(2.0f, 1.0f).OnComplete([&] { ++completions; });
    EXPECT_TRUE(t.IsActive());
    Frames(1);
    EXPECT_FLOAT_EQ(value, 0.5f);
    Frames(2);
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(completions, 0);
    runtime.Tick(0.3);  // overshoots the end: the value lands exactly on it
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t.IsActive());
    Frames(3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(engine().ActiveCount(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    // Built without TweenValue, whose tweens are linear. Half way, OutQuad gives 1 - 0.5 * 0.5 =
    // 0.75.
    Tween::To([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(TweenTest, DelayWaitsThenReadsTheStartValueWhenItEnds) {
    // Two frames make 0.5 s, still inside the delay; the third reaches 0.75 s and passes the
    // surplus 0.15 s on to the tween.
    TweenValue(1.0f, 1.0f).SetDelay(0.6f);
    Frames(2);
    EXPECT_EQ(writes, 0);  // nothing is touched during the delay
    value = 0.5f;          // changed by someone else before the tween starts
    Frames(1);             // 0.15 s past the delay
    EXPECT_NEAR(value, 0.5f + 0.5f * 0.15f, 1e-5f);
    Frames(4);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensButNotUnscaledOnes) {
    float unscaled = 0.0f;
    Tweener u = Tween::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1.0f, 1.0f)
                    .SetEase(Ease::Linear)
                    .SetUpdate(true);
    Tweener s = TweenValue(1.0f, 1.0f);
    Frames(1);
    Time::SetTimeScale(0.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FLOAT_EQ(unscaled, 0.75f);
    // The fourth real frame finishes the unscaled tween, while the scaled one has still had only
    // one.
    Frames(1);
    EXPECT_FALSE(u.IsActive());
    EXPECT_TRUE(s.IsActive());

    Time::SetTimeScale(0.5f);
    // At half speed two frames add 0.125 s each, taking the scaled tween from 0.25 to 0.5.
    Frames(2);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, UnscaledDelayRunsWhileThePauseLasts) {
    Time::SetTimeScale(0.0f);
    TweenValue(1.0f, 0.5f).SetUpdate(true).SetDelay(0.5f);
    // Two frames use up the delay and the third covers half of the 0.5 s duration.
    Frames(3);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, PausedTweenHoldsItsValueUntilPlayed) {
    Tweener t = TweenValue(1.0f, 1.0f);
    Frames(1);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    // Four frames would have finished the tween had it kept running.
    Frames(4);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_TRUE(t.IsActive());
    t.Play();
    Frames(1);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(TweenTest, RelativeEndIsAnOffsetFromTheStart) {
    value = 3.0f;
    TweenValue(2.0f, 1.0f).SetRelative();
    Frames(4);
    EXPECT_FLOAT_EQ(value, 5.0f);
}

TEST_F(TweenTest, AbsurdSettingsAreReportedAndMadeHarmless) {
    LogCapture log;
    int completions = 0;
    float other = 0.0f;
    // The negative duration is reported and then treated as zero.
    Tween::To([&] { return other; }, [&](float v) { other = v; }, 1.0f, -2.0f).OnComplete([&] { ++completions; });
    Tweener nanDelay = TweenValue(1.0f, 1.0f).SetDelay(std::nanf(""));
    // An ease value outside the enum is rejected, and the tween keeps the ease it already had.
    nanDelay.SetEase(static_cast<Ease>(77));
    EXPECT_EQ(log.Count(LogLevel::Warning, "duration -2"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "delay nan"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "ease 77"), 1);
    Frames(1);
    EXPECT_EQ(completions, 1);  // a zero-length tween jumps to its end on its first frame
    EXPECT_FLOAT_EQ(other, 1.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(value, 0.5f);  // linear kept, no delay: half way after two frames

    Vector2 point{1, 2};
    Tween::To([&] { return point; }, [&](Vector2 p) { point = p; }, Vector2{3, std::nanf("")}, 0.5f);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "component 1 is nan"));
    Frames(2);
    // Only the bad component is dropped: x reaches 3 while y stays at its start value 2.
    EXPECT_EQ(point, (Vector2{3, 2}));
}

// Uses plain TEST because the fixture would bring a runtime with it. The chained setter and Kill
// must also accept the inactive handle.
TEST(TweenWithoutRuntime, StartingReportsAndYieldsAnInactiveHandle) {
    LogCapture log;
    float v = 0.0f;
    Tweener t = Tween::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f).SetEase(Ease::Linear);
    EXPECT_FALSE(t.IsActive());
    t.Kill(true);  // harmless
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no runtime"));
    EXPECT_EQ(Tween::KillEverything(), 0);
}
