/*
 * Covers the ways a tween can end other than by running its course: being killed or completed by
 * handle or by target, losing its target, or failing in its setter. The fixture's engine advances
 * tweens on each frame, and handles refer to slots that are reused once a tween ends. Killing with
 * completion writes the end state and runs the callback, while a plain kill leaves the value where
 * it was. Callbacks and setters may start or kill tweens themselves, so the engine has to cope
 * with changes in the middle of an update.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/transform_tweens.h"
#include "tests/tween/tween_fixture.h"

using namespace engine;
using tween_test::TweenTest;

namespace {

class Glow : public Component {
    ENGINE_COMPONENT(Glow)
public:
    float level = 0.0f;
};

}  // namespace

TEST_F(TweenTest, KillWithoutCompletionLeavesTheValueAndSkipsTheCallback) {
    int completions = 0;
    Tweener t = TweenValue(1.0f, 1.0f).OnComplete([&] { ++completions; });
    Frames(1);
    t.Kill();
    // Four more frames take the clock past the tween's one second, so a tween that was still alive
    // would have changed the value and completed.
    Frames(4);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, KillWithCompletionJumpsToTheEndStateAndRunsTheCallbackOnce) {
    int completions = 0;
    Tweener pulse = TweenValue(1.0f, 0.12f).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completions; });
    // Half of the first 0.12 s leg, so the value is on its way up when the pulse is killed.
    runtime.Tick(0.06);
    ASSERT_GT(value, 0.0f);
    pulse.Kill(true);
    EXPECT_FLOAT_EQ(value, 0.0f);  // an even yoyo ends where it began
    EXPECT_EQ(completions, 1);
    pulse.Kill(true);  // stale: nothing happens
    EXPECT_EQ(completions, 1);

    // Still waiting for its delay: completing reads the start and jumps.
    value = 3.0f;
    Tweener delayed = TweenValue(5.0f, 1.0f).SetDelay(10.0f).OnComplete([&] { ++completions; });
    delayed.Complete();
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_EQ(completions, 2);
}

TEST_F(TweenTest, StaleHandleDoesNotReachTheTweenThatReusedItsSlot) {
    Tweener first = TweenValue(1.0f, 0.25f);
    Frames(1);
    ASSERT_FALSE(first.IsActive());
    Tweener second = TweenValue(2.0f, 1.0f);
    // The reused slot is what makes the test meaningful: the old handle must be told apart by more
    // than its slot number, so this is asserted before the handle is used.
    ASSERT_EQ(first.id().slot, second.id().slot);
    first.Kill(true);
    // Had any of these reached the second tween, it would be paused, delayed or finished. Instead
    // it goes from 1 towards 2 and is at 1.25 after a quarter of its second.
    first.SetDelay(5.0f).SetLoops(-1).Pause();
    EXPECT_TRUE(second.IsPlaying());
    Frames(1);
    EXPECT_FLOAT_EQ(value, 1.25f);
}

TEST_F(TweenTest, KillAllOfATargetLeavesOtherTargetsRunning) {
    int keyA = 0, keyB = 0;
    std::vector<std::string> completed;
    float a2 = 0.0f;
    TweenValue(1.0f, 1.0f).SetTarget(&keyA).OnComplete([&] { completed.push_back("a1"); });
    Tween::To([&] { return a2; }, [&](float v) { a2 = v; }, 4.0f, 1.0f).SetTarget(&keyA).OnComplete([&] {
        completed.push_back("a2");
    });
    float b = 0.0f;
    Tweener onB = Tween::To([&] { return b; }, [&](float v) { b = v; }, 1.0f, 1.0f).SetEase(Ease::Linear).SetTarget(&keyB);
    Frames(1);

    // The result counts the tweens that were ended, and the callbacks run in the order the tweens
    // were created. The address of any variable can serve as the key.
    EXPECT_EQ(Tween::KillAll(&keyA, true), 2);
    EXPECT_EQ(completed, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(a2, 4.0f);
    EXPECT_TRUE(onB.IsActive());
    EXPECT_EQ(Tween::KillAll(&keyA), 0);
    EXPECT_EQ(Tween::KillAll(nullptr), 0);
    Frames(1);
    // Two quarter-second frames have run, so the tween on the other key is at 0.5, not held up by
    // the kills in between. Killing everything without completion then leaves it there.
    EXPECT_FLOAT_EQ(b, 0.5f);

    EXPECT_EQ(Tween::KillEverything(), 1);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_EQ(engine().ActiveCount(), 0);
}

TEST_F(TweenTest, TweenOfADestroyedTargetStopsWithoutTouchingIt) {
    GameObject* go = GameObject::Create("Wall");
    Glow* glow = go->AddComponent<Glow>();
    int completions = 0;
    Tweener t = Tween::To([glow] { return glow->level; },
                          [glow, this](float v) {
                              glow->level = v;
                              ++writes;
                          },
                          1.0f, 1.0f)
                    .SetTarget(glow)
                    .OnComplete([&] { ++completions; });
    // No target is set here, yet this tween has to stop with the object as well, so TweenScale
    // must tie it to the transform by itself.
    Tweener scale = TweenScale(*go->transform(), 2.0f, 1.0f);
    Frames(1);
    ASSERT_EQ(writes, 1);
    runtime.Destroy(go);
    Frames(1);  // destroyed at the end of this frame, after tweens ran
    // Taken after the frame in which the object died, since tweens still wrote to it during that
    // frame. From here on, a write would go through a dangling pointer.
    const int writesBefore = writes;
    Frames(1);
    EXPECT_EQ(writes, writesBefore);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(scale.IsActive());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(engine().ActiveCount(), 0);
}

TEST_F(TweenTest, CompletingTheTweensOfADeadTargetSkipsThem) {
    GameObject* go = GameObject::Create("Button");
    Glow* glow = go->AddComponent<Glow>();
    int completions = 0;
    TweenField(*glow, &Glow::level, 1.0f, 1.0f).OnComplete([&] { ++completions; });
    // Destroying at once, with no frame in between, leaves the tween registered while its target
    // is already gone. It still counts as killed below, but its callback does not run.
    runtime.DestroyImmediate(go);
    EXPECT_EQ(Tween::KillEverything(true), 1);
    EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, KillAllOfAnObjectCompletesColourAndScalePulsesBeforeANewOne) {
    GameObject* button = GameObject::Create("Button");
    Glow* glow = button->AddComponent<Glow>();
    Transform* transform = button->transform();
    auto pulse = [&] {
        // This must come before the scale is read. Completing the old pulse puts the scale back to
        // 1, so the new peak is 1.2. Read in the middle of a pulse, at 1.1 say, it would give a
        // peak of 1.32, and the button would grow with every press.
        Tween::KillAll(button, true);
        TweenField(*glow, &Glow::level, 1.0f, 0.12f).SetLoops(2, LoopType::Yoyo).SetTarget(button);
        TweenScale(*transform, transform->localScale() * 1.2f, 0.12f).SetLoops(2, LoopType::Yoyo).SetTarget(button);
    };
    pulse();
    runtime.Tick(0.1);
    pulse();  // mid-pulse: the first ends at its rest state, the second starts from it
    runtime.Tick(0.1);
    EXPECT_GT(transform->localScale().x, 1.0f);
    EXPECT_LT(transform->localScale().x, 1.2f + 1e-5f);
    // Half a second outlasts the 0.14 s left of the 0.24 s pulse.
    Frames(2);
    EXPECT_FLOAT_EQ(transform->localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(glow->level, 0.0f);
    EXPECT_EQ(Tween::KillAll(button), 0);
}

TEST_F(TweenTest, TweensStartedOrKilledFromCallbacksAreSafe) {
    // A chain: each completion starts the next leg, which runs next frame.
    int legs = 0;
    // The lambda calls itself through the std::function it captures by reference, so startLeg has
    // to outlive the tweens. Legs end on frames 1, 2 and 3, leaving the value at 3 and two frames
    // to spare.
    std::function<void()> startLeg = [&] {
        ++legs;
        if (legs < 3) TweenValue(static_cast<float>(legs + 1), 0.25f).OnComplete([&] { startLeg(); });
    };
    TweenValue(1.0f, 0.25f).OnComplete([&] { startLeg(); });
    Frames(5);
    EXPECT_EQ(legs, 3);
    EXPECT_FLOAT_EQ(value, 3.0f);

    // A completion that restarts a tween on the same target is not caught by
    // the KillAll that completed it.
    int key = 0;
    Tween::To([&] { return value; }, [&](float v) { value = v; }, 10.0f, 1.0f).SetTarget(&key).OnComplete([&] {
        TweenValue(0.0f, 1.0f).SetTarget(&key);
    });
    // One tween was completed, and the one still active is the replacement started by its
    // callback. Were the new tween caught too, the result would be 2 and nothing would remain.
    EXPECT_EQ(Tween::KillAll(&key, true), 1);
    EXPECT_EQ(engine().ActiveCount(), 1);

    // A setter that kills its own tween, and one that kills another.
    Tweener other = TweenValue(5.0f, 1.0f);
    float self = 0.0f;
    // Declared before it is assigned so that the setter can capture it. The setter first runs in a
    // later frame, when the handle is already filled in.
    Tweener selfKilling;
    selfKilling = Tween::To([&] { return self; },
                            [&](float v) {
                                self = v;
                                // Completing writes the end value through this same setter, which
                                // calls Kill again from within. That inner call must do nothing,
                                // or it would recurse without end.
                                selfKilling.Kill(true);
                                other.Kill();
                            },
                            1.0f, 1.0f);
    Frames(1);
    EXPECT_FALSE(selfKilling.IsActive());
    EXPECT_FALSE(other.IsActive());
    EXPECT_FLOAT_EQ(self, 1.0f);  // completed from inside its own setter
}

TEST_F(TweenTest, ThrowingSetterKillsOnlyThatTween) {
    // The capture has to exist before the frame that throws, because the exception is turned into
    // a log entry instead of leaving Tick.
    LogCapture log;
    Tween::To([] { return 0.0f; }, [](float) { throw std::runtime_error("bad material"); }, 1.0f, 1.0f);
    Tweener healthy = TweenValue(1.0f, 1.0f);
    Frames(1);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "bad material"));
    EXPECT_EQ(engine().ActiveCount(), 1);
    // The healthy tween was created after the throwing one and still advances a quarter in the
    // same frame, so the exception did not cut the update short.
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_TRUE(healthy.IsActive());
}
