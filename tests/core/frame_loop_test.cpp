/*
 * Pins down the order in which the runtime calls component hooks within a frame, and what happens
 * to that order when things are created, destroyed, disabled or throw. Most tests attach
 * components that append "label.Hook" to one global list, tick the runtime, and compare the list
 * with the expected sequence. Many tick once and clear the list first, so that wake-up and Start
 * calls do not mix with the frame being measured. The rest cover clamped and scaled time,
 * coroutines and allocation-free frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

// Shared by every recording component, so that calls from different objects end up in a single
// order. It outlives each test, which is why the fixture clears it.
std::vector<std::string> g_events;

class Recorder : public Component {
    ENGINE_COMPONENT(Recorder)
public:
    // On an active object Awake and OnEnable run inside AddComponent, before a caller can set the
    // label, so those two are recorded as "r." whatever label follows.
    std::string label = "r";

protected:
    void Awake() override { g_events.push_back(label + ".Awake"); }
    void OnEnable() override { g_events.push_back(label + ".OnEnable"); }
    void Start() override { g_events.push_back(label + ".Start"); }
    void FixedUpdate() override { g_events.push_back(label + ".FixedUpdate"); }
    void Update() override { g_events.push_back(label + ".Update"); }
    void LateUpdate() override { g_events.push_back(label + ".LateUpdate"); }
    void OnDisable() override { g_events.push_back(label + ".OnDisable"); }
    void OnDestroy() override { g_events.push_back(label + ".OnDestroy"); }
};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    Runtime runtime;
};

}  // namespace

TEST_F(FrameLoop, HooksRunInFrameOrder) {
    GameObject* go = GameObject::Create("A");
    go->AddComponent<Recorder>();
    EXPECT_EQ(g_events, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    g_events.clear();

    runtime.Tick(0.02);  // exactly one fixed step; Start comes after it
    EXPECT_EQ(g_events, (std::vector<std::string>{"r.Start", "r.Update", "r.LateUpdate"}));
    g_events.clear();
    runtime.Tick(0.02);
    EXPECT_EQ(g_events, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
}

namespace {
// Declares only Update; its subclass declares nothing itself.
class UpdateOnly : public Component {
    ENGINE_COMPONENT(UpdateOnly)
public:
    std::string label;

protected:
    void Update() override { g_events.push_back(label + ".Update"); }
};
class InheritsUpdate : public UpdateOnly {
    ENGINE_COMPONENT(InheritsUpdate)
};
class Spawner : public Component {
    ENGINE_COMPONENT(Spawner)
protected:
    void Update() override {
        // The first update falls in the warm-up tick, so the spawn lands in the second tick, the
        // one being compared, and happens only once.
        if (++updates_ != 2) return;
        g_events.push_back("spawner.Update");
        GameObject::Create("late")->AddComponent<Recorder>()->label = "late";
    }

private:
    int updates_ = 0;
};
}  // namespace

TEST_F(FrameLoop, FrameHooksReachOnlyTypesThatDeclareThemInWakeOrder) {
    // This component keeps an empty label and stays in the scene, which is where the bare
    // ".Update" entries below come from.
    EXPECT_EQ(GameObject::Create("plain")->AddComponent<UpdateOnly>()->declaredFrameHooks(), Component::kUpdate);
    GameObject::Create("a")->AddComponent<Recorder>()->label = "a";
    GameObject::Create("b")->AddComponent<InheritsUpdate>()->label = "b";
    GameObject* c = GameObject::Create("c");
    c->AddComponent<Recorder>()->label = "c";
    GameObject::Create("s")->AddComponent<Spawner>();
    runtime.Tick(0.02);
    g_events.clear();
    // A hook inherited from a base counts as declared; one woken during
    // Update gets its first Update next frame, behind the others.
    runtime.Tick(0.02);
    // Wake order is creation order, and each hook runs through all its components before the next
    // hook begins. The spawned recorder wakes in the middle of Update, so its Awake and OnEnable
    // appear there, but it gets no Update or LateUpdate in this frame.
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.FixedUpdate", "c.FixedUpdate", ".Update", "a.Update", "b.Update",
                                                  "c.Update", "spawner.Update", "r.Awake", "r.OnEnable",
                                                  "a.LateUpdate", "c.LateUpdate"}));
    // A destroyed component leaves every list; the rest keep their order.
    runtime.Destroy(c->GetComponent<Recorder>());
    // The destroy takes effect at the end of this tick, and the late recorder gets its Start here,
    // so the next tick shows the settled lists.
    runtime.Tick(0.02);
    g_events.clear();
    runtime.Tick(0.02);
    EXPECT_EQ(g_events, (std::vector<std::string>{"a.FixedUpdate", "late.FixedUpdate", ".Update", "a.Update", "b.Update",
                                                  "late.Update", "a.LateUpdate", "late.LateUpdate"}));
}

TEST_F(FrameLoop, FixedStepsFollowScaledTimeAndFrameTimeIsClamped) {
    GameObject::Create("A")->AddComponent<Recorder>();
    runtime.Tick(0.02);
    g_events.clear();
    runtime.Tick(0.1);
    // The 0.1 s tick holds five fixed steps of 0.02 s.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.FixedUpdate"), 5);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);

    g_events.clear();
    runtime.Tick(5.0);  // a hitch: clamped to a third of a second
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
    // Real time is not clamped: 0.02 + 0.1 + 5.0 = 5.12 s, though the frame itself counted as only
    // a third of a second.
    EXPECT_NEAR(Time::realtimeSinceStartup(), 5.12f, 1e-4f);

    // At scale 0 no scaled time builds up, so no fixed step falls due, while the unscaled delta
    // still reports the real 0.1 s.
    Time::SetTimeScale(0);
    g_events.clear();
    runtime.Tick(0.1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.FixedUpdate"), 0);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.1f);
}

TEST_F(FrameLoop, DestructionIsDeferredToTheEndOfTheFrame) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child", parent->transform());
    // A Ref compares equal to null once its object is destroyed, which a raw pointer could not
    // show.
    Ref<GameObject> parentRef = parent;
    Ref<GameObject> childRef = child;
    Ref<Recorder> rec = child->AddComponent<Recorder>();
    runtime.Tick(0.016);
    g_events.clear();

    runtime.Destroy(parent);
    EXPECT_TRUE(parentRef != nullptr);  // still alive during the frame
    EXPECT_TRUE(g_events.empty());
    // Destroying the parent takes the child and its component along, and OnDisable comes before
    // OnDestroy.
    runtime.Tick(0.016);
    EXPECT_EQ(parentRef, nullptr);
    EXPECT_EQ(childRef, nullptr);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(g_events.back(), "r.OnDestroy");
    EXPECT_EQ(g_events[g_events.size() - 2], "r.OnDisable");
}

TEST_F(FrameLoop, DestroyingOneComponentKeepsTheObject) {
    GameObject* go = GameObject::Create("A");
    Ref<Recorder> rec = go->AddComponent<Recorder>();
    runtime.Destroy(rec.get());
    runtime.Tick(0.016);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    // Looks the object up by id, so the check does not depend on the pointer still being valid.
    EXPECT_TRUE(Object::IsAlive(go->id()));
}

// Destroying at once what the frame still waits on (Start, a queued
// Destroy) leaves nothing of it to those queues.
TEST_F(FrameLoop, DestroyingAtOnceForgetsWhatTheFrameStillHeld) {
    GameObject* parent = GameObject::Create("Parent");
    GameObject* child = GameObject::Create("Child", parent->transform());
    GameObject* other = GameObject::Create("Other", parent->transform());
    GameObject* keeper = GameObject::Create("Keeper");
    child->AddComponent<Recorder>()->label = "child";
    Recorder* queued = other->AddComponent<Recorder>();
    queued->label = "other";
    keeper->AddComponent<Recorder>()->label = "keeper";
    g_events.clear();

    runtime.Destroy(child);   // both wait for the end of the frame
    runtime.Destroy(queued);
    runtime.DestroyImmediate(parent);
    // The whole tree is disabled before any part of it is destroyed, so the two OnDisable calls
    // come ahead of both OnDestroy calls.
    EXPECT_EQ(g_events, (std::vector<std::string>{"child.OnDisable", "other.OnDisable", "child.OnDestroy",
                                                  "other.OnDestroy"}));
    g_events.clear();
    runtime.Tick(0.016);
    // No Start for "child" or "other" and no second OnDestroy: their places in both queues went
    // with them.
    EXPECT_EQ(g_events, (std::vector<std::string>{"keeper.Start", "keeper.Update", "keeper.LateUpdate"}));
    // Only the keeper is left of the four objects.
    EXPECT_EQ(runtime.objects().size(), 1u);
}

TEST_F(FrameLoop, InactiveObjectsWakeOnFirstActivation) {
    GameObject* parent = GameObject::Create("Parent");
    parent->SetActive(false);
    GameObject* child = GameObject::Create("Child", parent->transform());
    // The parent is inactive, so adding the component here does not wake it.
    auto* rec = child->AddComponent<Recorder>();
    runtime.Tick(0.016);
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(child->activeInHierarchy());

    parent->SetActive(true);
    // Activation wakes the child inside the SetActive call, without waiting for a tick.
    EXPECT_EQ(g_events, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    parent->SetActive(false);
    parent->SetActive(true);
    // Awake runs once in a component's life, OnEnable at each activation.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.Awake"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "r.OnEnable"), 2);
    rec->SetEnabled(false);
    EXPECT_EQ(g_events.back(), "r.OnDisable");
}

namespace {
class Thrower : public Component {
    ENGINE_COMPONENT(Thrower)
protected:
    void Update() override { throw std::runtime_error("boom"); }
};
class OddThrower : public Component {
    ENGINE_COMPONENT(OddThrower)
protected:
    // An int is not a std::exception, so a handler for that class alone would let it escape the
    // frame.
    void Start() override { throw 7; }
    void LateUpdate() override { throw 42; }
};
}  // namespace

TEST_F(FrameLoop, ExceptionsInHooksAreLoggedAndPlayGoesOn) {
    LogCapture log;
    GameObject::Create("A")->AddComponent<Thrower>();
    GameObject::Create("C")->AddComponent<OddThrower>();
    // Added after both throwers, so its hooks come later in each pass and are reached only if the
    // loop carries on past a throw.
    GameObject::Create("B")->AddComponent<Recorder>();
    runtime.Tick(0.016);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "boom"));
    // Something that is not an exception class, from a frame hook and from Start.
    EXPECT_EQ(std::count_if(log.entries().begin(), log.entries().end(),
                            [](const LogEntry& e) {
                                return e.level == LogLevel::Exception &&
                                       e.message.find("unknown exception in a hook") != std::string::npos;
                            }),
              2);
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "r.Update"), g_events.end());
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "r.LateUpdate"), g_events.end());
}

namespace {
class Waiter : public Component {
    ENGINE_COMPONENT(Waiter)
public:
    int steps = 0;
    bool done = false;
    Routine Run() {
        ++steps;
        co_await NextFrame{};
        ++steps;
        // Waits until the child routine has ended, so its step is counted before done is set.
        co_await Child();
        done = true;
    }
    Routine Child() {
        co_await NextFrame{};
        ++steps;
    }
};
}  // namespace

TEST_F(FrameLoop, RoutinesResumeOnceAFrameAndStopWithTheirObject) {
    GameObject* go = GameObject::Create("A");
    auto* w = go->AddComponent<Waiter>();
    // The handle stays usable after the routine ends; IsRunning then answers false.
    RoutineHandle h = w->StartCoroutine(w->Run());
    EXPECT_EQ(w->steps, 1);  // ran up to its first wait at once
    // Started between frames counts as started in the coming frame's
    // Update: the wait is first polled the frame after.
    runtime.Tick(0.016);
    EXPECT_EQ(w->steps, 1);
    runtime.Tick(0.016);
    EXPECT_EQ(w->steps, 2);
    runtime.Tick(0.016);
    EXPECT_EQ(w->steps, 3);
    runtime.Tick(0.016);
    EXPECT_TRUE(w->done);
    EXPECT_FALSE(runtime.routines().IsRunning(h));

    w->steps = 0;
    w->StartCoroutine(w->Run());
    // Deactivating the object ends its routines for good: steps stays at 1 through both ticks and
    // nothing is left running.
    go->SetActive(false);
    runtime.Tick(0.016);
    runtime.Tick(0.016);
    EXPECT_EQ(w->steps, 1);
    EXPECT_EQ(runtime.routines().RunningCount(), 0);
}

TEST_F(FrameLoop, WarmFrameAllocatesNothing) {
    for (int i = 0; i < 20; ++i) {
        GameObject* go = GameObject::Create("A");
        go->AddComponent<Waiter>();
        auto* w = go->GetComponent<Waiter>();
        w->StartCoroutine(w->Run());
    }
    // The test above shows a Waiter's routine finished within four ticks, so by the fifth they
    // have all ended and the counted frames start from a settled state.
    for (int i = 0; i < 5; ++i) runtime.Tick(1.0 / 60);
    testing_support::AllocationScope scope;
    for (int i = 0; i < 30; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(scope.allocations(), 0);
}
