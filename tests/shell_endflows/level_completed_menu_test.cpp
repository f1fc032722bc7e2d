// The level-completed menu in its three variants, and the variant setters
// of all three end menus.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "tests/shell_endflows/end_flows_fixture.h"

namespace shell_endflows_test {
namespace {

using Completed = UIModule::LevelCompleteMenu;
using Failed = UIModule::LevelFailedMenu;
using Bonus = UIModule::BonusLevelRewardMenu;

// Read before a setter has run. Other tests lean on these defaults, such as the amount of 100 and
// the direct move to the next level.
TEST_F(EndFlows, MenusStartHiddenWithTheirDefaultVariants) {
    for (UIElementType type :
         {UIElementType::LevelFailedMenu, UIElementType::LevelCompletedMenu, UIElementType::BonusLevelRewardMenu}) {
        ASSERT_NE(ui->FindElement(type), nullptr) << ToString(type);
        EXPECT_FALSE(ui->IsVisible(type));
    }
    EXPECT_EQ(ui->LevelCompleteMenuType(), Completed::DirectFadeOut);
    EXPECT_EQ(ui->LevelFailedMenuType(), Failed::RestartOnly);
    EXPECT_EQ(ui->BonusLevelRewardMenuType(), Bonus::RotatingStick);
    EXPECT_EQ(ui->BonusLevelRewardAmount(), 100);
    EXPECT_EQ(ui->BonusLevelRewardV2Multiplier(), 3);
}

TEST_F(EndFlows, VariantSettersSwitchTheAuthoredSubPanels) {
    // Looks at the panel's own flag, because the menus around it are hidden here. A wrong path
    // fails the test with its name and reads as inactive instead of crashing.
    auto active = [this](const std::string& path) {
        Transform* t = ui->transform()->Find(path);
        EXPECT_NE(t, nullptr) << path;
        return t && t->gameObject()->activeSelf();
    };
    const std::string restartOnly = Path(kFailed, "RestartOnlyPanel"), allowSkip = Path(kFailed, "AllowSkipPanel");
    // The default comes last, so both steps are real changes. The loops over the other two menus
    // are ordered the same way.
    for (Failed variant : {Failed::AllowSkip, Failed::RestartOnly}) {
        ui->SetLevelFailedMenuType(variant);
        EXPECT_EQ(ui->LevelFailedMenuType(), variant);
        EXPECT_EQ(active(restartOnly), variant == Failed::RestartOnly);
        EXPECT_EQ(active(allowSkip), variant == Failed::AllowSkip);
    }

    Text* text = Find<Text>(Path(kCompleted, "CompletedText"));
    ASSERT_NE(text, nullptr);
    struct Case {
        Completed variant;
        bool textOn, buttonsOn;
    };
    // The text is switched by its component, the two buttons by their game objects, hence the two
    // kinds of check below.
    for (const Case& c : {Case{Completed::ShowButtons, true, true}, Case{Completed::ShowTextThenFadeOut, true, false},
                          Case{Completed::DirectFadeOut, false, false}}) {
        ui->SetLevelCompleteMenuType(c.variant);
        EXPECT_EQ(text->enabled(), c.textOn) << static_cast<int>(c.variant);
        EXPECT_EQ(active(Path(kCompleted, "NextLevelButton")), c.buttonsOn);
        EXPECT_EQ(active(Path(kCompleted, "RestartButton")), c.buttonsOn);
    }

    for (Bonus variant : {Bonus::PredefinedMultiplier, Bonus::RotatingStick}) {
        ui->SetBonusLevelRewardMenuType(variant);
        EXPECT_EQ(active(Path(kBonus, "RotatingStick")), variant == Bonus::RotatingStick);
        EXPECT_EQ(active(Path(kBonus, "PredefinedMultiplier")), variant == Bonus::PredefinedMultiplier);
    }

    ui->SetBonusLevelRewardAmount(250);
    // Both sub-panels take the new amount, though just one of them is active, so a later change of
    // variant shows the right number.
    EXPECT_EQ(Find<Text>(Path(kBonus, "RotatingStick/Amount/Value"))->text(), "250");
    EXPECT_EQ(Find<Text>(Path(kBonus, "PredefinedMultiplier/Amount/Value"))->text(), "250");
    Text* claim = Find<Text>(Path(kBonus, "PredefinedMultiplier/AdButton/Caption"));
    ASSERT_NE(claim, nullptr);
    ui->SetBonusLevelRewardV2Multiplier(3);
    EXPECT_EQ(claim->text(), "x3 CLAIM");
    // A second value, with two digits, shows that the caption is rebuilt and not merely authored
    // as x3.
    ui->SetBonusLevelRewardV2Multiplier(12);
    EXPECT_EQ(claim->text(), "x12 CLAIM");
}

TEST_F(EndFlows, DirectFadeOutAsksForTheNextLevelInsideShowAndTextVariantOneRealSecondLater) {
    ui->SetLevelCompleteMenuType(Completed::DirectFadeOut);
    ui->Show(UIElementType::LevelCompletedMenu);
    // No frame has run since Show, so the host was asked from within the call.
    EXPECT_EQ(next.asked, 1);
    ui->Hide(UIElementType::LevelCompletedMenu, 0);

    // Paused game: the wait is on real time.
    Time::SetTimeScale(0);
    ui->SetLevelCompleteMenuType(Completed::ShowTextThenFadeOut);
    ui->Show(UIElementType::LevelCompletedMenu);
    // 0.95 s is short of the one-second wait and the next 0.1 s passes it. The count stays at 1
    // until then, left from the direct variant above.
    Seconds(0.95);
    EXPECT_EQ(next.asked, 1);
    Seconds(0.1);
    EXPECT_EQ(next.asked, 2);
    // The request is made once per showing and does not repeat while the menu stays open.
    Seconds(2);
    EXPECT_EQ(next.asked, 2);
    EXPECT_EQ(restart.asked, 0);
}

TEST_F(EndFlows, ShowButtonsWaitsForATapAndLocksBothOnlyWhenTheHostAccepts) {
    Button* top = Find<Button>("HUDCanvas/TopRestartButton");
    ASSERT_NE(top, nullptr);
    // Shown beforehand, so that its giving way to the menu can be observed.
    ui->Show(UIElementType::TopRestartButton, 0);
    ui->SetLevelCompleteMenuType(Completed::ShowButtons);
    ui->Show(UIElementType::LevelCompletedMenu);
    // The top bar gives way to the menu.
    EXPECT_FALSE(top->interactable());
    EXPECT_FALSE(ui->IsVisible(UIElementType::TopRestartButton));
    // Twice the text variant's wait, to show that this variant does not move on by itself.
    Seconds(2);
    EXPECT_EQ(next.asked, 0);

    Button* nextButton = Find<Button>(Path(kCompleted, "NextLevelButton"));
    Button* restartButton = Find<Button>(Path(kCompleted, "RestartButton"));
    // A refusal leaves everything as it was: both taps reach the host, the buttons stay usable and
    // no click is heard.
    restart.accept = false;
    Tap(Path(kCompleted, "RestartButton"));
    Tap(Path(kCompleted, "RestartButton"));
    EXPECT_EQ(restart.asked, 2);
    EXPECT_TRUE(restartButton->interactable());
    EXPECT_TRUE(nextButton->interactable());
    EXPECT_EQ(PlayingClicks(), 0);

    // This host still accepts, its default answer, so one tap plays the click and locks both
    // buttons, not just the one tapped.
    Tap(Path(kCompleted, "NextLevelButton"));
    EXPECT_EQ(next.asked, 1);
    EXPECT_EQ(PlayingClicks(), 1);
    EXPECT_FALSE(nextButton->interactable());
    EXPECT_FALSE(restartButton->interactable());
    // Locked buttons do not ask the host, so both counts stay where they were.
    Tap(Path(kCompleted, "NextLevelButton"));
    Tap(Path(kCompleted, "RestartButton"));
    EXPECT_EQ(next.asked, 1);
    EXPECT_EQ(restart.asked, 2);

    // Showing the menu again unlocks it; a hidden menu ignores taps.
    ui->Show(UIElementType::LevelCompletedMenu);
    EXPECT_TRUE(nextButton->interactable());
    ui->Hide(UIElementType::LevelCompletedMenu);
    // Invoked directly, past the hit test, so it is the menu's own handler that has to ignore it.
    // No frame has run since Hide, so this holds from the moment hiding starts.
    nextButton->onClick().Invoke();
    EXPECT_EQ(next.asked, 1);
}

}  // namespace
}  // namespace shell_endflows_test
