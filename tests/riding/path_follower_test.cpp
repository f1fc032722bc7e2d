// The track follower on the test track: how far one advance takes it, how
// its distance wraps, and where its look-ahead reads the track.
#include <cmath>

#include "game/riding/path_follower.h"
#include "tests/riding/rider_scene.h"

namespace rider_test {
namespace {

class Follower : public RiderScene {};

TEST_F(Follower, AnAdvanceBlendsByTwiceTheStepClampedToOneWholeSpeed) {
    Build();
    PathFollower* follower = rider->pathFollower();
    const float length = follower->Length();
    ASSERT_GT(length, 100.0f);
    struct Case {
        float start, speed, time, expected;
    };
    const Case cases[] = {
        {10.0f, 5.0f, 0.02f, 10.2f},            // 2 x speed x step
        {10.0f, 5.0f, 0.75f, 15.0f},            // the blend stops at 1: one whole speed
        {10.0f, 5.0f, 0.0f, 10.0f},             // no time, no way
        {length - 1.0f, 5.0f, 0.5f, 4.0f},      // past the end: wraps onto the loop
        {-10.0f, 2.0f, 0.25f, -9.0f},           // a negative remainder keeps its sign
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        follower->SetAtDistance(c.start);
        follower->SetSpeed(c.speed);
        follower->UpdateHandle(c.time);
        EXPECT_NEAR(follower->Distance(), c.expected, 1e-3f);
        const Vector3 on = Track().PointAtDistance(c.expected);
        EXPECT_NEAR(Vector3::Distance(follower->transform()->position(), on), 0.0f, 1e-3f);
    }

    // Set below zero: kept negative (the remainder of the length), placed
    // where the track folds it.
    follower->SetAtDistance(-length - 10.0f);
    EXPECT_NEAR(follower->Distance(), -10.0f, 1e-3f);
    EXPECT_NEAR(Vector3::Distance(follower->transform()->position(), Track().PointAtDistance(length - 10.0f)), 0.0f,
                1e-3f);
}

TEST_F(Follower, TheLookAheadReadsTheTrackItsOffsetAhead) {
    Build();
    PathFollower* follower = rider->pathFollower();
    const engine::SplinePath& track = Track();
    // A distance from which the track turns within the offset.
    constexpr float kOffset = 12.0f;
    float from = 0.0f;
    while (from < follower->Length() &&
           Vector3::Dot(track.DirectionAtDistance(from), track.DirectionAtDistance(from + kOffset)) > 0.9f)
        from += 2.0f;
    ASSERT_LT(from, follower->Length()) << "the test track has a turn";
    follower->SetAtDistance(from);
    const Vector3 ahead = follower->NextPointDirection(kOffset);
    EXPECT_GT(Vector3::Dot(ahead, track.DirectionAtDistance(from + kOffset)), 0.9999f);
    EXPECT_LT(Vector3::Dot(ahead, track.DirectionAtDistance(from)), 0.9f);
    // Past the end it reads the start.
    follower->SetAtDistance(follower->Length() - 1.0f);
    EXPECT_GT(Vector3::Dot(follower->NextPointDirection(4.0f), track.DirectionAtDistance(3.0f)), 0.9999f);
}

}  // namespace
}  // namespace rider_test
