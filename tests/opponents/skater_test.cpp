// The physics skater with its driver switched off: the test writes the
// throttle and steering before every frame, as a driver would.
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "tests/opponents/opponent_scene.h"

namespace opponents_test {
namespace {

class SkaterTest : public OpponentScene {
protected:
    // A skater standing on the start straight, facing along it, running.
    void BuildSkater(json skater = json::object(), Vector3 at = {0, 0.05f, 20}) {
        BuildRival({.position = at, .driven = false, .skater = skater});
        if (HasFatalFailure()) return;
        skater_ = Skater(rival);
        body = Body(rival);
        skater_->SetIsGameRunnig(true);
    }
    // A frame of `seconds` without a physics step: only the per-frame work runs.
    void FrameWithoutStep(double seconds) {
        const float step = runtime.time().fixedDeltaTime;
        runtime.time().fixedDeltaTime = 1000.0f;
        Frame(seconds);
        runtime.time().fixedDeltaTime = step;
    }
    static constexpr double kNoStep = 0.01;

    SkaterController* skater_ = nullptr;
    engine::Rigidbody* body = nullptr;
};

TEST_F(SkaterTest, ThrottleEasesInBySmoothStepAndPushesAlongTheModel) {
    BuildSkater({{"_acceleration", 10.0f}});
    // SmoothStep with t = 12 / 60 = 0.2 moves 0.104 of the way each frame.
    float expected = 0.0f;
    for (int frame = 1; frame <= 5; ++frame) {
        skater_->SetSpeed(1.0f);
        Frame();
        expected += (10.0f - expected) * 0.104f;
        ASSERT_NEAR(skater_->TargetSpeed(), expected, 1e-4f) << "frame " << frame;
    }

    // With the template's acceleration the thrust beats friction and the
    // coasting below 4 units per second.
    skater_->SetAcceleration(14.0f);
    for (int frame = 0; frame < 60; ++frame) {
        skater_->SetSpeed(1.0f);
        Frame();
    }
    const Vector3 v = body->velocity();
    EXPECT_GT(v.z, 5.0f) << "a second of full throttle";
    EXPECT_NEAR(v.x, 0.0f, 0.05f);
    EXPECT_NEAR(skater_->VelocityF(), v.magnitude(), 0.5f);
    // The skater object keeps up with its body.
    EXPECT_NEAR(Vector3::Distance(skater_->transform()->position(), body->transform()->position()), 0.0f, 0.3f);

    // Without new input the thrust eases away.
    Frames(60);
    EXPECT_LT(skater_->TargetSpeed(), 0.05f);
}

TEST_F(SkaterTest, SteeringEasesInAndTurnsTheHeading) {
    BuildSkater({{"_maxSteerAngle", 30.0f}});
    const float startYaw = skater_->transform()->eulerAngles().y;
    skater_->SetSteering(0.5f);
    Frame();
    EXPECT_NEAR(skater_->TargetRotate(), 15.0f * 4.0f / 60.0f, 1e-4f);

    for (int frame = 0; frame < 119; ++frame) {
        skater_->SetSteering(0.5f);
        Frame();
    }
    EXPECT_NEAR(skater_->TargetRotate(), 15.0f, 0.1f);
    // Two seconds of 2 × step blends toward 15 degrees more each step.
    const float turned = engine::Mathf::DeltaAngle(startYaw, skater_->transform()->eulerAngles().y);
    EXPECT_GT(turned, 30.0f);
    EXPECT_LT(turned, 60.0f);
    // The heading stays a pure yaw; the model faces it.
    EXPECT_NEAR(skater_->transform()->up().y, 1.0f, 1e-4f);
    EXPECT_GT(Vector3::Dot(skater_->Model()->forward(), skater_->transform()->forward()), 0.999f);

    skater_->SetSteering(-1.0f);
    for (int frame = 0; frame < 240; ++frame) {
        skater_->SetSteering(-1.0f);
        Frame();
    }
    EXPECT_LT(engine::Mathf::DeltaAngle(startYaw, skater_->transform()->eulerAngles().y), 0.0f);
}

TEST_F(SkaterTest, LeanFollowsTheSteeringBeyondTenDegrees) {
    BuildSkater({{"_maxSteerAngle", 15.0f}});
    AnimCharacter* anim = Anim(rival);
    // Steering toward 15 degrees crosses 10 on the way: within ±10 the lean
    // eases to 0 at 2 × frame time, beyond it to 0.7 at 3 × frame time.
    bool leaned = false;
    for (int frame = 0; frame < 90; ++frame) {
        const float before = anim->HorizontalValue();
        skater_->SetSteering(1.0f);
        Frame();
        const bool beyond = skater_->TargetRotate() > 10.0f;
        leaned = leaned || beyond;
        const float expected =
            beyond ? before + (0.7f - before) * 3.0f / 60.0f : before + (0.0f - before) * 2.0f / 60.0f;
        ASSERT_NEAR(anim->HorizontalValue(), expected, 1e-5f) << "frame " << frame;
    }
    EXPECT_TRUE(leaned);
    EXPECT_GT(anim->HorizontalValue(), 0.4f);
    // Speed share plus a fifth of the top speed (11 in the template), capped at 1.
    EXPECT_FLOAT_EQ(anim->VerticalValue(), 1.0f);
}

TEST_F(SkaterTest, DriftDecidesHowMuchSidewaysSlideAFrameKeeps) {
    struct Case {
        float drift;
        float kept;
    };
    const Case cases[] = {{0.0f, 0.9f}, {0.5f, 0.95f}, {1.0f, 1.0f}};
    json rivals = json::array();
    for (int i = 0; i < 3; ++i)
        rivals.push_back(RivalJson({.name = "Rival" + std::to_string(i),
                                    .position = {0.0f, 0.05f, 10.0f + 15.0f * static_cast<float>(i)},
                                    .driven = false,
                                    .skater = {{"_drift", cases[i].drift}}}));
    Build(rivals);
    for (int i = 0; i < 3; ++i) {
        Driver(Rival("Rival" + std::to_string(i)))->SetEnabled(false);
        Skater(Rival("Rival" + std::to_string(i)))->SetIsGameRunnig(true);
    }
    Frames(3);
        for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Skater(Rival("Rival" + std::to_string(i)))->NearGround());
        Body(Rival("Rival" + std::to_string(i)))->SetVelocity({3.0f, 0.0f, 6.0f});
    }
    FrameWithoutStep(kNoStep);
    for (int i = 0; i < 3; ++i) {
        const Vector3 v = Body(Rival("Rival" + std::to_string(i)))->velocity();
        EXPECT_NEAR(v.x, 3.0f * cases[i].kept, 1e-4f) << "drift " << cases[i].drift;
        EXPECT_NEAR(v.z, 6.0f, 1e-4f) << "drift " << cases[i].drift;
    }
}

