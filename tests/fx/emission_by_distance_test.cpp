// Dust behind wheels: a system that emits by distance emits for the ground
// its emitter covers, nothing standing still, and nothing for a jump (a
// respawn is not a ride).
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_system.h"

using namespace engine;

namespace {

TEST(EmissionByDistance, EmitsForTheDistanceMovedOnlyWhileMoving) {
    Runtime runtime;
    GameObject* wheel = GameObject::Create("Wheel");
    ParticleSystem* dust = wheel->AddComponent<ParticleSystem>();
    dust->main().maxParticles = 500;
    dust->main().startLifetime = 100.0f;
    dust->emission().rateOverTime = 0.0f;
    dust->emission().rateOverDistance = 2.0f;
    dust->Play();
    runtime.Tick(1.0 / 60);
    for (int i = 0; i < 30; ++i) runtime.Tick(1.0 / 60);
    EXPECT_EQ(dust->particleCount(), 0) << "standing still";
    for (int i = 1; i <= 50; ++i) {
        wheel->transform()->SetPosition({0, 0, 0.2f * static_cast<float>(i)});
        runtime.Tick(1.0 / 60);
    }
    EXPECT_NEAR(dust->particleCount(), 20, 1) << "10 units at 2 a unit";
    wheel->transform()->SetPosition({0, 0, 500});
    runtime.Tick(1.0 / 60);
    EXPECT_NEAR(dust->particleCount(), 20, 1) << "a jump emits nothing";
}

}  // namespace
