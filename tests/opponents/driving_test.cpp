// The driver and the progress tracker: look-ahead targets, throttle and
// steering, and progress along the track lap after lap.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "tests/opponents/opponent_scene.h"

namespace opponents_test {
namespace {

class Driving : public OpponentScene {};

TEST(DriverRules, SpeedShareFallsWithTheAngleToTheTarget) {
    struct Case {
        float angle, factor, share;
    };
    for (const Case c : {Case{0, 35, 1}, Case{17.5f, 35, 0.5f}, Case{-17.5f, 35, 0.5f}, Case{35, 35, 0},
                         Case{90, 35, 0}, Case{-170, 35, 0}, Case{0, 0, 1}, Case{5, 0, 0}}) {
        EXPECT_NEAR(SupportController::SpeedShare(c.angle, c.factor), c.share, 1e-6f)
            << "angle " << c.angle << ", factor " << c.factor;
    }
}

TEST(DriverRules, SteeringPointsAtTheTargetWithinTheSteerAngle) {
    struct Case {
        Vector3 local;
        float maxSteer, steer;
    };
    for (const Case c : {Case{{0, 0, 10}, 40, 0}, Case{{10, 0, 10}, 90, 0.5f}, Case{{-10, 0, 10}, 90, -0.5f},
                         Case{{10, 0, 10}, 30, 1}, Case{{0, 0, -10}, 40, 1}, Case{{3, 0, 3}, 0, 0}}) {
        EXPECT_NEAR(SupportController::SteerToward(c.local, c.maxSteer), c.steer, 1e-5f)
            << "at (" << c.local.x << ", " << c.local.z << "), max " << c.maxSteer;
    }
}

TEST_F(Driving, TargetsLieAheadOnTheTrackAndTheMidpointIsSteeredAt) {
    BuildRival({.position = {0, 0.05f, 10}});
    rival->SetIsGameRunnig(true);
    Frame();
    const SupportController* driver = Driver(rival);
    const float progress = Progress(rival)->ProgressDistance();
    const float speed = Skater(rival)->VelocityF();
    // Offsets 2 and 6, factors 0.2 and 0.5 in the template.
    EXPECT_EQ(driver->TargetPoints()[0], Track().PointAndDirectionAtDistance(progress + 2.0f + 0.2f * speed));
    EXPECT_EQ(driver->TargetPoints()[1], Track().PointAndDirectionAtDistance(progress + 6.0f + 0.5f * speed));
    EXPECT_GT(driver->TargetPoints()[1].position.z, driver->TargetPoints()[0].position.z + 3.9f);
    EXPECT_GT(driver->TargetPoints()[0].direction.z, 0.999f);
    const Vector3 mid = (driver->TargetPoints()[0].position + driver->TargetPoints()[1].position) * 0.5f;
    EXPECT_NEAR(Vector3::Distance(driver->TargetPoint(), mid), 0.0f, 1e-5f);
}

TEST_F(Driving, ThrottleAimsAtTopSpeedDeadAheadAndAtTheMinimumWellOff) {
    // Gains small enough that the throttle does not saturate at rest: the
    // desired speed shows as throttle = desired × 0.05.
    const json driver = {{"_accelSensitivity", 0.05f}};
    // The straight between z = 20 and 40 runs exactly along z.
    json rivals = json::array({RivalJson({.name = "Ahead", .position = {0, 0, 25}, .driver = driver}),
                               RivalJson({.name = "Across", .position = {0, 0.05f, 45}, .yaw = 90, .driver = driver})});
    Build(rivals);
    Frame();
    for (const char* name : {"Ahead", "Across"}) Rival(name)->SetIsGameRunnig(true);
    Frame(runtime.time().fixedDeltaTime);  // one physics step, bodies still at rest
    // Both are still settling onto the road: the speed they have counts.
    const float ahead = Skater(Rival("Ahead"))->VelocityF(), across = Skater(Rival("Across"))->VelocityF();
    ASSERT_LT(std::max(ahead, across), 1.0f);
    EXPECT_NEAR(Driver(Rival("Ahead"))->Vertical(), (11.0f - ahead) * 0.05f, 1e-4f) << "maximum of (6, 11)";
    EXPECT_NEAR(Driver(Rival("Across"))->Vertical(), (6.0f - across) * 0.05f, 1e-4f) << "minimum of (6, 11)";
    // The one facing across the track turns left, toward the way ahead.
    EXPECT_LT(Driver(Rival("Across"))->Horizontal(), 0.0f);
}

TEST_F(Driving, TooFastMeansNoThrottle) {
    BuildRival({.position = {0, 0.05f, 5}});
    rival->SetIsGameRunnig(true);
    Frame();
    Body(rival)->SetVelocity({0, 0, 20});
    Frame(runtime.time().fixedDeltaTime);
    EXPECT_EQ(Driver(rival)->Vertical(), 0.0f);
}

TEST_F(Driving, SteeringInputMovesAtItsSensitivityPerStep) {
    // A target far to the right: full steering wanted at once.
    BuildRival({.position = {0, 0.05f, 10}, .yaw = -90, .driver = {{"_setSteerAngleSensitivity", 2.0f}}});
    rival->SetIsGameRunnig(true);
    for (int step = 1; step <= 5; ++step) {
        Frame(runtime.time().fixedDeltaTime);
        ASSERT_NEAR(Driver(rival)->Horizontal(), 0.04f * static_cast<float>(step), 1e-5f) << "step " << step;
    }
}

TEST_F(Driving, ProgressAdvancesInHalfUnitStepsUntilTheWaypointIsLevel) {
    BuildRival({.position = {0, 0.05f, 10}, .driven = false});
    PlayerPosition* progress = Progress(rival);
    const float start = progress->ProgressDistance();
    EXPECT_NEAR(start, 10.0f, 0.05f);
    EXPECT_EQ(progress->ProgressWayPoint(), Track().PointAndDirectionAtDistance(start));

    // The skater, at rest, is put 2.6 units past its waypoint: six steps of 0.5.
    const float z = progress->ProgressWayPoint().position.z;
    Body(rival)->transform()->SetPosition({0, 0.05f, z + 2.6f});
    Frame(runtime.time().fixedDeltaTime);
    EXPECT_NEAR(progress->ProgressDistance() - start, 3.0f, 1e-4f);
    EXPECT_EQ(progress->ProgressWayPoint(), Track().PointAndDirectionAtDistance(start + 3.0f));

    // Back behind the waypoint: progress never goes back.
    Body(rival)->transform()->SetPosition({0, 0.05f, z - 5.0f});
    Frames(5);
    EXPECT_NEAR(progress->ProgressDistance() - start, 3.0f, 1e-4f);
}

TEST_F(Driving, ProgressStepsGrowWithSpeed) {
    BuildRival({.position = {0, 0.05f, 10}, .driven = false});
    SkaterController* skater = Skater(rival);
    skater->SetIsGameRunnig(true);
    PlayerPosition* progress = Progress(rival);
    // At 50 units per second each try moves a whole unit.
    Body(rival)->SetVelocity({0, 0, 50});
    Frame(runtime.time().fixedDeltaTime);
    ASSERT_NEAR(skater->VelocityF(), 50.0f, 0.5f);
    const float before = progress->ProgressDistance();
    Frame(runtime.time().fixedDeltaTime);
    const float moved = progress->ProgressDistance() - before;
    const float step = skater->VelocityF() * 0.02f;
    EXPECT_GT(moved, 0.0f);
    EXPECT_NEAR(std::fmod(moved, step), 0.0f, 1e-3f);
}

TEST_F(Driving, FarOffTheTrackTheProgressSearchStopsWithinALap) {
    BuildRival({.position = {0, 0.05f, 10}, .driven = false});
    PlayerPosition* progress = Progress(rival);
    const float start = progress->ProgressDistance();
    // Far beyond the end of the loop's bounding box in its direction of travel.
    Body(rival)->SetUseGravity(false);
    Body(rival)->transform()->SetPosition({20, 0, 100000});
    Frame(runtime.time().fixedDeltaTime);
    EXPECT_GT(progress->ProgressDistance(), start);
    EXPECT_LE(progress->ProgressDistance() - start, Track().Length() + 1.0f);
}

class DrivingLaps : public OpponentScene, public ::testing::WithParamInterface<const char*> {};

TEST_P(DrivingLaps, LookAheadSteeringKeepsItOnTheRoadLapAfterLap) {
    BuildRival({.templateName = GetParam(), .position = {0, 0.05f, 0}});
    rival->SetIsGameRunnig(true);
    const float length = Track().Length();
    float lastProgress = 0.0f, worst = 0.0f;
    for (int frame = 0; frame < 90 * 60 && lastProgress < 2.0f * length + 10.0f; ++frame) {
        Frame();
        const Vector3 p = Body(rival)->transform()->position();
        worst = std::max(worst, OffTrack(p) / HalfWidth(Track().ClosestDistance(p)));
        ASSERT_GT(p.y, -0.1f) << "fell off the road at frame " << frame;
        ASSERT_GE(Progress(rival)->ProgressDistance(), lastProgress);
        lastProgress = Progress(rival)->ProgressDistance();
    }
    EXPECT_GE(lastProgress, 2.0f * length + 10.0f) << "two laps within 90 s";
    EXPECT_LT(worst, 0.8f) << "share of the half width used";
    // Three turn points a lap; the start line does not count.
    EXPECT_EQ(Skater(rival)->LapsCount(), 6);
    // Progress, unfolded, matches where the skater is on the loop.
    const float folded = Track().ClosestDistance(Body(rival)->transform()->position());
    EXPECT_NEAR(std::fmod(lastProgress, length), folded, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Templates, DrivingLaps, ::testing::Values("Opponent", "OpponentSwift"));

TEST_F(Driving, WithoutATrackTheDriverAndProgressIdleWithAnError) {
    engine::LogCapture log;
    json lone = {{"name", "Lone"},
                 {"template", "Opponent"},
                 {"position", Vec({0, 0.05f, 10})}};
    engine::LoadResult built = engine::SceneLoader::BuildScene(runtime, {{"objects", json::array({lone})}}, "t",
                                                               runtime.activeScene().handle);
    ASSERT_TRUE(built.ok()) << built.error;
    for (GameObject* root : built.roots) runtime.Activate(*root);
    AIState* ai = built.roots[0]->GetComponent<AIState>();
    ai->SetIsGameRunnig(true);
    Frames(30);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "found no level track"));
    EXPECT_EQ(Progress(ai)->ProgressDistance(), 0.0f);
    EXPECT_EQ(Driver(ai)->Vertical(), 0.0f);
}

}  // namespace
}  // namespace opponents_test
