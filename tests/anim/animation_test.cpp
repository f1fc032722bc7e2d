/*
 * Checks clip playback of the Animation component by stepping a Runtime in fixed 0.05 s frames.
 * Make() builds one component with three short clips of different wrap modes, and Frames() moves
 * time, so the expected positions follow from the frame count. Play state and times are read
 * straight after the ticks.
 */
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

using namespace engine;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    Animation* Make() {
        Animation* a = GameObject::Create("Panel")->AddComponent<Animation>();
        a->AddClip({"Show", 0.5f, WrapMode::Once});
        a->AddClip({"Spin", 1.0f, WrapMode::Loop});
        a->AddClip({"Hold", 0.25f, WrapMode::ClampForever});
        return a;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) runtime.Tick(0.05);
    }
    Runtime runtime;
};

TEST_F(AnimationTest, OnceClipPlaysToItsEndThenStopsAndRewinds) {
    Animation* a = Make();
    ASSERT_TRUE(a->Play("Show"));
    EXPECT_TRUE(a->isPlaying());
    Frames(5);
    EXPECT_NEAR((*a)["Show"]->normalizedTime(), 0.5f, 1e-5f);
    Frames(5);
    EXPECT_FALSE(a->IsPlaying("Show"));
    EXPECT_FLOAT_EQ((*a)["Show"]->time(), 0.0f);
}

TEST_F(AnimationTest, SpeedAndJumpToEnd) {
    Animation* a = Make();
    a->Play("Show");
    AnimationState* s = a->GetState("Show");
    // 0.5 / 0.1 gives speed 5, so a 0.05 s frame covers 0.25 s of the clip and the second one
    // reaches its end.
    s->SetSpeed(s->length() / 0.1f);  // squeeze the clip into 0.1 s
    Frames(1);
    EXPECT_TRUE(a->IsPlaying("Show"));
    Frames(1);
    EXPECT_FALSE(a->IsPlaying("Show"));

    a->Play("Show");
    s->SetSpeed(1.0f);
    s->SetNormalizedTime(1.0f);  // jumped to its end: done on the next frame
    Frames(1);
    EXPECT_FALSE(a->isPlaying());
}

TEST_F(AnimationTest, PlayingAnotherClipStopsTheFirstAndWrapModesDiffer) {
    Animation* a = Make();
    a->Play("Spin");
    Frames(30);  // 1.5 s of a 1 s loop
    EXPECT_TRUE(a->IsPlaying("Spin"));
    EXPECT_NEAR(a->GetState("Spin")->WrappedTime(), 0.5f, 1e-4f);
    a->Play("Hold");
    EXPECT_FALSE(a->IsPlaying("Spin"));
    // Half a second is twice the length of "Hold": ClampForever keeps it playing while its wrapped
    // time stays at 0.25.
    Frames(10);
    EXPECT_TRUE(a->IsPlaying("Hold"));
    EXPECT_FLOAT_EQ(a->GetState("Hold")->WrappedTime(), 0.25f);
    a->Stop();
    EXPECT_FALSE(a->isPlaying());

    LogCapture log;
    EXPECT_FALSE(a->Play("Missing"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no clip named \"Missing\""));
    EXPECT_EQ(a->GetState("Missing"), nullptr);
}

}  // namespace
