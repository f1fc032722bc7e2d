/*
 * Checks that the rider is placed on the track at its start distance by the first frame and stays
 * there while no run has been started.
 */
#include "tests/riding/rider_scene.h"

namespace rider_test {
namespace {

class Placement : public RiderScene {};

TEST_F(Placement, RiderStartsIdleAtItsStartDistance) {
    SceneOptions options;
    options.initPosition = 30.0f;
    Build(options);

    // Only x and z are compared, since the rider's height belongs to its physics body and not to
    // the track.
    const Vector3 start = Track().PointAtDistance(30.0f);
    const Vector3 at = rider->transform()->position();
    EXPECT_NEAR(at.x, start.x, 1e-4f);
    EXPECT_NEAR(at.z, start.z, 1e-4f);
    EXPECT_FLOAT_EQ(rider->Distance(), 30.0f);
    EXPECT_FLOAT_EQ(rider->pathFollower()->Distance(), 30.0f);
    EXPECT_FALSE(rider->IsGameRunnig());

    // Idle: the follower does not advance and the camera stays back.
    Frames(30);
    EXPECT_FLOAT_EQ(rider->pathFollower()->Distance(), 30.0f);
    EXPECT_FLOAT_EQ(rider->followCamera()->transposer().m_FollowOffset.z, PlayerController::kIdleCameraDistance);
}

}  // namespace
}  // namespace rider_test
