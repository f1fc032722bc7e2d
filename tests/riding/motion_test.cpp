#include <cmath>

#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "tests/riding/rider_scene.h"

namespace rider_test {
namespace {

class Motion : public RiderScene {
protected:
    static constexpr float kScreen = static_cast<float>(kScreenWidth);
    const Vector2 touchPoint{540.0f, 900.0f};
};

TEST_F(Motion, SpeedRampsByTwiceTheAccelerationPerSecondUpToTheTop) {
    Build();
    StartRun();
    for (int frame = 1; frame <= 30; ++frame) {
        Frame();
        const float expected = std::min(9.0f, static_cast<float>(frame) / 3.0f);
        ASSERT_NEAR(rider->speed(), expected, 1e-4f) << "frame " << frame;
        if (frame < 27) {
            EXPECT_LT(rider->speed(), 9.0f) << "frame " << frame;
        }
    }
    EXPECT_FLOAT_EQ(rider->speed(), 9.0f);
}

TEST_F(Motion, DragSteersByItsDisplacementFromTheTouchPoint) {
    Build();
    StartRun();
    Frames(5);
    Press(touchPoint);
    Frame();  // down and held at the touch point: no displacement
    EXPECT_TRUE(rider->isHandlingPress());
    EXPECT_EQ(rider->targetHorizontalV(), 0.0f);

    struct Case {
        float fractionOfScreen;
        float rate;  // share of full steering
        float target;
    };
    // A tenth of the screen or more steers at the full rate.
    for (const Case c : {Case{0.05f, 0.5f, 0.7f}, Case{-0.25f, -1.0f, -0.7f}, Case{0.1f, 1.0f, 0.7f}}) {
        MoveTo({touchPoint.x + c.fractionOfScreen * kScreen, touchPoint.y});
        for (int i = 0; i < 10; ++i) {
            const float before = rider->tempXOffset();
            Frame();
            EXPECT_NEAR(rider->tempXOffset() - before, c.rate * (1.0f / 60.0f) * 2.0f, 1e-5f);
            EXPECT_FLOAT_EQ(rider->targetHorizontalV(), c.target);
        }
    }

    // Letting go stops steering but keeps the rider where it is across the track.
    const float offset = rider->tempXOffset();
    Release({touchPoint.x + 0.1f * kScreen, touchPoint.y});
    Frames(10);
    EXPECT_EQ(rider->targetHorizontalV(), 0.0f);
    EXPECT_FLOAT_EQ(rider->tempXOffset(), offset);
    EXPECT_NEAR(rider->xOffset(), offset, 0.2f);
    EXPECT_GT(rider->xOffset(), 0.0f);
}

class OverInterface final : public engine::PointerOverInterfaceQuery {
public:
    bool over = true;
    bool IsPointerOverInterface(int) const override { return over; }
};

TEST_F(Motion, APressThatBeginsOverTheInterfaceNeverSteers) {
    Build();
    StartRun();
    OverInterface query;
    runtime.input().SetPointerOverInterfaceQuery(&query);
    Frames(5);

    runtime.input().TouchDown(0, touchPoint);
    Press(touchPoint);
    Frame();
    EXPECT_FALSE(rider->isHandlingPress());
    // The finger leaves the element and drags: still nothing.
    query.over = false;
    runtime.input().TouchMove(0, {touchPoint.x + 300.0f, touchPoint.y});
    MoveTo({touchPoint.x + 300.0f, touchPoint.y});
    Frames(10);
    EXPECT_EQ(rider->tempXOffset(), 0.0f);
    EXPECT_EQ(rider->targetHorizontalV(), 0.0f);

    // A new press off the interface steers.
    runtime.input().TouchUp(0, {touchPoint.x + 300.0f, touchPoint.y});
    Release({touchPoint.x + 300.0f, touchPoint.y});
    Frame();
    runtime.input().TouchDown(0, touchPoint);
    Press(touchPoint);
    Frame();
    MoveTo({touchPoint.x + 300.0f, touchPoint.y});
    Frame();
    EXPECT_TRUE(rider->isHandlingPress());
    EXPECT_GT(rider->tempXOffset(), 0.0f);
    runtime.input().SetPointerOverInterfaceQuery(nullptr);
}

TEST_F(Motion, EdgeGuardRefusesSteeringTowardASideWithoutGround) {
    SceneOptions options;
    options.initPosition = 125.0f;  // a long straight ahead
    options.canFall = true;
    Build(options);
    StartRun();
    Press(touchPoint);
    Frame();
    // Half rate: the body trails its target by half a unit, which the probes'
    // spacing covers. (At full rate it trails by a unit and rides off anyway.)
    MoveTo({touchPoint.x + 0.05f * kScreen, touchPoint.y});
    Frames(200);

    // Stopped at the right edge: the right probe is past it, the left is not.
    ASSERT_FALSE(rider->isFail());
    EXPECT_FALSE(ProbeOnGround(1));
    EXPECT_TRUE(ProbeOnGround(0));
    const float atEdge = rider->tempXOffset();
    EXPECT_GT(atEdge, 1.5f);
    EXPECT_LT(atEdge, 2.5f);
    Frames(20);
    EXPECT_FLOAT_EQ(rider->tempXOffset(), atEdge);
    EXPECT_FLOAT_EQ(rider->targetHorizontalV(), 0.7f);  // kept from before the edge

    // Back on the touch point: needs ground on both sides, so nothing changes.
    MoveTo(touchPoint);
    Frames(5);
    EXPECT_FLOAT_EQ(rider->tempXOffset(), atEdge);
    EXPECT_FLOAT_EQ(rider->targetHorizontalV(), 0.7f);

    // Away from the edge steers normally.
    MoveTo({touchPoint.x - 0.05f * kScreen, touchPoint.y});
    Frames(5);
    EXPECT_FLOAT_EQ(rider->targetHorizontalV(), -0.7f);
    EXPECT_LT(rider->tempXOffset(), atEdge);
}

TEST_F(Motion, RidingOffTheEdgeFailsOnTheFrameBothProbesLoseTheGround) {
    SceneOptions options;
    options.initPosition = 125.0f;
    Build(options);
    StartRun();
    Press(touchPoint);
    Frame();
    MoveTo({touchPoint.x + 0.2f * kScreen, touchPoint.y});

    bool sawOneProbeOff = false;
    int frame = 0;
    for (; frame < 300 && !rider->isFail(); ++frame) {
        Frame();
        if (!rider->isFail()) {
            ASSERT_TRUE(ProbeOnGround(0) || ProbeOnGround(1)) << "no ground under either probe, no fall, frame "
                                                              << frame;
            sawOneProbeOff = sawOneProbeOff || !ProbeOnGround(1);
        }
    }
    ASSERT_TRUE(rider->isFail());
    EXPECT_TRUE(sawOneProbeOff);  // one probe over the edge was not enough
    EXPECT_FALSE(ProbeOnGround(0));
    EXPECT_FALSE(ProbeOnGround(1));

    // The ragdoll takes over and is pushed; the board is gone; the body stops.
    auto* character = rider->GetComponent<AnimCharacter>();
    ASSERT_GE(character->ragdollBodies().size(), 5u);
    for (const auto& bone : character->ragdollBodies()) EXPECT_FALSE(bone->isKinematic()) << bone->gameObject()->name();
    engine::Rigidbody* pelvis = character->ragdollBodies()[0].get();
    EXPECT_GT(pelvis->velocity().y, 4.0f);
    EXPECT_FALSE(character->animator()->enabled());
    EXPECT_FALSE(Find("Player/Model/Board")->activeSelf());
    EXPECT_TRUE(rider->rigidPhysic()->Body()->isKinematic());
    EXPECT_TRUE(Find("Player/HitParticle")->GetComponent<engine::ParticleSystem>()->isPlaying());
    EXPECT_EQ(rider->followCamera()->m_Follow.get(), pelvis->transform());
    EXPECT_EQ(rider->followCamera()->m_LookAt.get(), pelvis->transform());
    // The level is told at once and stops the rider.
    EXPECT_FALSE(flow->IsContinue());
    EXPECT_FALSE(rider->IsGameRunnig());

    // The ragdoll falls apart only as far as its joints allow.
    const float bodyDistance = rider->Distance();
    Frames(90);
    EXPECT_FLOAT_EQ(rider->Distance(), bodyDistance);
    for (engine::GameObject* bone : {Find("Player/Model/Pelvis/Chest"), Find("Player/Model/Pelvis/LeftLeg"),
                                     Find("Player/Model/Pelvis/Chest/Head")}) {
        auto* joint = bone->GetComponent<engine::CharacterJoint>();
        ASSERT_NE(joint, nullptr);
        EXPECT_TRUE(joint->isSolving());
        EXPECT_LT(engine::Vector3::Distance(joint->WorldAnchor(), joint->ConnectedWorldAnchor()), 0.05f)
            << bone->name();
    }
}

TEST_F(Motion, GroundUpToTheProbeRaysLengthBelowStillCounts) {
    SceneOptions options;
    options.initPosition = 125.0f;
    // A shoulder three units below the road, all along and beside it.
    options.extraObjects = json::parse(R"([{"name": "Shoulder", "layer": 8, "position": [40, -3.2, 0],
        "components": [{"type": "BoxCollider", "size": [80, 1, 600]}]}])");
    Build(options);
    StartRun();
    Press(touchPoint);
    Frame();
    MoveTo({touchPoint.x + 0.2f * kScreen, touchPoint.y});
    // Over the road itself; the shoulder below does not count.
    auto onRoad = [&](int side) {
        const Vector3 probe = Find(side == 0 ? "Player/ProbeLeft" : "Player/ProbeRight")->transform()->position();
        engine::RaycastHit hit;
        return engine::Physics::Raycast(probe, Vector3::down(), PlayerController::kProbeRayLength, 1u << 8, hit) &&
               hit.collider->gameObject()->name() != "Shoulder";
    };
    ASSERT_TRUE(onRoad(0) && onRoad(1));
    int frame = 0;
    for (; frame < 600 && (onRoad(0) || onRoad(1)) && !rider->isFail(); ++frame) Frame();
    ASSERT_FALSE(onRoad(0) || onRoad(1)) << "both probes left the road, frame " << frame << ", offset "
                                         << rider->tempXOffset();
    Frames(30);
    EXPECT_FALSE(rider->isFail()) << "the shoulder is within the probes' reach";
}

