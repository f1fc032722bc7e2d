/*
 * Checks a frame rate counter that averages the rates of the last sixty frames and shows the
 * result as two digits in a threshold colour. The fixture builds a label and a display on one
 * object, and the tests run frames of chosen lengths and read the text, the colour or the average.
 * The window is always divided by sixty, even while it is still filling, so the expected numbers
 * depend on how many frames ran before.
 */
#include "engine/core/log.h"
#include "engine/ui/text.h"
#include "shell/core/fps_display.h"
#include "tests/scene_helpers/scene_helpers_fixture.h"
#include "tests/support/allocation_counter.h"

using namespace scene_helpers_test;
using MorvaneNamespace::FPSDisplay;

namespace {

constexpr Color kGood{0, 1, 0, 1};
constexpr Color kFair{1, 1, 0, 1};
constexpr Color kPoor{1, 0, 0, 1};

class Fps : public SceneHelpersTest {
protected:
    void SetUp() override {
        // Thresholds go from highest to lowest because the first one reached wins. With 10 listed
        // first, a rate of 60 would come out red.
        GameObject* counter = Build(R"({"name": "Fps", "components": [{"type": "Text", "color": [1, 1, 1, 1]},
            {"type": "FPSDisplay", "fpsColors": [
                {"Color": [0, 1, 0, 1], "MinimumFPS": 55},
                {"Color": [1, 1, 0, 1], "MinimumFPS": 30},
                {"Color": [1, 0, 0, 1], "MinimumFPS": 10}]}]})");
        label = counter->GetComponent<Text>();
        display = counter->GetComponent<FPSDisplay>();
    }
    std::string Shown() const { return std::string(label->text()); }

    Text* label = nullptr;
    FPSDisplay* display = nullptr;
};

}  // namespace

TEST_F(Fps, AverageClimbsFromZeroAndSettlesOnTheSteadyRateAfterSixtyFrames) {
    Run(1);
    EXPECT_EQ(Shown(), "01") << "one frame of 60 among 59 empty slots";
    EXPECT_EQ(label->color(), Color(1, 1, 1, 1)) << "no threshold reached: the colour stays";
    Run(29);
    EXPECT_EQ(Shown(), "30");
    // An average of exactly 30 already counts as reaching the 30 threshold.
    EXPECT_EQ(label->color(), kFair);
    Run(30);
    EXPECT_EQ(Shown(), "60");
    EXPECT_EQ(label->color(), kGood);
    Run(600);
    EXPECT_EQ(Shown(), "60");
}

TEST_F(Fps, RatesOfAHundredOrMoreShowNinetyNine) {
    Run(120, 1.0 / 150);
    EXPECT_EQ(Shown(), "99");
    // The cap belongs to the label only; the average itself is not limited.
    EXPECT_EQ(display->AverageFps(), 150);
}

TEST_F(Fps, TheFirstThresholdReachedGivesTheColour) {
    Run(60, 1.0 / 20);
    EXPECT_EQ(Shown(), "20");
    EXPECT_EQ(label->color(), kPoor);
    Run(60, 1.0 / 40);
    EXPECT_EQ(label->color(), kFair) << "walks the list in order and stops at the first match";
}

TEST_F(Fps, AFrameThatTookNoTimeIsNotCounted) {
    Run(60);
    Run(5, 0.0);
    // Storing the five frames as zeros would have pulled the average down to 55.
    EXPECT_EQ(Shown(), "60");
    EXPECT_EQ(display->AverageFps(), 60);
}

TEST_F(Fps, AveragesTheLastSixtyFramesOnly) {
    Run(60, 1.0 / 30);
    Run(60, 1.0 / 60);
    EXPECT_EQ(Shown(), "60") << "the slower frames have been overwritten";
    Run(30, 1.0 / 30);
    // The mean is taken over rates, not time: (30 x 60 + 30 x 30) / 60 = 45. Dividing sixty frames
    // by the 1.5 seconds they took would give 40.
    EXPECT_EQ(Shown(), "45");
}

TEST_F(Fps, WithoutALabelItWarnsAndStillCounts) {
    LogCapture capture;
    GameObject* bare = Build(R"({"name": "Bare", "components": [{"type": "FPSDisplay"}]})");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "text label"));
    Run(60);
    EXPECT_EQ(bare->GetComponent<FPSDisplay>()->AverageFps(), 60);
}

TEST_F(Fps, WarmFramesAllocateNothing) {
    // Lets first-use allocations happen before counting starts. The average is then 5, so the
    // counted frames still carry it past 10 and 30, and changes of text and colour are covered
    // too.
    Run(5);
    testing_support::AllocationScope scope;
    Run(120, 1.0 / 45);
    EXPECT_EQ(scope.allocations(), 0);
}
