/*
 * Tests the follow camera, the start countdown and the memory use of a running frame on a rider
 * scene made by Build. Most checks step the scene frame by frame and then read camera offsets,
 * view angle, visible objects or speed. The camera tests step by 0.02 s; the paused countdown adds
 * up frame time itself, because game time stands still there. The allocation count starts only
 * after the scene has warmed up.
 */
#include <cmath>

#include "engine/core/time.h"
#include "engine/math/animation_curve.h"
#include "tests/support/allocation_counter.h"
#include "tests/riding/rider_scene.h"

namespace rider_test {
namespace {

class Camera : public RiderScene {
protected:
    static constexpr double kStep = 0.02;  // one physics step per frame
    engine::VirtualCamera& cam() const { return *rider->followCamera(); }
};

// The run is never started here, so a single frame must replace the 5 set by hand with the idle
// distance.
TEST_F(Camera, IdleCameraStaysBackWhateverItsOffset) {
    Build();
    cam().transposer().m_FollowOffset.z = 5.0f;
    Frame(kStep);
    EXPECT_FLOAT_EQ(cam().transposer().m_FollowOffset.z, -2.59f);
}

TEST_F(Camera, TurnSegmentSwingsTheCameraByTheCurveAtTheRidersProgress) {
    SceneOptions options;
    options.initPosition = 120.0f;
    Build(options);
    // The curve is 0.8 everywhere, so the direction only decides the sign of the swing. The rider
    // at 120 is halfway along the segment from 100 to 140.
    const engine::AnimationCurve flat = engine::AnimationCurve::Linear(0.0f, 0.8f, 1.0f, 0.8f);
    struct Case {
        Direction direction;
        float factor;
    };
    for (const Case c : {Case{Direction::Right, -0.8f}, Case{Direction::Left, 0.8f}}) {
        rider->EnterSegment({100.0f, 140.0f}, c.direction, flat);
        Frame(kStep);
        EXPECT_NEAR(rider->cameraOffsetX(), c.factor, 1e-5f);
    }
    // Back on a straight the swing eases home: 1 - (3u² - 2u³) with u = 0.16.
    rider->EnterSegment({100.0f, 140.0f}, Direction::Left, engine::AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 1.0f));
    Frame(kStep);
    ASSERT_NEAR(rider->cameraOffsetX(), 1.0f, 1e-6f);
    rider->EnterSegment({100.0f, 140.0f}, Direction::Forward, {});
    Frame(kStep);
    // With u² = 0.0256 and u³ = 0.004096 the eased part is 0.0768 - 0.0082 = 0.0686, which leaves
    // 0.9314 of the full swing.
    EXPECT_NEAR(rider->cameraOffsetX(), 0.9314f, 1e-4f);
    // A segment of no length holds the swing instead of making it undefined.
    rider->EnterSegment({120.0f, 120.0f}, Direction::Right, flat);
    // Progress along this segment would be (120 - 120) / 0, which is not a number in floating
    // point.
    Frame(kStep);
    EXPECT_TRUE(std::isfinite(rider->cameraOffsetX()));
}

TEST_F(Camera, ClosesInWhileRunningAndWidensThroughARealTurn) {
    SceneOptions options;
    options.initPosition = 40.0f;  // the first turn point is at 58, its segment ends at 124.8
    Build(options);
    StartRun();
    float lastZ = cam().transposer().m_FollowOffset.z;
    float widestInTurn = 0.0f, mostSwing = 0.0f;
    bool sawTurn = false, sawStraightAfter = false;
    // Eight seconds of riding must cover the whole turn and reach the straight after it. The two
    // flags record that both were met, since the checks inside the branches run only then.
    for (int i = 0; i < 400; ++i) {
        Frame(kStep);
        const float z = cam().transposer().m_FollowOffset.z;
        EXPECT_GE(z, lastZ - 1e-6f);  // eases toward -0.1
        EXPECT_LT(z, -0.1f);
        lastZ = z;
        const float fov = cam().m_Lens.FieldOfView;
        if (rider->direction() == Direction::Right) {
            sawTurn = true;
            widestInTurn = std::max(widestInTurn, fov);
            mostSwing = std::min(mostSwing, cam().transposer().m_FollowOffset.x);
            // The segment runs from 58 to 124.8; the bounds are about a unit wider, which leaves
            // room for sampling once a frame.
            EXPECT_GE(rider->Distance(), 57.0f);
            EXPECT_LE(rider->Distance(), 126.0f);
        } else if (sawTurn) {
            sawStraightAfter = true;
        } else {
            EXPECT_LE(fov, 64.0f + 1e-3f);  // a straight at speed: toward 64, never past it
        }
    }
    ASSERT_TRUE(sawTurn);
    ASSERT_TRUE(sawStraightAfter);
    EXPECT_GT(widestInTurn, 67.0f);           // toward the turn's view of 68
    EXPECT_LT(mostSwing, -1.0f);              // a right turn swings the camera left
    EXPECT_NEAR(cam().m_Lens.FieldOfView, 64.0f, 0.5f);  // back to the straight's view
    EXPECT_NEAR(cam().transposer().m_FollowOffset.x, 0.0f, 0.05f);
    EXPECT_GT(lastZ, -1.0f);
}

class Countdown : public RiderScene {};

TEST_F(Countdown, ShowsThreeImagesOverThreeSecondsOfRealTimeWhilePaused) {
    SceneOptions options;
    options.startImmediately = false;
    options.showStartCounter = true;
    Build(options);
    engine::Time::SetTimeScale(0.0f);
    engine::GameObject* counter = engine::GameObject::Find("Counter");
    engine::GameObject* images[3] = {engine::GameObject::Find("Three"), engine::GameObject::Find("Two"),
                                     engine::GameObject::Find("One")};
    engine::GameObject* hint = engine::GameObject::Find("Hint");
    ASSERT_TRUE(counter && images[0] && images[1] && images[2] && hint);
    EXPECT_TRUE(hint->activeSelf());

    StartRun();
    auto shown = [&] {
        int which = -1, count = 0;
        for (int i = 0; i < 3; ++i)
            if (images[i]->activeSelf()) {
                which = i;
                ++count;
            }
        // Exactly one visible image gives its index. Any other count gives a negative code, -1 for
        // none, -3 for two and -4 for three, so it cannot be mistaken for an index.
        return count == 1 ? which : -1 - count;
    };
    // Samples inside each second, away from the frame that switches.
    double now = 0.0;
    auto runTo = [&](double t) {
        // The small slack absorbs rounding in the summed frame times, which could otherwise cost
        // one frame too many.
        while (now + 1e-9 < t) {
            Frame();
            now += kFrame;
        }
    };
    for (const auto& [at, image] : {std::pair{0.0, 0}, {0.9, 0}, {1.1, 1}, {1.9, 1}, {2.1, 2}, {2.9, 2}}) {
        // The sample at 0.0 runs no frame, so StartRun itself must have shown the counter and the
        // first image.
        runTo(at);
        EXPECT_TRUE(counter->activeSelf()) << at;
        EXPECT_EQ(shown(), image) << at;
        EXPECT_FALSE(rider->IsGameRunnig()) << at;
    }
    runTo(3.1);
    EXPECT_FALSE(counter->activeSelf());
    EXPECT_EQ(shown(), -1);  // none
    EXPECT_FALSE(hint->activeSelf());
    EXPECT_TRUE(rider->IsGameRunnig());
    EXPECT_FLOAT_EQ(rider->followCamera()->noise().m_AmplitudeGain, 1.1f);
    EXPECT_FLOAT_EQ(rider->followCamera()->noise().m_FrequencyGain, 0.8f);
    EXPECT_EQ(rider->speed(), 0.0f);  // paused: the ramp has not moved
}

TEST_F(Countdown, StartingImmediatelyRunsInTheSameFrameAndStoppingStillsTheShake) {
    Build();
    rider->followCamera()->noise().m_AmplitudeGain = 3.0f;
    level->GameState(false);
    EXPECT_EQ(rider->followCamera()->noise().m_AmplitudeGain, 0.0f);
    level->GameState(true);
    EXPECT_EQ(rider->followCamera()->noise().m_AmplitudeGain, 0.0f);  // the switch alone does not shake
    // Switched off again, so that what follows is the work of StartRun, which must take effect
    // without a frame being run.
    level->GameState(false);
    StartRun();
    EXPECT_TRUE(rider->IsGameRunnig());
    EXPECT_FALSE(engine::GameObject::Find("Counter")->activeSelf());
    EXPECT_FALSE(rider->GetComponent<AnimCharacter>()->isIdle());
}

class WarmFrame : public RiderScene {};

TEST_F(WarmFrame, ARunningFrameAllocatesNothing) {
    Build();
    StartRun();
    Press({540.0f, 900.0f});
    Frame();
    MoveTo({560.0f, 900.0f});
    Frames(120);  // warm: particles, trails and the camera have been through their paths
    // Counting begins here, so buffers that grow on first use during the warm-up are left out.
    testing_support::AllocationScope scope;
    Frames(60);
    EXPECT_EQ(scope.allocations(), 0);
    // Had the rider crashed, the 60 measured frames would not all have been running ones.
    EXPECT_FALSE(rider->isFail());
}

}  // namespace
}  // namespace rider_test
