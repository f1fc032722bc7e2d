/*
 * Checks how a wall flashes: a blink runs the colour of the wall's own material to the flash
 * colour and back twice in one second, then leaves it white. The fixture builds one wall from JSON
 * and steps the runtime by a fixed amount, so the tests can look at the colour at exact quarter
 * seconds. They read it through the renderer, as drawn, and compare it with the controller's own
 * base colour, which ends differently.
 */
#include "engine/core/log.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/track/blink_controller.h"
#include "tests/support/allocation_counter.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

// These two repeat the colours written in the fixture's JSON and have to change together with
// them.
constexpr Color kWall{0.2f, 0.4f, 0.6f, 1.0f};
constexpr Color kFlash{1.0f, 0.0f, 0.0f, 1.0f};

class Blink : public TrackTest {
protected:
    // A power of two is exact in binary, so a quarter second is 16 steps with no drift and lands
    // right on the turn of the colour.
    static constexpr double kStep = 1.0 / 64;

    void SetUp() override {
        // The controller names its renderer by the ID of the object both sit on.
        GameObject* wall = Build(R"({"name": "Wall", "id": "wall", "components": [
            {"type": "MeshRenderer", "_mesh": "Box"},
            {"type": "BlinkController", "_renderer": {"ref": "wall"}, "BlinkColor": [1, 0, 0, 1],
             "_wallMaterial": {"shader": "Lit", "colors": {"_BaseColor": [0.2, 0.4, 0.6, 1]}}}]})");
        renderer = wall->GetComponent<MeshRenderer>();
        blink = wall->GetComponent<BlinkController>();
    }
    Color Shown() const { return renderer->sharedMaterial()->GetColor("_BaseColor"); }
    // Adding one half rounds to the nearest step: 0.375 seconds are 24 steps.
    void Wait(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5); ++i) runtime.Tick(kStep);
    }

    MeshRenderer* renderer = nullptr;
    BlinkController* blink = nullptr;
};

void ExpectColor(Color actual, Color expected, const char* what = "") {
    EXPECT_NEAR(actual.r, expected.r, 1e-3f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-3f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-3f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-3f) << what;
}

}  // namespace

TEST_F(Blink, TheWallGetsItsOwnCopyOfTheWallMaterial) {
    ASSERT_NE(blink->WallMaterialInstance(), nullptr);
    EXPECT_EQ(renderer->sharedMaterial(), blink->WallMaterialInstance());
    ExpectColor(blink->BaseColor(), kWall, "the blink starts from the wall's colour");
    ExpectColor(Shown(), kWall);
}

TEST_F(Blink, FlashesThereAndBackTwiceThenLeavesTheWallWhite) {
    blink->BlinkIt();
    Wait(0.25);
    ExpectColor(Shown(), kFlash, "at the flash colour after the first quarter second");
    Wait(0.25);
    ExpectColor(Shown(), kWall, "back after the second");
    Wait(0.25);
    ExpectColor(Shown(), kFlash);
    EXPECT_TRUE(blink->IsBlinking());
    Wait(0.25);
    EXPECT_FALSE(blink->IsBlinking());
    ExpectColor(Shown(), Color::white(), "white once the blink is over");
    // The base colour is the value that is animated, and after four legs it is back at its start;
    // the white is set on the material alone.
    ExpectColor(blink->BaseColor(), kWall, "an even yoyo ends where it began");
}

TEST_F(Blink, ASecondBlinkFinishesTheFirstAtOnceAndStartsFromWhereItEnded) {
    blink->BlinkIt();
    Wait(0.375);  // half-way back from the flash colour
    blink->BlinkIt();
    ExpectColor(Shown(), Color::white(), "the first blink ended at once, leaving the wall white");
    ExpectColor(blink->BaseColor(), kWall, "on the colour its last loop ends on");
    Wait(0.25);
    ExpectColor(Shown(), kFlash, "the second blink runs in full from there");
    // 0.25 and 0.75 make the full second, so the second blink lost no time to the first.
    Wait(0.75);
    ExpectColor(Shown(), Color::white());
    EXPECT_FALSE(blink->IsBlinking());
}

TEST_F(Blink, OtherWallsSharingTheMaterialDoNotBlink) {
    GameObject* root = Build(R"({"name": "Walls", "children": [
        {"name": "Blinking", "id": "blinking", "components": [
            {"type": "MeshRenderer", "_mesh": "Box", "_material": "Default"},
            {"type": "BlinkController", "_renderer": {"ref": "blinking"}, "_wallMaterial": "Default", "BlinkColor": [1, 0, 0]}]},
        {"name": "Plain", "components": [{"type": "MeshRenderer", "_mesh": "Box", "_material": "Default"}]}]})");
    auto* plain = root->transform()->Find("Plain")->gameObject()->GetComponent<MeshRenderer>();
    // Taken before the blink, as the reference for both the neighbour and the loaded asset.
    const Color before = plain->sharedMaterial()->GetColor("_BaseColor");
    root->transform()->Find("Blinking")->gameObject()->GetComponent<BlinkController>()->BlinkIt();
    Wait(0.25);
    ExpectColor(plain->sharedMaterial()->GetColor("_BaseColor"), before);
    ExpectColor(Material::Load("Default")->GetColor("_BaseColor"), before, "the shared asset is untouched");
}

TEST_F(Blink, AWallWithoutAMaterialSaysSoAndIgnoresBlinks) {
    // The capture opens before the object is built, because the warning comes while it is being
    // set up.
    LogCapture capture;
    GameObject* bare = Build(R"({"name": "Bare", "components": [{"type": "BlinkController"}]})");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "wall material"));
    bare->GetComponent<BlinkController>()->BlinkIt();
    Wait(0.5);
    EXPECT_FALSE(bare->GetComponent<BlinkController>()->IsBlinking());
}

TEST_F(Blink, RunningBlinksAllocateNothingOnceWarm) {
    blink->BlinkIt();
    Wait(1.25);
    // Started before counting begins, so the scope covers a blink in progress, a restart that cuts
    // it short and the first half of the next.
    blink->BlinkIt();
    testing_support::AllocationScope scope;
    Wait(0.5);
    blink->BlinkIt();
    Wait(0.5);
    EXPECT_EQ(scope.allocations(), 0);
}
