/*
 * Runs particle systems inside a real Runtime at 60 ticks a second and checks their pools, play
 * state and motion after known spans of time. The fixture builds a stopped system with fixed
 * settings, a test starts it and lets time pass, and the expected counts and heights follow by
 * hand from rate, speed and lifetime. The last test builds its systems from JSON instead and
 * compares, frame by frame, one that the frame loop steps while nothing draws with a twin stepped
 * by hand as drawn. Most tests share only the fixture's runtime, which exists before the first
 * object is created.
 */
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_service.h"
#include "engine/fx/particle_system.h"
#include "engine/graphics/render_registry.h"
#include "tests/support/allocation_counter.h"

using namespace engine;

namespace {

class ParticleTest : public ::testing::Test {
protected:
    // 20 particles a second living 1 s, emitted straight up from the origin.
    ParticleSystem* Make(GameObject* parent = nullptr, const char* name = "Dust") {
        GameObject* go = GameObject::Create(name, parent ? parent->transform() : nullptr);
        go->transform()->SetLocalRotation(Quaternion::Euler(-90, 0, 0));  // forward -> up
        ParticleSystem* ps = go->AddComponent<ParticleSystem>();
        // Leaves the system stopped and empty before its settings change, so particles appear only
        // once a test starts it, directly or through its parent.
        ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
        ps->main().startLifetime = 1.0f;
        ps->main().startSpeed = 2.0f;
        ps->main().maxParticles = 100;
        ps->shape().shapeType = ParticleSystemShapeType::Point;
        ps->emission().rateOverTime = 20.0f;
        return ps;
    }
    void Seconds(float s) {
        // Adding a half before the cast rounds to the nearest whole frame: 0.7 s gives 42 ticks
        // even if the float product lands just under 42.
        for (int i = 0; i < static_cast<int>(s * 60.0f + 0.5f); ++i) runtime.Tick(1.0 / 60);
    }
    Runtime runtime;
};

TEST_F(ParticleTest, StopEmittingLetsParticlesLiveOutWhileStopAndClearKillsThem) {
    ParticleSystem* soft = Make();
    ParticleSystem* hard = Make();
    soft->Play();
    hard->Play();
    Seconds(0.5f);
    // Half a second at 20 a second is about 10 particles; the loose bound leaves room for the
    // frame on which the first one appears.
    ASSERT_GT(soft->particleCount(), 5);

    soft->Stop(true, ParticleSystemStopBehavior::StopEmitting);
    hard->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(soft->isEmitting());
    EXPECT_TRUE(soft->IsAlive());
    // Stopped is not the opposite of emitting: while old particles live on, the system is neither
    // emitting nor stopped.
    EXPECT_FALSE(soft->isStopped());
    EXPECT_FALSE(hard->IsAlive());
    EXPECT_TRUE(hard->isStopped());
    EXPECT_EQ(hard->particleCount(), 0);

    const int before = soft->particleCount();
    // Now 1.2 s after Play: particles born in the first 0.2 s have passed their 1 s lifetime,
    // those born between 0.2 and 0.5 s are still alive.
    Seconds(0.7f);
    EXPECT_LT(soft->particleCount(), before);  // the oldest died, none were born
    EXPECT_GT(soft->particleCount(), 0);
    Seconds(0.5f);  // every lifetime has ended
    EXPECT_EQ(soft->particleCount(), 0);
    EXPECT_FALSE(soft->IsAlive());
    EXPECT_TRUE(soft->isStopped());
    EXPECT_FALSE(soft->isPlaying());
}

TEST_F(ParticleTest, GravityModifierPullsParticlesDown) {
    ParticleSystem* floating = Make();
    ParticleSystem* heavy = Make();
    heavy->main().SetGravityModifierMultiplier(1.0f);
    EXPECT_FLOAT_EQ(heavy->main().gravityModifierMultiplier(), 1.0f);
    floating->Emit(1);
    heavy->Emit(1);
    // Half a second is under the 1 s lifetime, so the single emitted particle can still be read at
    // index 0.
    Seconds(0.5f);
    const Particle& f = floating->particles()[0];
    const Particle& h = heavy->particles()[0];
    EXPECT_NEAR(floating->WorldPosition(f).y, 1.0f, 0.02f);  // 2 units/s up for 0.5 s
    // Semi-implicit steps land close to v t - g t^2 / 2.
    EXPECT_NEAR(heavy->WorldPosition(h).y, 1.0f - 0.5f * 9.81f * 0.25f, 0.05f);
    // Particle velocity is in the system's own rotated space, so it is turned into world space
    // before its y means up or down. By hand: 2 - 9.81 * 0.5 is about -2.9.
    EXPECT_LT(heavy->transform()->TransformDirection(h.velocity).y, 0.0f);  // falling by now
}

TEST_F(ParticleTest, ChildrenFollowPlayAndStopAndBurstsAndScaleApply) {
    ParticleSystem* parent = Make(nullptr, "Parent");
    ParticleSystem* child = Make(parent->gameObject(), "Child");
    // Without a rate the burst is the child's only source, so the 7 particles counted below must
    // come from it.
    child->emission().rateOverTime = 0.0f;
    child->emission().bursts = {{0.0f, 7, 1, 0.01f}};
    parent->transform()->SetLocalScale({2, 2, 2});
    // The child's own scale is left alone, so the size of 2 below shows the parent's scale
    // reaching it through the hierarchy.
    child->main().scalingMode = ParticleSystemScalingMode::Hierarchy;
    parent->Play();
    Seconds(0.1f);
    EXPECT_TRUE(child->isPlaying());
    EXPECT_EQ(child->particleCount(), 7);
    EXPECT_FLOAT_EQ(child->particles()[0].size, 2.0f);
    EXPECT_FLOAT_EQ(parent->particles()[0].size, 2.0f);  // local scale on its own object
    // False leaves the children out, so the child goes on emitting; the later call with true takes
    // both down, and IsAlive(true) asks the child as well.
    parent->Stop(false);
    EXPECT_TRUE(child->isEmitting());
    parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_FALSE(parent->IsAlive(true));
}

TEST_F(ParticleTest, PoolIsBoundedAndAWarmSystemAllocatesNothing) {
    ParticleSystem* ps = Make();
    ps->main().startLifetime = 10.0f;
    // 600 a second for half a second asks for 300 particles, and none dies within 10 s, so the
    // count must rest on the limit of 100.
    ps->emission().rateOverTime = 600.0f;
    ps->Play();
    Seconds(0.5f);
    EXPECT_EQ(ps->particleCount(), 100);  // capped at maxParticles
    // Counting starts only when the pool is full, so growth during warm-up is left out; a full
    // pool, a stop and a restart must then allocate nothing.
    testing_support::AllocationScope scope;
    Seconds(0.5f);
    ps->Stop();
    ps->Play();
    EXPECT_EQ(scope.allocations(), 0);
}

TEST_F(ParticleTest, SameSeedReplaysTheSameParticlesAndSimulateFastForwards) {
    auto run = [&]() {
        ParticleSystem* ps = Make();
        ps->shape().shapeType = ParticleSystemShapeType::Cone;
        // A speed range and a cone make each velocity depend on the random stream, so a different
        // draw would show in the comparison below.
        ps->main().startSpeed = MinMaxFloat(1.0f, 3.0f);
        ps->Simulate(0.5f);
        EXPECT_TRUE(ps->isPaused());
        EXPECT_NEAR(ps->time(), 0.5f, 1e-4f);
        return ps;
    };
    ParticleSystem* a = run();
    // 0.5 s at 20 a second.
    EXPECT_EQ(a->particleCount(), 10);
    const Vector3 first = a->particles()[3].velocity;
    a->Simulate(0.5f);
    EXPECT_EQ(a->particles()[3].velocity, first);
}

TEST_F(ParticleTest, WhileNothingDrawsParticlesOnlyAgeButLiveDieAndStopExactlyAsWhenDrawn) {
    // Everything that decides what lives and when: random lives, speeds,
    // sizes and rates, a cone, a burst, emission by distance and an end;
    // and steady emitters, whose undrawn steps mostly only age and count.
    struct Case {
        // The name labels failures; main and emission are JSON objects spliced into the template
        // text below.
        const char* name;
        const char* main;
        const char* emission;
    };
    const Case cases[] = {
        {"random everything",
         R"({"duration": 1.5, "looping": false, "startLifetime": [0.2, 0.9], "startSpeed": [1, 3],
             "startSize": [0.5, 1], "gravityModifier": 1, "maxParticles": 64})",
         R"({"rateOverTime": [10, 40], "rateOverDistance": 2, "bursts": [{"time": 0.5, "count": 5}]})"},
        {"a steady emitter that ends",
         R"({"duration": 1.5, "looping": false, "startLifetime": [0.2, 0.9], "startSize": [0.5, 1],
             "maxParticles": 64})",
         R"({"rateOverTime": 20})"},
        {"a random rate alone",
         R"({"duration": 1.5, "looping": false, "startLifetime": [0.2, 0.9], "maxParticles": 64})",
         R"({"rateOverTime": [10, 40]})"},
        {"a steady looping emitter with a full pool",
         R"({"duration": 0.7, "looping": true, "startLifetime": [0.3, 2.5], "maxParticles": 9})",
         R"({"rateOverTime": 12})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both instances come from one template with a fixed seed, so they draw the same random
        // numbers as long as they draw in the same order.
        const Template dust("Dust", nlohmann::json::parse(std::string(R"({"name": "Dust", "components": [
            {"type": "ParticleSystem", "_randomSeed": 11, "_main": )") + c.main + R"(, "_emission": )" +
            c.emission + R"(, "_shape": {"shapeType": 2, "radius": 0.2, "angle": 20}}]})"));
        ParticleSystem* hidden = runtime.Instantiate(dust)->GetComponent<ParticleSystem>();
        ParticleSystem* drawn = runtime.Instantiate(dust)->GetComponent<ParticleSystem>();
        // The drawn one is stepped here; the frame loop steps the other.
        runtime.Service<ParticleService>().Remove(drawn);
        runtime.Service<RenderRegistry>().SetDrawn(false);
        hidden->Play();
        drawn->Play();
        int most = 0;
        bool moved = false;
        // 150 frames are 2.5 s, longer than the 1.5 s duration plus the longest life of 0.9 s, so
        // the runs that do not loop end inside the loop; the looping one passes its 0.7 s duration
        // three times.
        for (int frame = 0; frame < 150; ++frame) {
            // Both move before either is stepped, so emission by distance sees the same 0.05 units
            // a frame in each.
            for (ParticleSystem* p : {hidden, drawn}) p->transform()->Translate({0.05f, 0.0f, 0.0f});
            runtime.Tick(1.0 / 60);
            // Takes the runtime's own deltaTime, so both systems add up identical steps; the exact
            // comparisons of time and age below depend on it.
            drawn->Step(runtime.time().deltaTime, true);
            ASSERT_EQ(hidden->particleCount(), drawn->particleCount()) << "frame " << frame;
            ASSERT_EQ(hidden->isStopped(), drawn->isStopped()) << "frame " << frame;
            ASSERT_EQ(hidden->isEmitting(), drawn->isEmitting()) << "frame " << frame;
            ASSERT_EQ(hidden->IsAlive(false), drawn->IsAlive(false)) << "frame " << frame;
            ASSERT_EQ(hidden->time(), drawn->time()) << "frame " << frame;
            most = std::max(most, drawn->particleCount());
            for (int i = 0; i < drawn->particleCount(); ++i) {
                const Particle& a = hidden->particles()[static_cast<size_t>(i)];
                const Particle& b = drawn->particles()[static_cast<size_t>(i)];
                // Same draws from the stream, same ages to the bit.
                ASSERT_EQ(a.lifetime, b.lifetime) << "frame " << frame << ", particle " << i;
                ASSERT_EQ(a.age, b.age) << "frame " << frame << ", particle " << i;
                // Positions have to differ at least once. If they never did, the hidden system
                // would have been stepped in full and the test would compare two equal paths.
                moved = moved || a.position != b.position;
            }
        }
        // Guards against two nearly empty systems agreeing trivially; in the last case it means
        // that the pool of 9 was filled.
        EXPECT_GT(most, 8);
        EXPECT_TRUE(moved) << "the hidden particles were not moved";
        EXPECT_EQ(drawn->isStopped(), !drawn->main().looping) << "an ending run went to its end";
        // Removed before the next case, so that later ticks do not step these systems too.
        runtime.DestroyImmediate(hidden->gameObject());
        runtime.DestroyImmediate(drawn->gameObject());
    }
}

}  // namespace
