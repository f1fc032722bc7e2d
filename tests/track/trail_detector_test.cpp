/*
 * Moves kinematic bodies through a trigger volume and checks that a trail emits just while
 * something is inside. The detector keeps a count of occupants, and the trail follows whether that
 * count is above zero. Occupants can also disappear without an exit event, and the count has to
 * drop for those too.
 */
#include "game/track/trail_detector.h"
#include "tests/support/allocation_counter.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

class TrailVolume : public TrackTest {
protected:
    // The trail is authored as emitting so that the detector switching it off on the first frame
    // can be seen. The tests rely on that frame having run.
    void SetUp() override {
        GameObject* zone = Build(R"({"name": "Zone", "children": [
            {"name": "Trail", "id": "trail", "components": [{"type": "TrailRenderer", "_emitting": true}]},
            {"name": "Volume", "position": [0, 0, 0], "components": [
                {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
                {"type": "TrailDetector", "_trial": {"ref": "trail"}}]}]})");
        trail = zone->transform()->Find("Trail")->gameObject()->GetComponent<TrailRenderer>();
        detector = zone->transform()->Find("Volume")->gameObject()->GetComponent<TrailDetector>();
        Run(1);
    }
    TrailRenderer* trail = nullptr;
    TrailDetector* detector = nullptr;
};

}  // namespace

TEST_F(TrailVolume, LightsWhileAColliderIsInsideAndGoesOutWhenItLeaves) {
    EXPECT_FALSE(trail->emitting()) << "the first frame puts the trail out";
    Rigidbody* rider = BuildMover("Rider", {-4, 0, 0});
    // The volume reaches x = -1 and the rider 0.25 ahead of its centre, so with steps of 0.4 it is
    // inside from x = -1.2 onward.
    Glide(rider, -4, 0, 10);
    EXPECT_TRUE(trail->emitting());
    Glide(rider, 0, 4, 10);
    EXPECT_FALSE(trail->emitting());
    Glide(rider, 4, 0, 10);
    EXPECT_TRUE(trail->emitting()) << "every entry lights it again";
}

TEST_F(TrailVolume, StaysLitUntilTheLastOfOverlappingCollidersHasLeft) {
    Rigidbody* first = BuildMover("First", {-4, 0, 0});
    // Half a unit to the side is still within the volume, which spans -1 to 1 in z, so both bodies
    // can be inside at once.
    Rigidbody* second = BuildMover("Second", {-4, 0, 0.5f});
    Glide(first, -4, 0, 10);
    Glide(second, -4, 0, 10);
    EXPECT_EQ(detector->OccupantCount(), 2);
    Glide(first, 0, 4, 10);
    EXPECT_TRUE(trail->emitting()) << "the second collider is still inside";
    Glide(second, 0, 4, 10);
    EXPECT_FALSE(trail->emitting());
}

TEST_F(TrailVolume, AnOccupantThatVanishesInsideStillLetsTheTrailGoOut) {
    Rigidbody* coin = BuildMover("Coin", {-4, 0, 0});
    Rigidbody* rider = BuildMover("Rider", {-4, 0, 0.5f});
    Glide(coin, -4, 0, 10);
    Glide(rider, -4, 0, 10);
    runtime.Destroy(coin->gameObject());  // no exit comes for it
    rider->gameObject()->SetActive(false);  // nor for this one
    // Destruction lands at the end of the first frame, so the second gives the detector a chance
    // to notice that both occupants are gone.
    Run(2);
    EXPECT_EQ(detector->OccupantCount(), 0);
    EXPECT_FALSE(trail->emitting());
}

TEST_F(TrailVolume, CrossingsAllocateNothingOnceWarm) {
    Rigidbody* rider = BuildMover("Rider", {-4, 0, 0});
    // One crossing each way warms up both the enter and exit paths before the same crossings are
    // counted.
    Glide(rider, -4, 4, 20);
    Glide(rider, 4, -4, 20);
    testing_support::AllocationScope scope;
    Glide(rider, -4, 4, 20);
    Glide(rider, 4, -4, 20);
    EXPECT_EQ(scope.allocations(), 0);
}
