/*
 * Drives an Animator through named states, parameters and triggers and checks where it stands
 * after known steps of time. MakeRider() sets the states and transitions and declares the
 * parameters they react to; tests then set values and call Runtime::Tick, and look for the change
 * of state after that tick. Damped floats are the exception: SetFloat moves them itself, by the
 * time step it is handed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

using namespace engine;

namespace {

class AnimatorTest : public ::testing::Test {
protected:
    Animator* MakeRider() {
        Animator* a = GameObject::Create("Rider")->AddComponent<Animator>();
        // "Kickflip" does not loop and names "Ride" as what follows it, which is how the trick
        // ends without a transition. The transition into it has an empty source, so it is not tied
        // to one state.
        a->SetStates({{"Ride", 1.0f, true, 1.0f, ""}, {"Kickflip", 0.5f, false, 1.0f, "Ride"}, {"Idle", 2.0f, true, 1.0f, ""}},
                     {{"", "Kickflip", "Kickflip", true}, {"Ride", "Idle", "IsIdle", true}, {"Idle", "Ride", "IsIdle", false}},
                     "Ride");
        a->AddParameter("Kickflip", AnimatorControllerParameterType::Trigger);
        a->AddParameter("IsIdle", AnimatorControllerParameterType::Bool);
        return a;
    }
    Runtime runtime;
};

TEST(AnimatorHash, IsStableAndDistinguishesNames) {
    EXPECT_EQ(Animator::StringToHash("Speed"), Animator::StringToHash(std::string("Speed")));
    EXPECT_NE(Animator::StringToHash("Speed"), Animator::StringToHash("speed"));
    // FNV-1a of the empty string: fixed across runs and machines.
    EXPECT_EQ(static_cast<uint32_t>(Animator::StringToHash("")), 2166136261u);
}

TEST_F(AnimatorTest, DampedFloatFollowsTheClosedFormAtAnyFrameRate) {
    Animator* a = MakeRider();
    const int speed = Animator::StringToHash("Speed");
    for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 144.0f}) {
        a->SetFloat(speed, -0.5f);
        const int frames = static_cast<int>(std::lround(0.5f / dt));
        // A call shrinks the gap by e^(-dt/damp), so the product over 0.5 s is e^-0.5 whether it
        // takes 15, 30 or 72 calls: the gap of 1.5 ends near 0.91 and the value near 0.09.
        for (int i = 0; i < frames; ++i) a->SetFloat(speed, 1.0f, 1.0f, dt);
        // Half a second with a one second damping time closes 1 - e^-0.5 of the gap.
        EXPECT_NEAR(a->GetFloat(speed), 1.0f - 1.5f * std::exp(-0.5f), 1e-4f) << "dt " << dt;
    }
    // Hand-computed single step: gap 1, dt 0.1, damp 0.1 -> gap e^-1.
    a->SetFloat("Horizontal", 0.0f);
    a->SetFloat("Horizontal", 1.0f, 0.1f, 0.1f);
    EXPECT_NEAR(a->GetFloat("Horizontal"), 1.0f - std::exp(-1.0f), 1e-6f);
    // No damping time or a bad value: set at once / ignored.
    a->SetFloat("Horizontal", 0.25f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(a->GetFloat("Horizontal"), 0.25f);
    // NaN would stay in the value for good once blended in, so the call has to leave 0.25 as it
    // was.
    a->SetFloat("Horizontal", NAN, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(a->GetFloat("Horizontal"), 0.25f);
}

TEST_F(AnimatorTest, TriggerIsConsumedByTheReactingStateAndTheTrickReturns) {
    Animator* a = MakeRider();
    runtime.Tick(1.0 / 60);
    a->SetTrigger("Kickflip");
    EXPECT_TRUE(a->IsTriggerSet(Animator::StringToHash("Kickflip")));
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(a->currentStateName(), "Kickflip");
    EXPECT_FALSE(a->IsTriggerSet(Animator::StringToHash("Kickflip")));
    // Thirty ticks make up the 0.5 s clip; the extra one leaves room for rounding in the summed
    // time.
    for (int i = 0; i < 31; ++i) runtime.Tick(1.0 / 60);  // 0.5 s clip
    EXPECT_EQ(a->currentStateName(), "Ride");

    // A bool condition switches while it holds and back when it flips.
    a->SetBool("IsIdle", true);
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(a->currentStateName(), "Idle");
    a->SetBool("IsIdle", false);
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(a->currentStateName(), "Ride");
}

TEST_F(AnimatorTest, TriggerNobodyReactsToStaysSetUntilReset) {
    Animator* a = MakeRider();
    a->SetTrigger("Ollie");
    // No transition names "Ollie", so five ticks pass without consuming it.
    for (int i = 0; i < 5; ++i) runtime.Tick(1.0 / 60);
    EXPECT_TRUE(a->IsTriggerSet(Animator::StringToHash("Ollie")));
    EXPECT_EQ(a->currentStateName(), "Ride");
    a->ResetTrigger("Ollie");
    EXPECT_FALSE(a->IsTriggerSet(Animator::StringToHash("Ollie")));
    // A disabled animator does not consume triggers or advance.
    a->SetEnabled(false);
    a->SetTrigger("Kickflip");
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(a->currentStateName(), "Ride");
    EXPECT_TRUE(a->IsTriggerSet(Animator::StringToHash("Kickflip")));
}

TEST_F(AnimatorTest, PlayFromNormalizedTimeAndSpeed) {
    Animator* a = MakeRider();
    a->Play("Idle", 0, 0.25f);
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Idle"));
    EXPECT_FLOAT_EQ(info.length, 2.0f);
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);

    a->Play("Ride", 0, 0.25f);
    a->SetSpeed(2.0f);
    // Starting at 0.25, the two ticks add 0.25 * 2 / 1 = 0.5.
    runtime.Tick(0.125);
    runtime.Tick(0.125);  // 0.25 s at speed 2 over a 1 s state
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-5f);

    // State 0 is the current one; the default time keeps it going.
    a->Play(0, -1, 0.9f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Ride"));
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.9f);
    // Without a time, playing the current state leaves it at 0.9, while changing to another state
    // starts that one at 0.
    a->Play("Ride");
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.9f);
    a->Play("Idle");
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);

    LogCapture log;
    a->Play("Nope", 0, 0.0f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "state could not be found"));
}

TEST_F(AnimatorTest, UnscaledModeRunsWhilePaused) {
    Animator* scaled = MakeRider();
    Animator* ui = MakeRider();
    ui->SetUpdateMode(AnimatorUpdateMode::UnscaledTime);
    Time::SetTimeScale(0.0f);
    // "Ride" lasts 1 s, so the unscaled animator reaches 0.25 while the scaled one gets a step of
    // zero.
    runtime.Tick(0.25);
    EXPECT_FLOAT_EQ(scaled->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
    EXPECT_NEAR(ui->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-6f);
}

}  // namespace
