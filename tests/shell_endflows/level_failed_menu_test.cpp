// The level-failed menu: a plain restart, and the skip variant with its
// real-time countdown, its continue button and the advert-paid retry.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/shell_endflows/end_flows_fixture.h"
#include "tests/support/allocation_counter.h"

namespace shell_endflows_test {
namespace {

// Looks up the parts of the skip variant once per test. The pointers belong to the loaded scene.
class FailedMenu : public EndFlows {
protected:
    void SetUp() override {
        EndFlows::SetUp();
        countdown = Find<Image>(Path(kFailed, "AllowSkipPanel/Countdown"));
        outline = Find<Image>(Path(kFailed, "AllowSkipPanel/CountdownOutline"));
        retry = Find<Button>(Path(kFailed, "AllowSkipPanel/RetryButton"));
        continueButton = Find<Button>(Path(kFailed, "AllowSkipPanel/ContinueButton"));
        topRestart = Find<Button>("HUDCanvas/TopRestartButton");
        topSkip = Find<Button>("HUDCanvas/TopSkipLevelButton");
        // A fatal failure in SetUp keeps the test body from running with a null pointer.
        ASSERT_TRUE(countdown && outline && retry && continueButton && topRestart && topSkip);
    }
    // The top bar is shown first so that its giving way can be checked. The variant is chosen
    // before Show, since the default one has no countdown.
    void ShowAllowSkip() {
        ui->Show(UIElementType::TopRestartButton, 0);
        ui->Show(UIElementType::TopSkipLevelButton, 0);
        ui->SetLevelFailedMenuType(UIModule::LevelFailedMenu::AllowSkip);
        ui->Show(UIElementType::LevelFailedMenu);
    }
    // Frames for `seconds`, checking every frame that the outline leads.
    void CountFor(double seconds) {
        // Rounded, not cut off: 0.1 s divided by the frame time may land just under 6 and would
        // lose a frame.
        const int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            // The outline leads by 0.015 and is capped at full: a countdown of 0.5 gives 0.515,
            // one of 0.99 gives 1, and an empty one leaves 0.015.
            ASSERT_FLOAT_EQ(outline->fillAmount(), std::min(1.0f, countdown->fillAmount() + 0.015f));
        }
    }