TEST_F(SkaterTest, BelowFourUnitsPerSecondItCoastsToAStop) {
    BuildSkater();
        body->SetVelocity({0.0f, 0.0f, 3.0f});
    FrameWithoutStep(kNoStep);
    EXPECT_NEAR(body->velocity().z, 3.0f * (1.0f - 2.0f * static_cast<float>(kNoStep)), 1e-4f);

    body->SetVelocity({0.0f, 0.0f, 5.0f});
    FrameWithoutStep(kNoStep);
    EXPECT_NEAR(body->velocity().z, 5.0f, 1e-4f);

    body->SetVelocity({0.0f, 0.0f, 3.0f});
    Frames(120);
    EXPECT_LT(body->velocity().magnitude(), 0.2f);
}

TEST_F(SkaterTest, StoppedSkaterHoldsStillAndShowsNoSpeed) {
    BuildSkater({{"_acceleration", 10.0f}});
    for (int frame = 0; frame < 30; ++frame) {
        skater_->SetSpeed(1.0f);
        skater_->SetSteering(1.0f);
        Frame();
    }
    ASSERT_GT(body->velocity().magnitude(), 1.0f);
    rival->SetIsGameRunnig(false);
    EXPECT_FALSE(skater_->IsGameRunnig());
    for (int frame = 0; frame < 10; ++frame) {
        skater_->SetSpeed(1.0f);  // ignored while stopped
        Frame();
    }
    EXPECT_EQ(skater_->TargetSpeed(), 0.0f);
    EXPECT_EQ(skater_->TargetRotate(), 0.0f);
    EXPECT_LT(body->velocity().magnitude(), 0.01f);
    EXPECT_EQ(Anim(rival)->VerticalValue(), 0.0f);
    EXPECT_EQ(Anim(rival)->HorizontalValue(), 0.0f);
}

