/*
 * Checks the pooled coroutine waits and some small extension helpers. A Sleeper component awaits a
 * wait on game time or real time and counts its completions, while the tests step the clock by
 * hand and watch the pool's count of free waits. The helper tests cover removal by swapping and
 * the touch query over the interface.
 */
#include <gtest/gtest.h>

#include "engine/core/component.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/extension_functions.h"
#include "tests/support/allocation_counter.h"

using namespace engine;
using MorvaneNamespace::BetterWaitForSeconds;
using MorvaneNamespace::ExtensionFunctions;

namespace {
// The coroutine reads realtime and seconds when it runs, so set both before starting it. One
// completed wait adds one to finished.
class Sleeper : public Component {
    ENGINE_COMPONENT(Sleeper)
public:
    bool realtime = false;
    float seconds = 0.5f;
    int finished = 0;
    Routine Sleep() {
        if (realtime) {
            co_await BetterWaitForSeconds::WaitRealtime(seconds);
        } else {
            co_await BetterWaitForSeconds::Wait(seconds);
        }
        ++finished;
    }
};

// Steps of 0.1 s, so the default wait of 0.5 s is still open after 2 frames and over after 7.
void Frames(Runtime& runtime, int n) {
    for (int i = 0; i < n; ++i) runtime.Tick(0.1);
}
}  // namespace

TEST(BetterWaitForSeconds, GameWaitsStopWithTimeScaleZeroRealtimeWaitsDoNot) {
    Runtime runtime;
    auto* game = GameObject::Create("game")->AddComponent<Sleeper>();
    auto* real = GameObject::Create("real")->AddComponent<Sleeper>();
    real->realtime = true;
    Time::SetTimeScale(0);
    Frames(runtime, 20);  // the clocks part: two seconds of real time, none of game time
    game->StartCoroutine(game->Sleep());
    real->StartCoroutine(real->Sleep());
    Frames(runtime, 2);
    EXPECT_EQ(real->finished, 0) << "half a second of its own clock, not of the other";
    Frames(runtime, 5);
    EXPECT_EQ(game->finished, 0);
    EXPECT_EQ(real->finished, 1);
    Time::SetTimeScale(1);
    // 0.7 s of game time, the first this sleeper sees; its wait did not move during the 27 frames
    // at scale zero.
    Frames(runtime, 7);
    EXPECT_EQ(game->finished, 1);
}

TEST(BetterWaitForSeconds, ExpiredWaitCompletesAtFirstPollAndPoolGrowsOnDemand) {
    Runtime runtime;
    // The pool outlives a single test, so the expected counts are relative to what it holds now.
    const int before = BetterWaitForSeconds::PooledRealtimeWaitCount();
    auto* w = BetterWaitForSeconds::WaitRealtime(-1.0f);
    // A negative time is already over. The poll that reports this also hands the wait back, which
    // brings the count to its old value.
    EXPECT_FALSE(w->keepWaiting());
    EXPECT_EQ(BetterWaitForSeconds::PooledRealtimeWaitCount(), before);

    std::vector<Sleeper*> sleepers;
    // One sleeper more than there are free waits: the pool is drained to 0 and one wait has to be
    // created. All of them come back afterwards, hence before + 1.
    for (int i = 0; i < before + 1; ++i) {
        auto* s = GameObject::Create("s")->AddComponent<Sleeper>();
        s->realtime = true;
        s->StartCoroutine(s->Sleep());
        sleepers.push_back(s);
    }
    EXPECT_EQ(BetterWaitForSeconds::PooledRealtimeWaitCount(), 0);
    Frames(runtime, 8);
    for (Sleeper* s : sleepers) EXPECT_EQ(s->finished, 1);
    EXPECT_EQ(BetterWaitForSeconds::PooledRealtimeWaitCount(), before + 1);

    // Warm: waiting again allocates nothing.
    testing_support::AllocationScope scope;
    // As many sleepers as there are free waits now, so the pool need not grow.
    for (Sleeper* s : sleepers) s->StartCoroutine(s->Sleep());
    Frames(runtime, 8);
    EXPECT_EQ(scope.allocations(), 0);
}

TEST(ExtensionFunctions, RemoveAtFastSwapsInTheLastEntry) {
    std::vector<int> v{1, 2, 3, 4};
    // The 4 moves into slot 1 and the end is cut off, so the order of the entries is not kept.
    ExtensionFunctions::RemoveAtFast(v, 1);
    EXPECT_EQ(v, (std::vector<int>{1, 4, 3}));
    // Index 2 is the last entry itself, which is simply dropped.
    ExtensionFunctions::RemoveAtFast(v, 2);
    EXPECT_EQ(v, (std::vector<int>{1, 4}));
}

namespace {
// Says yes to whatever it is asked, so a false result below comes from the helper and not from the
// query. The id is mutable because the query is const.
struct OverEverything : PointerOverInterfaceQuery {
    mutable int askedFor = -100;
    bool IsPointerOverInterface(int pointerId) const override {
        askedFor = pointerId;
        return true;
    }
};
}  // namespace

TEST(ExtensionFunctions, PointerOverInterfaceLooksAtTheFirstTouchOnly) {
    Runtime runtime;
    OverEverything ui;
    runtime.input().PointerDown({10, 10});
    runtime.Tick(0.016);
    EXPECT_FALSE(ExtensionFunctions::IsPointerOverUIMultiPlatform(&ui));  // the mouse does not count
    runtime.input().TouchDown(7, {5, 5});
    runtime.input().TouchDown(3, {6, 6});
    runtime.Tick(0.016);
    EXPECT_TRUE(ExtensionFunctions::IsPointerOverUIMultiPlatform(&ui));
    // 7 touched first, though 3 is the lower id: the order of touching decides.
    EXPECT_EQ(ui.askedFor, 7);
}
