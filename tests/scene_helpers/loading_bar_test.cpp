/*
 * Drives the loading bar with chosen tick lengths and reads back which way its overlay points.
 * Each step turns by 30 degrees, so twelve steps make a full turn and bring Index back to 0.
 * BuildBar must run first, as it sets the bar and overlay pointers that the angle helpers and
 * tests read.
 */
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "shell/core/loading_bar.h"
#include "tests/scene_helpers/scene_helpers_fixture.h"
#include "tests/support/allocation_counter.h"

using namespace scene_helpers_test;
using MorvaneNamespace::LoadingBar;

namespace {

class Spinner : public SceneHelpersTest {
protected:
    // A bar stepping every 0.125 s (binary-exact), its overlay child turning.
    GameObject* BuildBar(const std::string& settings) {
        bar = Build(R"({"name": "Bar", "components": [{"type": "LoadingBar", "animationDelay": 0.125, )" + settings +
                    R"(}], "children": [{"name": "Overlay"}]})");
        overlay = bar->transform()->Find("Overlay");
        return bar;
    }
    float OverlayAngle() const { return Angle(overlay); }
    static float Angle(const Transform* t) {
        // Adding 360 before the modulo brings a negative angle into range, so -30 reads as 330.
        // Rounding removes float noise and lets the tests compare angles exactly.
        float z = t->localEulerAngles().z;
        z = std::fmod(z + 360.0f, 360.0f);
        return std::round(z);
    }

    GameObject* bar = nullptr;
    Transform* overlay = nullptr;
};

}  // namespace

TEST_F(Spinner, ClockwiseStepsDownFromThreeHundredThirtyAtTheRealTimeRate) {
    BuildBar(R"("clockwise": true)");
    // This first tick also keeps later ones clear of step boundaries: after n more ticks the clock
    // reads 0.1 + 0.125n, which is past exactly n steps.
    runtime.Tick(0.1);
    EXPECT_EQ(OverlayAngle(), 0.0f) << "no step before the first delay";
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        runtime.Tick(0.125);
        seen.push_back(OverlayAngle());
    }
    EXPECT_EQ(seen, (std::vector<float>{330, 300, 270, 240}));
    EXPECT_EQ(Angle(bar->transform()), 0.0f) << "only the overlay turns";
}

TEST_F(Spinner, CounterClockwiseStepsUpAndWrapsAfterTwelve) {
    BuildBar(R"("clockwise": false)");
    runtime.Tick(0.1);
    for (int i = 0; i < 12; ++i) runtime.Tick(0.125);
    EXPECT_EQ(OverlayAngle(), 0.0f);
    EXPECT_EQ(bar->GetComponent<LoadingBar>()->Index(), 0);
    runtime.Tick(0.125);
    EXPECT_EQ(OverlayAngle(), 30.0f);
}

TEST_F(Spinner, ALateFrameCatchesUpEveryStepItMissed) {
    BuildBar(R"("clockwise": true)");
    runtime.Tick(0.13);  // first step: 330
    // The clock goes from 0.13 to 0.63 s, past the steps at 0.25, 0.375, 0.5 and 0.625, so the
    // angle falls by 120 from 330.
    runtime.Tick(0.5);   // four step times crossed at once
    EXPECT_EQ(OverlayAngle(), 210.0f);
    runtime.Tick(0.125);
    EXPECT_EQ(OverlayAngle(), 180.0f) << "and carries on at the same rate";
    // An hour holds 28800 steps, which is 2400 full turns, so only the three extra steps show: 180
    // - 90 = 90.
    runtime.Tick(3600.0 + 0.125 * 3);  // an hour in the background, plus three steps
    EXPECT_EQ(OverlayAngle(), 90.0f);
}

TEST_F(Spinner, TurnsWhileTheGameIsPaused) {
    BuildBar(R"("clockwise": true)");
    Time::SetTimeScale(0.0f);
    runtime.Tick(0.13);
    runtime.Tick(0.125);
    EXPECT_EQ(OverlayAngle(), 300.0f);
}

TEST_F(Spinner, JigglyMovementTurnsTheWholeObject) {
    BuildBar(R"("jigglyMovement": true)");
    runtime.Tick(0.13);
    EXPECT_EQ(Angle(bar->transform()), 330.0f);
    // The angle read is local to the bar, so the parent's turn does not show in it.
    EXPECT_EQ(OverlayAngle(), 0.0f);
}

TEST_F(Spinner, BadSettingsAreReportedAndNeverHang) {
    LogCapture capture;
    GameObject* noOverlay = Build(R"({"name": "Plain", "components": [{"type": "LoadingBar"}]})");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Overlay"));
    GameObject* zero = Build(R"({"name": "Zero", "components": [{"type": "LoadingBar", "animationDelay": 0,
        "jigglyMovement": true}]})");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "animationDelay"));
    runtime.Tick(0.25);  // would spin for ever on a zero delay
    // The bar turns clockwise by default, so Index counts down from 0 through 11 to 10.
    EXPECT_EQ(zero->GetComponent<LoadingBar>()->Index(), 10) << "two steps of the default 0.1 s";
    EXPECT_EQ(noOverlay->GetComponent<LoadingBar>()->Index(), 10) << "still counts its steps";
}

TEST_F(Spinner, WarmFramesAllocateNothing) {
    BuildBar(R"("clockwise": true)");
    runtime.Tick(0.13);
    testing_support::AllocationScope scope;
    // Ticks of 0.07 s are shorter than a step, so the 60 frames include both frames that step and
    // frames that do not. The tick before the scope takes any first-use allocations.
    for (int i = 0; i < 60; ++i) runtime.Tick(0.07);
    EXPECT_EQ(scope.allocations(), 0);
}
