/*
 * Checks how tweens use memory: a warmed pool starts and ends tweens without allocating, grows
 * only when more are alive at once than before, and drops captured state as soon as a tween ends.
 * The tests compare capacity, allocation counts and shared_ptr use counts before and after tweens
 * finish, are killed or lose their engine.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/tween/transform_tweens.h"
#include "tests/support/allocation_counter.h"
#include "tests/tween/tween_fixture.h"

using namespace engine;
using tween_test::TweenTest;

namespace {

struct Cycle {
    float values[100] = {};
    int completions = 0;
};

// Starts 100 tweens of every kind of ending: run out, completed by a
// KillAll, killed outright, one restarting from its callback.
void StartHundred(Cycle& c, Transform& transform, const void* key) {
    for (int i = 0; i < 100; ++i) {
        float* v = &c.values[i];
        // The lambdas copy the pointer v because they outlive this loop pass, while c is held by
        // reference and must outlive the tweens. Durations cycle through 0.25, 0.5 and 0.75 s with
        // one or two loops, so the longest run is 1.5 s.
        Tweener t = Tween::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 0.25f + 0.25f * (i % 3))
                        .SetEase(Ease::OutBounce)
                        .SetLoops(1 + i % 2, LoopType::Yoyo)
                        .OnComplete([&c] { ++c.completions; });
        if (i % 10 == 0) t.SetTarget(key);
        if (i % 25 == 1) t.SetUpdate(true).SetDelay(0.25f);
    }
    TweenScale(transform, 2.0f, 0.5f).OnComplete([&c, &transform] { TweenScale(transform, 1.0f, 0.25f); });
}

}  // namespace

TEST_F(TweenTest, WarmCyclesOfAHundredTweensAllocateNothing) {
    GameObject* go = GameObject::Create("Pulse");
    Cycle cycle;
    int key = 0;
    auto runCycle = [&] {
        StartHundred(cycle, *go->transform(), &key);
        Frames(1);
        // Passing true completes the keyed tweens still running, so they count towards completions
        // too.
        Tween::KillAll(&key, true);
        Frames(12);
        Tween::KillEverything();
    };
    runCycle();  // warms the pool
    ASSERT_EQ(engine().ActiveCount(), 0);
    const int capacity = engine().Capacity();
    cycle.completions = 0;

    testing_support::AllocationScope scope;
    for (int i = 0; i < 3; ++i) runCycle();
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(engine().Capacity(), capacity);
    // Three cycles of 100; the scale tweens have callbacks of their own that leave this counter
    // alone.
    EXPECT_EQ(cycle.completions, 300);
}

TEST_F(TweenTest, PoolGrowsOnlyPastItsHighWaterMark) {
    float sink[200] = {};
    auto start = [&](int n) {
        for (int i = 0; i < n; ++i) {
            float* v = &sink[i];
            Tween::To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 0.25f);
        }
    };
    start(100);
    const int capacity = engine().Capacity();
    EXPECT_GE(capacity, 100);
    Frames(1);
    start(100);
    EXPECT_EQ(engine().Capacity(), capacity);  // the finished ones' slots are reused
    // The previous hundred are still running, so these need slots of their own.
    start(100);
    EXPECT_GE(engine().Capacity(), 200);
    EXPECT_EQ(engine().ActiveCount(), 200);
}

TEST_F(TweenTest, FinishedTweensReleaseWhatTheirCallablesCaptured) {
    auto state = std::make_shared<float>(0.0f);
    Tweener t = Tween::To([state] { return *state; }, [state](float v) { *state = v; }, 1.0f, 0.25f)
                    .OnComplete([state] {});
    Tween::To([state] { return *state; }, [state](float v) { *state = v; }, 1.0f, 5.0f).SetLoops(-1);
    // One reference is the local, three belong to the first tween's getter, setter and callback,
    // two to the endless tween.
    EXPECT_EQ(state.use_count(), 1 + 3 + 2);
    Frames(1);
    EXPECT_FALSE(t.IsActive());
    // The handle t still exists but keeps none of the captures alive.
    EXPECT_EQ(state.use_count(), 1 + 2);
    {
        engine::Runtime inner;  // an engine that dies with tweens still running
        Tween::To([state] { return *state; }, [state](float v) { *state = v; }, 1.0f, 5.0f);
        EXPECT_EQ(state.use_count(), 1 + 2 + 2);
    }
    EXPECT_EQ(state.use_count(), 1 + 2);
    Tween::KillEverything();
    // The endless tween belongs to the outer engine, so KillEverything must reach that one again
    // after inner is gone.
    EXPECT_EQ(state.use_count(), 1);
}
