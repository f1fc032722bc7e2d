/*
 * Checks the gate that makes roadside walls blink when a rider comes in. Kinematic riders slide
 * along x through a trigger box, and the tests watch the walls' colours and the gate's count of
 * visitors. A rider has two colliders under one body, so the gate must count bodies, starting a
 * blink when a body first enters and forgetting it when its last collider has left or it is
 * destroyed. Positions and step length are chosen so that each entry and each end of a blink falls
 * at a known moment.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/track/blink_controller.h"
#include "game/track/blink_trigger.h"
#include "tests/support/allocation_counter.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

// Two roadside walls and a third that is destroyed, all named by one gate
// across the way at x = 50.
class BlinkGate : public TrackTest {
protected:
    static constexpr double kStep = 1.0 / 64;

    void SetUp() override {
        // The box is 2 long around x = 50, so its faces stand at 49 and 51. The wall to be
        // destroyed is named between the other two: a blink on the far wall shows that the gate
        // goes on past the gap.
        level = Build(R"({"name": "Level", "children": [
            {"name": "Near", "id": "near", "position": [52, 1, 3], "template": "props/BlinkWall"},
            {"name": "Far", "id": "far", "position": [52, 1, -3], "template": "props/BlinkWall"},
            {"name": "Gone", "id": "gone", "position": [60, 1, 3], "template": "props/BlinkWall"},
            {"name": "Gate", "position": [50, 0, 0], "components": [
                {"type": "BoxCollider", "isTrigger": true, "size": [2, 4, 8], "center": [0, 2, 0]},
                {"type": "BlinkTrigger", "_walls": [{"ref": "near"}, {"ref": "gone"}, {"ref": "far"}]}]}]})");
        ASSERT_NE(level, nullptr);
        near = Wall("Near");
        far = Wall("Far");
        gate = level->transform()->Find("Gate")->gameObject()->GetComponent<BlinkTrigger>();
        // Destroyed after the build, once the gate's reference to it has been set up; the run
        // after it lets the destruction take effect.
        runtime.Destroy(level->transform()->Find("Gone")->gameObject());
        Run(1);
    }
    BlinkController* Wall(const char* name) const {
        return level->transform()->Find(name)->gameObject()->GetComponent<BlinkController>();
    }
    static Color Shown(const BlinkController* wall) {
        return wall->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial()->GetColor("_BaseColor");
    }
    // A kinematic rider of two colliders a metre apart along x, so they
    // cross the gate's face on different steps.
    Rigidbody* BuildRider(float x) {
        // Each box reaches 0.25 either way, so with the rider at x the body's front is at x + 0.25
        // and the board's at x - 0.75. The body touches the face at 49 from x = 48.75, the board
        // from x = 49.75.
        GameObject* o = Build(R"({"name": "Rider", "position": [)" + std::to_string(x) + R"(, 1, 0], "components": [
            {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}],
            "children": [{"name": "Board", "position": [-1, 0, 0],
                          "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}]})");
        return o->GetComponent<Rigidbody>();
    }
    // Steps a kinematic body along x until `done`, one fixed step a frame.
    void Slide(Rigidbody* body, float toX, float perStep = 0.125f) {
        while (true) {
            const Vector3 p = body->transform()->position();
            if (std::abs(p.x - toX) < 1e-4f) break;
            // The last step is cut to what remains, so the body stops on the target instead of
            // swinging around it. From 46 to 50 at 0.125 a step takes 32 steps, or half a second.
            const float dx = std::clamp(toX - p.x, -perStep, perStep);
            body->MovePosition({p.x + dx, p.y, p.z});
            runtime.Tick(kStep);
        }
    }
    void Wait(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5); ++i) runtime.Tick(kStep);
    }

    GameObject* level = nullptr;
    BlinkController* near = nullptr;
    BlinkController* far = nullptr;
    BlinkTrigger* gate = nullptr;
};

void ExpectColor(Color actual, Color expected, const char* what = "") {
    EXPECT_NEAR(actual.r, expected.r, 1e-3f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-3f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-3f) << what;
}

// Red, green and blue are what the comparisons here use; alpha plays no part.
const Color kFlash{1.0f, 0.2f, 0.2f, 1.0f};  // the BlinkWall template's

}  // namespace

TEST_F(BlinkGate, ARiderComingInBlinksEveryLiveWallOnceAndLeavesThemWhite) {
    LogCapture capture;
    Rigidbody* rider = BuildRider(46);
    Run(1, kStep);
    const Color authored = Material::Load("Default")->GetColor("_BaseColor");
    ExpectColor(Shown(near), authored, "the wall's own colour before anyone comes");
    EXPECT_FALSE(near->IsBlinking());

    // The rider's body reaches the gate first, its board a metre later:
    // one blink for the pair, not one cut short by the other.
    Slide(rider, 49.0f);
    ASSERT_TRUE(near->IsBlinking());
    EXPECT_TRUE(far->IsBlinking());
    EXPECT_EQ(gate->VisitorCount(), 1);
    // Taken two steps after the body's entry at 48.75, so the blink is already slightly older than
    // this time says.
    const double blinkStart = runtime.time().time;
    Slide(rider, 50.5f);
    EXPECT_EQ(gate->VisitorCount(), 1) << "body and board are one rider";

    // Both walls reach the flash colour on the way.
    float nearest[2] = {1.0f, 1.0f};
    // The board enters about 0.09 seconds after the start time. Had that begun the blink anew, it
    // would still be running when this loop ends at one second, and the checks after it would
    // fail. The small term keeps rounding from adding a step.
    while (runtime.time().time + 1e-9 < blinkStart + 1.0) {
        runtime.Tick(kStep);
        for (int i = 0; i < 2; ++i) {
            const Color c = Shown(i == 0 ? near : far);
            // Keeps the closest approach to the flash colour, summed over the three channels,
            // because a step need not fall exactly on the peak.
            nearest[i] = std::min(nearest[i], std::abs(c.r - kFlash.r) + std::abs(c.g - kFlash.g) +
                                                  std::abs(c.b - kFlash.b));
        }
    }
    EXPECT_LT(nearest[0], 0.05f) << "the near wall flashed";
    EXPECT_LT(nearest[1], 0.05f) << "the far wall flashed";
    EXPECT_FALSE(near->IsBlinking()) << "the board's entry did not start the blink over";
    EXPECT_FALSE(far->IsBlinking());
    ExpectColor(Shown(near), Color::white(), "white once the blink is over");
    ExpectColor(Shown(far), Color::white());
    for (const LogEntry& e : capture.entries())
        if (e.level != LogLevel::Info) ADD_FAILURE() << "the destroyed wall was not skipped quietly: " << e.message;
}

TEST_F(BlinkGate, LeavingAndComingBackBlinksAgainAsDoesASecondRider) {
    Rigidbody* rider = BuildRider(46);
    Run(1, kStep);
    Slide(rider, 50.0f);
    // Longer than the one-second blink, so a wall found blinking later must have been started by a
    // new entry.
    Wait(1.25);
    ASSERT_FALSE(near->IsBlinking());

    Slide(rider, 50.5f);
    EXPECT_FALSE(near->IsBlinking()) << "moving about inside is no new entry";
    Slide(rider, 55.0f);  // out, board and all
    EXPECT_EQ(gate->VisitorCount(), 0);
    EXPECT_FALSE(near->IsBlinking()) << "leaving blinks nothing";
    // On the way back the board leads: its edge meets the face at 51 when the body is at 52.25.
    // The remaining 18 steps take 0.28 seconds, so the blink is still running at 50.
    Slide(rider, 50.0f);
    EXPECT_TRUE(near->IsBlinking()) << "back in: blinks again";
    EXPECT_TRUE(far->IsBlinking());
    Wait(1.25);

    Rigidbody* other = BuildRider(46);
    Slide(other, 50.0f);
    EXPECT_TRUE(near->IsBlinking()) << "another rider coming in while the first is inside";
    EXPECT_EQ(gate->VisitorCount(), 2);
}

// A rider destroyed in the box never slides out of it, so the gate has to drop it some other way;
// the next rider then counts as a new entry.
TEST_F(BlinkGate, ARiderDestroyedInsideNoLongerCountsAsThere) {
    Rigidbody* rider = BuildRider(46);
    Run(1, kStep);
    Slide(rider, 50.0f);
    Wait(1.25);
    runtime.Destroy(rider->gameObject());
    Run(1, kStep);
    EXPECT_EQ(gate->VisitorCount(), 0);
    Rigidbody* next = BuildRider(46);
    Slide(next, 50.0f);
    EXPECT_TRUE(near->IsBlinking());
}

TEST_F(BlinkGate, AGateWithoutWallsSaysSo) {
    LogCapture capture;
    Build(R"({"name": "Empty", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "BlinkTrigger"}]})");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "no walls"));
}

TEST_F(BlinkGate, RidingInAndOutAllocatesNothingOnceWarm) {
    Rigidbody* rider = BuildRider(46);
    Run(1, kStep);
    Slide(rider, 50.0f);
    Slide(rider, 55.0f);
    // The way back crosses the gate once more, so before counting starts the gate has seen two
    // entries and two exits.
    Slide(rider, 46.0f);
    testing_support::AllocationScope scope;
    Slide(rider, 50.0f);
    Slide(rider, 55.0f);
    EXPECT_EQ(scope.allocations(), 0);
}