    static constexpr float kAppear = 0.5f;  // the authored appear state
    Image* countdown = nullptr;
    Image* outline = nullptr;
    Button* retry = nullptr;
    Button* continueButton = nullptr;
    Button* topRestart = nullptr;
    Button* topSkip = nullptr;
};

TEST_F(FailedMenu, RestartOnlyPlaysItsPanelAndAsksForARestart) {
    // Shown so that an accepted restart can be seen to lock it as well.
    ui->Show(UIElementType::TopSkipLevelButton, 0);
    ui->Show(UIElementType::LevelFailedMenu);
    Animation* panel = Find<Animation>(Path(kFailed, "RestartOnlyPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsPlaying(panel->defaultClip()));
    EXPECT_FALSE(ui->IsLevelFailedCountdownRunning());

    Button* button = Find<Button>(Path(kFailed, "RestartOnlyPanel/RestartButton"));
    // Refused first: the button stays usable and silent, so the same button can be tapped again
    // below.
    restart.accept = false;
    Tap(Path(kFailed, "RestartOnlyPanel/RestartButton"));
    EXPECT_EQ(restart.asked, 1);
    EXPECT_TRUE(button->interactable());
    EXPECT_EQ(PlayingClicks(), 0);

    restart.accept = true;
    Tap(Path(kFailed, "RestartOnlyPanel/RestartButton"));
    EXPECT_EQ(restart.asked, 2);
    EXPECT_FALSE(button->interactable());
    EXPECT_FALSE(topSkip->interactable());
    EXPECT_EQ(PlayingClicks(), 1);
    // The accepted tap locked the button, so this one does not reach the host.
    Tap(Path(kFailed, "RestartOnlyPanel/RestartButton"));
    EXPECT_EQ(restart.asked, 2);
    EXPECT_EQ(next.asked, 0);
}

TEST_F(FailedMenu, CountdownRunsOnRealTimeAfterTheAppearStateThenContinuesAsATapWould) {
    SetRemote("fail_v2_timer", 5.0f);
    SetRemote("fail_v2_skip_interstitial", true);
    // With game time stopped, both the appear state and the countdown have to advance on real
    // time.
    Time::SetTimeScale(0);
    ShowAllowSkip();
    // The top bar's buttons make way; their elements stay shown.
    EXPECT_FALSE(topRestart->gameObject()->activeSelf());
    EXPECT_FALSE(topSkip->gameObject()->activeSelf());
    EXPECT_TRUE(ui->IsVisible(UIElementType::TopRestartButton));
    EXPECT_TRUE(ui->IsLevelFailedCountdownRunning());

    // 0.05 s before the appear state ends, so neither image has started to shrink.
    Seconds(kAppear - 0.05);
    EXPECT_FLOAT_EQ(countdown->fillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(outline->fillAmount(), 1.0f);
    // The first 0.05 s finish the appear state; then 2.5 of 5 s leave the fill at one half.
    CountFor(0.05 + 2.5);
    EXPECT_NEAR(countdown->fillAmount(), 0.5f, 0.01f);
    // Brings the countdown to 4.95 s, where about 0.01 is left; the 0.1 s after that runs it out.
    CountFor(2.45);
    EXPECT_GT(countdown->fillAmount(), 0.0f);
    EXPECT_EQ(next.asked, 0);
    CountFor(0.1);
    EXPECT_FLOAT_EQ(countdown->fillAmount(), 0.0f);
    EXPECT_FLOAT_EQ(outline->fillAmount(), 0.015f);
    // Running out asks the host as the continue button would, and locks the menu's buttons and the
    // top bar's.
    EXPECT_EQ(next.asked, 1);
    EXPECT_FALSE(ui->IsLevelFailedCountdownRunning());
    EXPECT_FALSE(continueButton->interactable());
    EXPECT_FALSE(retry->interactable());
    EXPECT_FALSE(topRestart->interactable());
    EXPECT_FALSE(topSkip->interactable());
    EXPECT_TRUE(InterstitialSkipPending());
    // The countdown has ended, so the host is not asked again.
    Seconds(1);
    EXPECT_EQ(next.asked, 1);
}

TEST_F(FailedMenu, RefusedContinueLeavesButtonsAndCountdownAsTheyWere) {
    ShowAllowSkip();
    // One second into the countdown, so there is a partly used fill for the refusal to leave
    // alone.
    Seconds(kAppear + 1);
    next.accept = false;
    Tap(Path(kFailed, "AllowSkipPanel/ContinueButton"));
    EXPECT_EQ(next.asked, 1);
    EXPECT_TRUE(continueButton->interactable());
    EXPECT_TRUE(retry->interactable());
    EXPECT_EQ(PlayingClicks(), 0);
    const float fill = countdown->fillAmount();
    Seconds(0.5);
    // A refused tap neither stops nor resets the countdown; it keeps falling.
    EXPECT_LT(countdown->fillAmount(), fill);
    EXPECT_TRUE(ui->IsLevelFailedCountdownRunning());
    EXPECT_FALSE(InterstitialSkipPending());  // "fail_v2_skip_interstitial" defaults to false

    // A faded-out label does not take taps; an accepted tap stops the countdown.
    Text* label = continueButton->gameObject()->GetComponent<Text>();
    Color c = label->color();
    // Nearly transparent: the tap that follows must not reach the host even though the button is
    // still interactable.
    c.a = 0.05f;
    label->SetColor(c);
    next.accept = true;
    Tap(Path(kFailed, "AllowSkipPanel/ContinueButton"));
    EXPECT_EQ(next.asked, 1);
    c.a = 1;
    label->SetColor(c);
    Tap(Path(kFailed, "AllowSkipPanel/ContinueButton"));
    EXPECT_EQ(next.asked, 2);
    EXPECT_EQ(PlayingClicks(), 1);
    EXPECT_FALSE(ui->IsLevelFailedCountdownRunning());
    EXPECT_FALSE(continueButton->interactable());
    EXPECT_FALSE(retry->interactable());
    // Longer than a whole countdown, so an automatic continue after the accepted tap would show as
    // a third request.
    Seconds(6);
    EXPECT_EQ(next.asked, 2);
}

TEST_F(FailedMenu, CountdownFreezesWhileAButtonIsLockedAndStopsWhenTheMenuHides) {
    ShowAllowSkip();
    Seconds(kAppear + 1);
    // One locked button is enough to hold the countdown, even for twice its full length.
    retry->SetInteractable(false);
    const float frozen = countdown->fillAmount();
    Seconds(10);
    EXPECT_FLOAT_EQ(countdown->fillAmount(), frozen);
    EXPECT_EQ(next.asked, 0);
    retry->SetInteractable(true);
    Seconds(1);
    // It resumes from where it stood: one second of the default five takes off 0.2.
    EXPECT_NEAR(countdown->fillAmount(), frozen - 0.2f, 0.01f);

    ui->Hide(UIElementType::LevelFailedMenu);
    EXPECT_FALSE(ui->IsLevelFailedCountdownRunning());
    // Outlasts what was left of the countdown, so hiding ended it and did not just pause it.
    Seconds(6);
    EXPECT_EQ(next.asked, 0);
}

TEST_F(FailedMenu, RetryWithoutAnAdvertDoesNothingAndItsRewardAsksForARestart) {
    ShowAllowSkip();
    Seconds(kAppear + 1);
    const float fill = countdown->fillAmount();
    // Unlike the bonus menu's advert buttons, this one makes no click when there is no advert. The
    // countdown runs on during the tap, so the fill ends up lower.
    Tap(Path(kFailed, "AllowSkipPanel/RetryButton"));
    EXPECT_EQ(PlayingClicks(), 0);
    EXPECT_EQ(restart.asked, 0);
    EXPECT_TRUE(ui->IsLevelFailedCountdownRunning());
    EXPECT_LT(countdown->fillAmount(), fill);
    EXPECT_TRUE(retry->interactable());

    // What a paid advert would run.
    ui->LevelFailedRetryRewardCallback();
    // The reward asks for a restart by itself, without a tap, and locks continue and the top bar.
    EXPECT_EQ(restart.asked, 1);
    EXPECT_FALSE(continueButton->interactable());
    EXPECT_FALSE(topRestart->interactable());
    EXPECT_FALSE(topSkip->interactable());
    EXPECT_TRUE(InterstitialSkipPending());
    // A locked continue freezes the countdown: no automatic skip follows.
    Seconds(6);
    EXPECT_EQ(next.asked, 0);
}

TEST_F(FailedMenu, ShowingAgainRestartsTheCountdownAndAZeroTimerContinuesRightAfterTheAppear) {
    ShowAllowSkip();
    Seconds(kAppear + 2);
    ui->Show(UIElementType::LevelFailedMenu);  // already visible: the extras run again
    Seconds(kAppear - 0.05);
    // The first countdown was 2 s in. A full image here means it was restarted, with a new appear
    // state in front of it.
    EXPECT_FLOAT_EQ(countdown->fillAmount(), 1.0f);
    // 5.35 s after the second Show, short of the 5.5 s that appear and countdown take. The first
    // countdown would have run out long before.
    Seconds(4.9);
    EXPECT_EQ(next.asked, 0);

    ui->Hide(UIElementType::LevelFailedMenu, 0);
    SetRemote("fail_v2_timer", 0.0f);
    ui->Show(UIElementType::LevelFailedMenu);
    // No countdown is left to wait for, but the appear state still plays in full before the host
    // is asked.
    Seconds(kAppear + 0.05);
    EXPECT_EQ(next.asked, 1);
}

TEST_F(FailedMenu, WarmCountdownCycleAllocatesNothing) {
    SetRemote("fail_v2_timer", 1.0f);
    auto cycle = [this] {
        ShowAllowSkip();
        // Covers the appear state, the countdown of 1 s and 0.1 s to spare, so a cycle ends in one
        // request to the host.
        Seconds(kAppear + 1.1);
        ui->Hide(UIElementType::LevelFailedMenu);
        Frames(20);
    };
    // Two unmeasured rounds let pools and buffers reach their working size.
    cycle();
    cycle();
    ASSERT_EQ(next.asked, 2);
    testing_support::AllocationScope scope;
    cycle();
    EXPECT_EQ(scope.allocations(), 0);
    // Shows that the measured round really ran to its end, so zero allocations does not come from
    // a cycle that did nothing.
    EXPECT_EQ(next.asked, 3);
}

}  // namespace
}  // namespace shell_endflows_test
