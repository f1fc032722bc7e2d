#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/component.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "shell/core/animation_module.h"
#include "shell/core/animation_system.h"
#include "shell/core/morvane.h"
#include "shell/core/simple_pool.h"
#include "tests/support/allocation_counter.h"

using namespace engine;
using namespace MorvaneNamespace;

namespace {

// Counts down its own time; finishes when it runs out.
struct CountdownJob final : IAnimationJob {
    Ref<GameObject> target;
    float remaining = 0;
    int executions = 0;
    bool completed = false;
    void Initialize(GameObject* t, float seconds) {
        target = t;
        remaining = seconds;
        executions = 0;
        completed = false;
    }
    bool Execute(float dt) override {
        ++executions;
        remaining -= dt;
        if (std::isinf(dt) || remaining <= 0) {
            completed = true;
            return false;
        }
        return true;
    }
    bool CheckAnimatedObject(const Object* o) const override { return target.get() == o; }
    bool IsValid() const override { return target != nullptr; }
    void Clear() override { target = nullptr; }
};

struct NeverUsedJob final : IAnimationJob {
    bool Execute(float) override { return false; }
    bool CheckAnimatedObject(const Object*) const override { return false; }
    bool IsValid() const override { return true; }
    void Clear() override {}
};

// On its completion starts a follow-up job of its own type, once.
struct ChainJob final : IAnimationJob {
    static inline int completions = 0;
    bool followUp = false;
    void Initialize(bool startsFollowUp) { followUp = startsFollowUp; }
    bool Execute(float dt) override {
        if (!std::isinf(dt)) return true;
        ++completions;
        if (followUp) AnimationSystem<ChainJob>::NewAnimation()->Initialize(false);
        return false;
    }
    bool CheckAnimatedObject(const Object*) const override { return false; }
    bool IsValid() const override { return true; }
    void Clear() override { followUp = false; }
};

// A type first used while no scheduler is published.
struct EarlyJob final : IAnimationJob {
    static inline int executions = 0;
    bool Execute(float) override { return ++executions < 100; }
    bool CheckAnimatedObject(const Object*) const override { return false; }
    bool IsValid() const override { return true; }
    void Clear() override {}
};

// Counts its runs; the first type registered in the order test.
struct FirstTypeJob final : IAnimationJob {
    int executions = 0;
    bool Execute(float) override { return ++executions < 1000; }
    bool CheckAnimatedObject(const Object*) const override { return false; }
    bool IsValid() const override { return true; }
    void Clear() override { executions = 0; }
};

// Starts a FirstTypeJob on its first run; the second type registered.
struct SecondTypeJob final : IAnimationJob {
    FirstTypeJob* started = nullptr;
    bool Execute(float) override {
        if (!started) (started = AnimationSystem<FirstTypeJob>::NewAnimation())->executions = 0;
        return true;
    }
    bool CheckAnimatedObject(const Object*) const override { return false; }
    bool IsValid() const override { return true; }
    void Clear() override { started = nullptr; }
};

// A runtime with the hub's scheduler published, as at start-up.
class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject::Create("Morvane")->AddComponent<Morvane>();
    }
    Runtime runtime;
};

}  // namespace

TEST_F(Jobs, FinishedJobsGoBackToThePoolAndTheOthersRunOnce) {
    GameObject* target = GameObject::Create("t");
    std::vector<CountdownJob*> jobs;
    for (int i = 0; i < 10; ++i) {
        CountdownJob* job = AnimationSystem<CountdownJob>::NewAnimation();
        job->Initialize(target, (i == 2 || i == 6) ? 0.01f : 10.0f);
        jobs.push_back(job);
    }
    auto* system = AnimationSystem<CountdownJob>::Existing();
    const int pooledBefore = system->PooledCount();
    runtime.Tick(0.1);
    for (CountdownJob* job : jobs) EXPECT_EQ(job->executions, 1);
    EXPECT_EQ(system->RunningCount(), 8);
    EXPECT_EQ(system->PooledCount(), pooledBefore + 2);

    // Real time drives jobs: a paused game still animates its interface.
    Time::SetTimeScale(0);
    runtime.Tick(0.1);
    EXPECT_EQ(jobs[0]->executions, 2);
    // A frame of no real time advances nothing.
    runtime.Tick(0.0);
    EXPECT_EQ(jobs[0]->executions, 2);
}

TEST_F(Jobs, StopCompletesValidJobsOnlyAndUnusedTypesStayAbsent) {
    GameObject* alive = GameObject::Create("alive");
    GameObject* doomed = GameObject::Create("doomed");
    CountdownJob* a = AnimationSystem<CountdownJob>::NewAnimation();
    a->Initialize(alive, 10);
    CountdownJob* d = AnimationSystem<CountdownJob>::NewAnimation();
    d->Initialize(doomed, 10);
    runtime.Destroy(doomed);
    runtime.Tick(0.0);

    AnimationSystem<CountdownJob>::StopAnimation(alive);
    EXPECT_TRUE(a->completed);  // ran once with infinite time
    AnimationSystem<CountdownJob>::StopAnimation(nullptr);
    EXPECT_FALSE(d->completed);  // its object is gone: pooled without a final step
    EXPECT_EQ(AnimationSystem<CountdownJob>::Existing()->RunningCount(), 0);

    AnimationSystem<NeverUsedJob>::StopAnimation(alive);
    EXPECT_EQ(AnimationSystem<NeverUsedJob>::Existing(), nullptr);
}