TEST_F(Motion, TheBodyEasesTowardItsOffsetAndTheTrackAheadAndKeepsItsOwnHeight) {
    SceneOptions options;
    options.initPosition = 125.0f;  // a long straight ahead
    Build(options);
    engine::Rigidbody& body = *rider->rigidPhysic()->Body();
    const float ground = body.position().y;
    body.SetPosition(body.position() + Vector3{0.0f, 2.0f, 0.0f});  // dropped onto the road
    StartRun();
    Press(touchPoint);
    Frame();
    MoveTo({touchPoint.x + 0.05f * kScreen, touchPoint.y});
    Frames(10);
    EXPECT_GT(body.position().y, ground + 1.0f) << "height is the physics body's own: it falls, it is not set";
    EXPECT_GT(rider->xOffset(), 0.0f);
    EXPECT_LT(rider->xOffset(), rider->tempXOffset()) << "the offset trails its target";
    Release({touchPoint.x + 0.05f * kScreen, touchPoint.y});
    Frames(2);  // the target holds still now: the offset is still on its way
    EXPECT_GT(rider->tempXOffset() - rider->xOffset(), 0.01f);
    Frames(120);
    EXPECT_NEAR(rider->xOffset(), rider->tempXOffset(), 0.02f);
    EXPECT_NEAR(body.position().y, ground, 0.1f);

    // Turned away, it swings back toward the track ahead over several steps.
    const Vector3 ahead = rider->lookPosition().normalized();
    rider->transform()->SetRotation(engine::Quaternion::Euler(0.0f, 90.0f, 0.0f) * rider->transform()->rotation());
    Frames(2);  // at least one physics step
    EXPECT_LT(Vector3::Dot(rider->transform()->forward(), ahead), 0.9f);
    Frames(60);
    EXPECT_GT(Vector3::Dot(rider->transform()->forward(), rider->lookPosition().normalized()), 0.99f);
}

