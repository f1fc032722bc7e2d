/*
 * Drives cars along a spline road built from inline scene JSON and checks their distance, pose and
 * stopping time as game time advances. BuildLevel has to run first in a test, because Find and
 * Road look things up in the level it stores. A release, made directly or by a body entering a
 * trigger volume, starts a timer, and the frames that follow move the car until the timer runs
 * out. Most runs step in 0.125 s frames, so expected distances follow from counting frames.
 */
#include <cmath>
#include <limits>

#include "game/track/car_move_controller.h"
#include "game/track/car_move_trigger.h"
#include "tests/support/allocation_counter.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

// A level of one road loop and the cars listed (scene entries), in one file
// so the cars' references to the road resolve.
class CarMove : public TrackTest {
protected:
    // The entries are spliced in after a comma behind the road, so there must be at least one
    // object, with further ones separated by commas.
    GameObject* BuildLevel(const std::string& entries) {
        level = Build(R"({"name": "Level", "children": [
            {"name": "Road", "id": "road", "components": [{"type": "SplineComponent",
              "_controlPoints": [[0, 0, 0], [0, 0, 100], [100, 0, 100], [100, 0, 0]]}]}, )" +
                      entries + "]}");
        return level;
    }
    // The name doubles as the scene id, which lets a trigger refer to the car by name. The
    // settings follow a comma inside the component, so an empty string would leave a trailing
    // comma that the JSON parser rejects.
    static std::string Car(const char* name, const std::string& settings) {
        return std::string(R"({"name": ")") + name + R"(", "id": ")" + name +
               R"(", "components": [{"type": "CarMoveController", "_spline": {"ref": "road"}, )" + settings + "}]}";
    }
    CarMoveController* Find(const char* name) const {
        return level->transform()->Find(name)->gameObject()->GetComponent<CarMoveController>();
    }
    const SplinePath& Road() { return PathOf(level->transform()->Find("Road")->gameObject()); }

    GameObject* level = nullptr;
};

}  // namespace

TEST_F(CarMove, DrivesForFiveSecondsAfterEachReleaseAndContinuesFromWhereItStopped) {
    BuildLevel(Car("Car", R"("_speed": 10, "_distance": 7, "_offset": [0, 1, 0])"));
    CarMoveController* car = Find("Car");
    const Vector3 parked = car->transform()->position();

    RunUntil(3.0);
    EXPECT_FALSE(car->CanMove());
    EXPECT_EQ(car->transform()->position(), parked) << "a car waits where it was authored until released";

    car->ILikeThatMoveItMoveIt();
    // Released at 3.0, the car is due to stop at 8.0, and 7.875 is the frame before that. The
    // stopping frame still moves it, so the distance is 7 + 40 * 1.25 = 57.
    RunUntil(7.875);
    EXPECT_TRUE(car->CanMove()) << "still driving a frame before five seconds have passed";
    RunUntil(8.0);
    EXPECT_FALSE(car->CanMove()) << "stops on the first frame at or after the release time plus five";
    EXPECT_NEAR(car->CurrentDistance(), 57.0f, 1e-3f) << "40 frames of 1.25 units from the start distance";
    ExpectNear(car->transform()->position(), Road().PointAtDistance(57.0f) + Vector3{0, 1, 0}, 1e-3f,
               "no ground below: the spline point plus the offset");

    const Vector3 stopped = car->transform()->position();
    RunUntil(20.0);
    EXPECT_EQ(car->transform()->position(), stopped) << "a stopped car stays put";

    car->ILikeThatMoveItMoveIt();
    RunUntil(30.0);
    EXPECT_NEAR(car->CurrentDistance(), 107.0f, 1e-3f) << "another five seconds from where it stopped";
}

TEST_F(CarMove, ReleasingADrivingCarRestartsItsTimer) {
    BuildLevel(Car("Car", R"("_speed": 4, "_durationTime": 2)"));
    CarMoveController* car = Find("Car");
    car->ILikeThatMoveItMoveIt();
    RunUntil(1.5);
    car->ILikeThatMoveItMoveIt();
    // The second release, at 1.5, moves the stop from 2.0 to 3.5. At 3.375 the first deadline has
    // long passed, so a timer that was not restarted would show here.
    RunUntil(3.375);
    EXPECT_TRUE(car->CanMove());
    RunUntil(3.5);
    EXPECT_FALSE(car->CanMove());
    EXPECT_NEAR(car->CurrentDistance(), 14.0f, 1e-3f) << "3.5 s of driving in one go";
}

TEST_F(CarMove, DrivingPastTheEndOfTheLoopCarriesOnAtItsStart) {
    BuildLevel(Car("Car", R"("_speed": 40)"));
    CarMoveController* car = Find("Car");
    const float length = Road().Length();
    car->ILikeThatMoveItMoveIt();
    RunUntil(5.0);
    // 40 units per second for the default five seconds is 200 units. Taking that modulo the
    // measured length avoids hard-coding how long the spline turns out to be.
    const float expected = std::fmod(200.0f, length);
    EXPECT_NEAR(car->CurrentDistance(), expected, 1e-2f);
    ExpectNear(car->transform()->position(), Road().PointAtDistance(expected), 1e-2f);
}

