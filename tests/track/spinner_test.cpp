/*
 * Checks two spinning components by comparing an object's rotation, and for one of them its
 * height, with values worked out from elapsed time. The order of quaternion multiplication tells
 * the axes apart: a turn multiplied on the left is about a world axis, one multiplied on the right
 * is about the object's own.
 */
#include "engine/core/time.h"
#include "game/track/rotate_seeker.h"
#include "game/track/rotation_behaviour.h"
#include "tests/support/allocation_counter.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {
class Spinners : public TrackTest {};
}  // namespace

TEST_F(Spinners, RotateSeekerTurnsAboutTheWorldVerticalWhateverItsTilt) {
    // Tilted by 90 degrees about x, the seeker's own up lies horizontal, so turning about the
    // wrong axis cannot give the same result. 45 degrees per second for two seconds makes 90.
    GameObject* seeker = Build(R"({"name": "Seeker", "rotation": [90, 0, 0],
        "components": [{"type": "RotateSeeker", "Speed": 45}]})");
    const Quaternion start = seeker->transform()->rotation();
    Run(16);  // 2 s
    const Quaternion expected = Quaternion::AngleAxis(90.0f, Vector3::up()) * start;
    EXPECT_LT(Quaternion::Angle(seeker->transform()->rotation(), expected), 0.01f)
        << "a tilted seeker still turns about world up, not its own";
}

TEST_F(Spinners, RotationBehaviourBobsBetweenPlusAndMinusTwiceItsDistanceAndSpins) {
    // The pickup starts at y = 0, so its height reads directly as the offset from the centre.
    GameObject* pickup = Build(R"({"name": "Pickup", "position": [3, 0, 4], "components": [{"type": "RotationBehaviour"}]})");
    auto* bob = pickup->GetComponent<RotationBehaviour>();
    const double frame = 1.0 / 64;  // binary-exact: reversals land on frames
    auto y = [&] { return pickup->transform()->position().y; };

    float previous = y();
    float highest = 0.0f;
    // The centre and the clock are taken on the first frame (1/64 s), so the
    // first reversal comes on frame 49.
    for (int i = 0; i < 48; ++i) {
        runtime.Tick(frame);
        // Equality is allowed because the first frame only takes the centre and need not move the
        // pickup.
        EXPECT_GE(y(), previous);
        previous = y();
    }
    highest = previous;
    EXPECT_GT(highest, 0.5f);
    EXPECT_LT(highest, 1.0f) << "eases toward +1 (twice the 0.5 setting) without reaching it";
    EXPECT_EQ(bob->Direction(), 1.0f);

    // This is frame 49: 48 frames of 1/64 s, or 0.75 s, have passed since the clock started on the
    // first one. The next reversal follows 48 frames later.
    runtime.Tick(frame);
    EXPECT_EQ(bob->Direction(), -1.0f);
    float lowest = y();
    for (int i = 0; i < 48; ++i) {
        runtime.Tick(frame);
        lowest = std::min(lowest, y());
    }
    EXPECT_EQ(bob->Direction(), 1.0f) << "reverses again after another 0.75 s";
    EXPECT_LT(lowest, 0.0f) << "crossed the centre on its way toward -1";
    EXPECT_GT(lowest, -1.0f);

    // Ten more seconds cover about thirteen reversals, enough for a drift in the centre to push
    // the height out of range.
    for (int i = 0; i < 64 * 10; ++i) {
        runtime.Tick(frame);
        ASSERT_LE(std::abs(y()), 1.0f + 1e-4f) << "never beyond twice the distance";
    }
    EXPECT_FLOAT_EQ(pickup->transform()->position().x, 3.0f) << "bobs straight up and down about its centre";
    EXPECT_FLOAT_EQ(pickup->transform()->position().z, 4.0f);
}

TEST_F(Spinners, RotationBehaviourSpinsAboutItsOwnUpAtItsRate) {
    // Rolled by 90 degrees about z, the pickup's up points sideways, which separates a spin about
    // its own up from one about the world's. The bobbing does not matter, since only rotation is
    // compared.
    GameObject* pickup = Build(R"({"name": "Pickup", "rotation": [0, 0, 90],
        "components": [{"type": "RotationBehaviour", "_rotateAngle": 90}]})");
    const Quaternion start = pickup->transform()->rotation();
    Run(8);  // 1 s
    const Quaternion expected = start * Quaternion::AngleAxis(90.0f, Vector3::up());
    EXPECT_LT(Quaternion::Angle(pickup->transform()->rotation(), expected), 0.01f) << "90 degrees about its own up";
}

TEST_F(Spinners, WarmFramesAllocateNothing) {
    Build(R"({"name": "Pickup", "components": [{"type": "RotationBehaviour"}, {"type": "RotateSeeker"}]})");
    // The warm-up frames take any first-use allocations before counting starts.
    Run(4);
    testing_support::AllocationScope scope;
    Run(30);
    EXPECT_EQ(scope.allocations(), 0);
}