TEST_F(Jobs, WarmJobsAllocateNothing) {
    GameObject* target = GameObject::Create("t");
    for (int round = 0; round < 2; ++round) {
        testing_support::AllocationScope scope;
        for (int i = 0; i < 4; ++i) AnimationSystem<CountdownJob>::NewAnimation()->Initialize(target, 0.05f);
        runtime.Tick(0.1);
        if (round == 1) {
            EXPECT_EQ(scope.allocations(), 0);
        }
    }
}

TEST(JobsBeforeTheHub, ASystemMadeBeforeTheSchedulerIsPublishedRunsOnceItIs) {
    Runtime runtime;
    ASSERT_EQ(Morvane::Animation(), nullptr);
    AnimationSystem<EarlyJob>::NewAnimation();
    GameObject::Create("Morvane")->AddComponent<Morvane>();
    runtime.Tick(0.1);
    runtime.Tick(0.1);
    EXPECT_EQ(EarlyJob::executions, 2);
}

// Job systems belong to their runtime: a second session (a page or tool
// that starts the shell again) begins with none of the first one's jobs,
// and its own hub runs the jobs it makes.
TEST(JobsPerSession, ASecondRuntimeStartsWithNoJobsAndItsHubRunsWhatItMakes) {
    {
        Runtime first;
        GameObject::Create("Morvane")->AddComponent<Morvane>();
        AnimationSystem<CountdownJob>::NewAnimation()->Initialize(GameObject::Create("t"), 10);
        first.Tick(0.1);
        ASSERT_NE(AnimationSystem<CountdownJob>::Existing(), nullptr);
        EXPECT_EQ(AnimationSystem<CountdownJob>::Existing()->RunningCount(), 1);
    }
    Runtime second;
    EXPECT_EQ(AnimationSystem<CountdownJob>::Existing(), nullptr) << "nothing of the first session is left";
    GameObject::Create("Morvane")->AddComponent<Morvane>();
    CountdownJob* job = AnimationSystem<CountdownJob>::NewAnimation();
    job->Initialize(GameObject::Create("t"), 10);
    second.Tick(0.1);
    second.Tick(0.1);
    EXPECT_EQ(job->executions, 2) << "the second hub's scheduler runs it once a frame";
    Morvane::Animation()->RegisterAnimationSystem(AnimationSystem<CountdownJob>::Existing());
    second.Tick(0.1);
    EXPECT_EQ(job->executions, 3) << "a system registered twice still runs once a frame";
}

TEST_F(Jobs, AFullClearAlsoEndsTheJobsItsCompletionsStart) {
    for (int i = 0; i < 3; ++i) AnimationSystem<ChainJob>::NewAnimation()->Initialize(i == 1);
    auto* system = AnimationSystem<ChainJob>::Existing();
    ASSERT_GE(system->PooledCount(), 1);  // the follow-up reuses an idle job
    const int jobs = system->RunningCount() + system->PooledCount();
    ChainJob::completions = 0;
    Morvane::Animation()->Clear(false);
    EXPECT_EQ(ChainJob::completions, 4);  // the three and the follow-up
    EXPECT_EQ(system->RunningCount(), 0);
    EXPECT_EQ(system->PooledCount(), jobs);  // every job object back in the pool
}

TEST_F(Jobs, SystemsAreWalkedLastRegisteredFirst) {
    // Registered in this order: FirstTypeJob's system, then SecondTypeJob's.
    AnimationSystem<FirstTypeJob>::NewAnimation();
    SecondTypeJob* starter = AnimationSystem<SecondTypeJob>::NewAnimation();
    runtime.Tick(0.1);
    ASSERT_NE(starter->started, nullptr);
    EXPECT_EQ(starter->started->executions, 1) << "started by a system walked earlier: runs this same frame";
    Morvane::Animation()->Clear(false);
}

TEST(SimplePool, PopSkipsDestroyedObjectsAndPushLandsAtARandomPlace) {
    Runtime runtime;
    Random::InitState(7);
    int created = 0;
    SimplePool<Ref<GameObject>> pool(2, [&] {
        ++created;
        return Ref<GameObject>(GameObject::Create("pooled"));
    });
    EXPECT_EQ(created, 2);
    std::vector<Ref<GameObject>> idle;
    for (int i = 0; i < 2; ++i) idle.push_back(pool.Pop());
    for (auto& o : idle) runtime.Destroy(o.get());
    pool.Push(idle[0]);
    pool.Push(idle[1]);
    runtime.Tick(0.016);  // both die while idle
    Ref<GameObject> fresh = pool.Pop();
    EXPECT_TRUE(fresh != nullptr);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(pool.Count(), 0);

    // Size one: the object just returned is not the next one handed out.
    Ref<GameObject> other = pool.Pop();
    pool.Push(other);
    pool.Push(fresh);
    EXPECT_EQ(pool.Pop(), other);
}