TEST_F(CarMove, FacesAlongTheSplineUprightAndTurnsByItsRotateOffset) {
    BuildLevel(Car("Plain", R"("_speed": 6, "_distance": 30)") + ", " +
               Car("Reversed", R"("_speed": 6, "_distance": 30, "_rotateOffset": [0, 180, 0])"));
    CarMoveController* plain = Find("Plain");
    CarMoveController* reversed = Find("Reversed");
    plain->ILikeThatMoveItMoveIt();
    reversed->ILikeThatMoveItMoveIt();
    Run(4);

    // Both cars share start, speed and release frame, so one direction, read at 30 + 4 * 0.75 = 33
    // units, serves as the reference for both.
    const Vector3 along = Road().DirectionAtDistance(plain->CurrentDistance());
    ExpectNear(plain->transform()->forward(), along, 1e-3f, "forward along travel");
    ExpectNear(plain->transform()->up(), Vector3::up(), 1e-3f, "upright on a flat road");
    ExpectNear(plain->transform()->right(), Vector3::Cross(Vector3::up(), along), 1e-3f, "right across the road");
    ExpectNear(reversed->transform()->forward(), -along, 1e-3f, "the offset turns it about its own up");
    ExpectNear(reversed->transform()->up(), Vector3::up(), 1e-3f);
}

TEST_F(CarMove, AnythingEnteringTheTriggerReleasesEveryLiveCarOnIt) {
    BuildLevel(Car("A", R"("_speed": 2)") + ", " + Car("B", R"("_speed": 2)") + ", " + Car("Gone", R"("_speed": 2)") +
               R"(, {"name": "Gate", "position": [50, 0, 50], "components": [
                    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
                    {"type": "CarMoveTrigger", "_cars": [{"ref": "A"}, {"ref": "Gone"}, null, {"ref": "B"}]}]})");
    CarMoveController* a = Find("A");
    CarMoveController* b = Find("B");
    // The destroyed car and the null entry both sit ahead of B in the list, so B moving later
    // proves that the trigger carries on past dead and empty references.
    runtime.Destroy(Find("Gone")->gameObject());
    Rigidbody* rider = BuildMover("Rider", {46, 0, 50});
    Run(1);

    // The gate spans x 49 to 51 and the rider reaches 0.25 ahead of its centre, so in steps of 0.4
    // it first overlaps at x = 48.8, the seventh step. The time read after the glide is therefore
    // slightly later than the release.
    Glide(rider, 46, 50, 10);
    ASSERT_TRUE(a->CanMove());
    EXPECT_TRUE(b->CanMove());
    const float enteredAt = runtime.time().time;

    RunUntil(enteredAt + 3.0);
    Glide(rider, 50, 54, 10);  // out
    Glide(rider, 54, 50, 10);  // and in again: both timers start over
    const float reenteredAt = runtime.time().time;
    // By enteredAt + 5.5 a timer from the first entry would have run out, while the one from the
    // second entry has more than two seconds left.
    RunUntil(enteredAt + 5.5);
    EXPECT_TRUE(a->CanMove()) << "the second entry restarted the timer";
    // Glide ticks by the fixed step, which may leave the clock off the kFrame grid, so one spare
    // frame makes sure the deadline has been passed.
    RunUntil(reenteredAt + 5.0 + kFrame);
    EXPECT_FALSE(a->CanMove());
    EXPECT_FALSE(b->CanMove());
}

TEST_F(CarMove, AWarmDrivingFrameAllocatesNothing) {
    BuildGround(0, -1, 50, 200);
    // The 40 frames below add up to five seconds, as long as a default drive, so the longer
    // duration keeps the car moving throughout. The ground one unit below gives the downward probe
    // something to hit.
    BuildLevel(Car("Car", R"("_speed": 10, "_durationTime": 100)"));
    Find("Car")->ILikeThatMoveItMoveIt();
    Run(10);
    testing_support::AllocationScope scope;
    Run(30);
    EXPECT_EQ(scope.allocations(), 0);
}

// Ground at a given height under the start of the road, or none.
class CarOverGround : public CarMove, public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(CarOverGround, StandsOnSolidGroundWithinFiveUnitsBelowItsPoint) {
    const auto [groundY, expectedY] = GetParam();
    // NaN marks the case without ground. It needs isnan because NaN compares unequal even to
    // itself.
    if (!std::isnan(groundY)) BuildGround(0, groundY, 20, 30);
    BuildLevel(Car("Car", R"("_speed": 8, "_distance": 10, "_offset": [0, 1, 0])"));
    CarMoveController* car = Find("Car");
    car->ILikeThatMoveItMoveIt();
    Run(8);  // 8 units on, still over the patch
    EXPECT_NEAR(car->transform()->position().y, expectedY, 1e-3f);
}

// Each pair is the ground height and the expected car height. The probed point is at y = 1, the
// road plus the offset, so a reach of five ends at y = -4. On a hit the car takes the ground
// height itself, without the offset added again.
INSTANTIATE_TEST_SUITE_P(
    GroundBelow, CarOverGround,
    ::testing::Values(std::pair{-2.0f, -2.0f},   // 3 below the point: stands on it
                      std::pair{-3.9f, -3.9f},   // just inside the 5-unit probe
                      std::pair{-4.5f, 1.0f},    // beyond the probe: keeps the spline height plus offset
                      std::pair{std::numeric_limits<float>::quiet_NaN(), 1.0f}));  // over a gap
