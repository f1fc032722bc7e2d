/*
 * Checks the random starting point and speed given to an animator by replaying the same draws.
 * Each test seeds the shared generator before building its props and, where values are expected,
 * gives a private generator the same seed. The private one must then be read in the order the
 * component draws: starting point first, speed second. An extra or missing draw would shift every
 * later value.
 */
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "shell/core/animator_start_time_randomizer.h"
#include "tests/scene_helpers/scene_helpers_fixture.h"

using namespace scene_helpers_test;

namespace {

class AnimatorStart : public SceneHelpersTest {
protected:
    // The range text is spliced into the component's JSON after a comma, so it must hold at least
    // one "key": value pair and no braces of its own.
    Animator* BuildProp(const std::string& range) {
        GameObject* prop = Build(R"({"name": "Prop", "components": [
            {"type": "Animator", "_states": [{"name": "Sway", "length": 2, "loop": true}], "_defaultState": "Sway"},
            {"type": "AnimatorStartTimeRandomizer", )" + range + "}]}");
        return prop->GetComponent<Animator>();
    }
};

}  // namespace

TEST_F(AnimatorStart, CopiesStartAtTheirOwnPointAtTheNormalSpeedByDefault) {
    Random::InitState(1234);
    RandomGenerator expected(1234);
    std::vector<Animator*> props;
    for (int i = 0; i < 3; ++i) props.push_back(BuildProp(R"("speedMin": 1, "speedMax": 1)"));
    runtime.Tick(0);  // first frame, no time passes

    for (Animator* animator : props) {
        // Each prop takes two draws, in the order the props were built: the first uses values 1
        // and 2, the second 3 and 4, the third 5 and 6.
        const float start = expected.Value();
        expected.Value();  // the speed draw
        const AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
        EXPECT_TRUE(state.IsName("Sway")) << "plays the state it was in";
        EXPECT_NEAR(state.normalizedTime, start, 1e-5f);
        EXPECT_EQ(animator->speed(), 1.0f);
    }
    EXPECT_NE(props[0]->GetCurrentAnimatorStateInfo(0).normalizedTime,
              props[1]->GetCurrentAnimatorStateInfo(0).normalizedTime) << "copies out of step";
}

TEST_F(AnimatorStart, SpeedIsDrawnFromTheRangeAfterTheStartingPoint) {
    Random::InitState(99);
    RandomGenerator expected(99);
    Animator* animator = BuildProp(R"("speedMin": 0.5, "speedMax": 1.5)");
    runtime.Tick(0);
    const float start = expected.Value();
    // The range is one wide, so the draw is simply added to the minimum: a draw of 0.4 gives a
    // speed of 0.9.
    const float speed = 0.5f + expected.Value();
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, start, 1e-5f);
    EXPECT_NEAR(animator->speed(), speed, 1e-5f);
    EXPECT_GE(animator->speed(), 0.5f);
    EXPECT_LE(animator->speed(), 1.5f);
}

TEST_F(AnimatorStart, WithoutAnAnimatorItWarnsAndDrawsNothing) {
    LogCapture capture;
    Random::InitState(7);
    Build(R"({"name": "Bare", "components": [{"type": "AnimatorStartTimeRandomizer"}]})");
    runtime.Tick(0);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "animator"));
    RandomGenerator fresh(7);
    // Both generators started from seed 7, so equal next values mean the component took none.
    EXPECT_EQ(Random::value(), fresh.Value()) << "the shared generator was not advanced";
}