TEST_F(SkaterTest, InTheAirGravityPullsHarderAndTheTiltStays) {
    // Beside the track: nothing below.
    BuildSkater({{"_gravity", 20.0f}}, {20.0f, 10.0f, 30.0f});
    Frames(3);
    EXPECT_FALSE(skater_->NearGround());
    const Vector3 tilt = skater_->Model()->up();
    const float before = body->velocity().y;
    Frames(30);  // half a second: 25 steps
    const float fallen = before - body->velocity().y;
    EXPECT_NEAR(fallen, (9.81f + 20.0f) * 0.5f, 1.5f);
    EXPECT_GT(Vector3::Dot(skater_->Model()->up(), tilt), 0.9999f);
}

TEST_F(SkaterTest, ModelLeansToTheGroundBelow) {
    // A ramp rising along +z at 20 degrees, far from the track.
    const float rise = std::tan(20.0f * engine::Mathf::Deg2Rad) * 20.0f;
    json ramp = {{"name", "Ramp"},
                 {"components",
                  json::array({{{"type", "MeshCollider"},
                                {"vertices", json::array({Vec({90, 0, 0}), Vec({90, rise, 20}), Vec({110, rise, 20}),
                                                          Vec({110, 0, 0})})},
                                {"indices", json::array({0, 1, 2, 0, 2, 3})}}})}};
    Build(json::array({ramp, RivalJson({.position = {100, 0.05f + rise / 2, 10}, .driven = false})}));
    rival = Rival("Rival");
    ASSERT_NE(rival, nullptr);
    Driver(rival)->SetEnabled(false);
    Frames(120);
    SkaterController* skater = Skater(rival);
    ASSERT_TRUE(skater->NearGround());
    const float slope = 20.0f * engine::Mathf::Deg2Rad;
    const Vector3 normal(0, std::cos(slope), -std::sin(slope));
    EXPECT_GT(Vector3::Dot(skater->Model()->up(), normal), 0.999f);
    // The heading object itself stays upright.
    EXPECT_NEAR(skater->transform()->up().y, 1.0f, 1e-4f);
}

TEST_F(SkaterTest, LapsCountEveryTriggerPointButTheStartLineEitherWay) {
    BuildSkater({}, {0.0f, 0.05f, -1.5f});
    // Slides the body along the start straight at a set speed up to `toZ`.
    auto slide = [&](float vz, float toZ) {
        for (int frame = 0; frame < 1200; ++frame) {
            body->SetVelocity({0.0f, body->velocity().y, vz});
            Frame();
            const float z = body->transform()->position().z;
            if (vz > 0 ? z >= toZ : z <= toZ) return;
        }
        FAIL() << "never reached z = " << toZ;
    };
    slide(6.0f, 6.0f);  // over the start line (z = 2)
    EXPECT_EQ(skater_->LapsCount(), 0);
    slide(-6.0f, -1.5f);  // back over it
    EXPECT_EQ(skater_->LapsCount(), 0);
    slide(6.0f, 60.0f);  // over the turn point at z = 58
    EXPECT_EQ(skater_->LapsCount(), 1);
    slide(-6.0f, 55.0f);  // backwards over it counts too
    EXPECT_EQ(skater_->LapsCount(), 2);
}

TEST_F(SkaterTest, UnassignedPartsAreReportedAndNothingBreaks) {
    engine::LogCapture log;
    json lone = {{"name", "Lone"},
                 {"position", Vec({0, 0.05f, 10})},
                 {"components", json::array({{{"type", "SkaterController"}}, {{"type", "PlayerPosition"}}})}};
    Build(json::array({lone}));
    SkaterController* skater = Root("Lone")->GetComponent<SkaterController>();
    skater->SetIsGameRunnig(true);
    skater->SetSpeed(1.0f);
    Frames(30);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Unassigned body relay in Skater Controller!"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Unassigned model in Skater Controller!"));
    EXPECT_EQ(skater->VelocityF(), 0.0f);
    EXPECT_TRUE(skater->NearGround());
}

}  // namespace
}  // namespace opponents_test