TEST_F(Motion, WithOneProbeMissingTheOtherStillFindsTheEdge) {
    SceneOptions options;
    options.initPosition = 125.0f;
    options.riderSettings["_rayCastSides"] = json::parse(R"([{"ref": "rider/Player/ProbeLeft"}])");
    engine::LogCapture log;
    Build(options);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "needs two edge probes"));
    StartRun();
    Press(touchPoint);
    Frame();
    MoveTo({touchPoint.x - 0.2f * kScreen, touchPoint.y});
    for (int frame = 0; frame < 300 && !rider->isFail(); ++frame) {
        Frame();
        if (!rider->isFail()) {
            ASSERT_TRUE(ProbeOnGround(0)) << "no ground under the left probe, no fall";
        }
    }
    EXPECT_TRUE(rider->isFail());
}

TEST_F(Motion, TheBodyStopsMeetingItsRagdollWithOneChangeOfTheLayerMatrix) {
    auto& world = runtime.Service<engine::PhysicsWorld>();
    const int before = world.filterRebuilds();
    Build();
    const int body = rider->rigidPhysic()->gameObject()->layer();
    const auto& parts = rider->GetComponent<AnimCharacter>()->ragdollBodies();
    ASSERT_GE(parts.size(), 5u);
    for (const auto& part : parts) EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(body, part->gameObject()->layer()));
    EXPECT_EQ(world.filterRebuilds(), before + 1);
    engine::Physics::IgnoreLayerCollision(body, parts[0]->gameObject()->layer(), true);  // already so
    EXPECT_EQ(world.filterRebuilds(), before + 1);
}

TEST_F(Motion, FollowerWrapsPastTheEndOfTheTrackWithoutAJump) {
    SceneOptions options;
    options.initPosition = 245.0f;
    Build(options);
    const float length = Track().Length();
    ASSERT_GT(length, 245.0f);
    StartRun();
    Vector3 last = rider->transform()->position();
    float largestStep = 0.0f;
    bool wrapped = false;
    for (int i = 0; i < 90; ++i) {
        Frame();
        const Vector3 now = rider->transform()->position();
        largestStep = std::max(largestStep, Vector3::Distance(now, last));
        last = now;
        wrapped = wrapped || rider->Distance() < 10.0f;
        EXPECT_GE(rider->Distance(), 0.0f);
        EXPECT_LT(rider->Distance(), length);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_LT(largestStep, 0.5f);  // 18 units a second is 0.3 a frame
    const Vector3 onTrack = Track().PointAtDistance(rider->Distance());
    EXPECT_NEAR(last.x, onTrack.x, 0.5f);
    EXPECT_NEAR(last.z, onTrack.z, 0.5f);
}

}  // namespace
}  // namespace rider_test
