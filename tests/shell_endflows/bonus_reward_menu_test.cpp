// The bonus-level reward menu: the swinging stick and its multiplier, the
// fixed multiplier, declining, and the coins credited to the shop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "tests/shell_endflows/end_flows_fixture.h"

namespace shell_endflows_test {
namespace {

using Bonus = UIModule::BonusLevelRewardMenu;

// Only the distance from upright counts, after whole turns are taken off: 350 is 10 degrees away
// and pays 5, -190 is 170 away and pays 2, 745 is 25 away and pays 4. A limit belongs to its inner
// zone, so exactly 10 still pays 5. An angle that is not a number gets the lowest multiplier.
TEST(StickMultiplier, ZonesCountFromTheCentreOutwards) {
    const std::vector<float> limits{10, 30, 60};
    struct Case {
        float z;
        int multiplier;
    };
    for (const Case& c : {Case{5, 5}, Case{10, 5}, Case{20, 4}, Case{-20, 4}, Case{45, 3}, Case{90, 2}, Case{170, 2},
                          Case{350, 5}, Case{-190, 2}, Case{720 + 25, 4},
                          Case{std::numeric_limits<float>::quiet_NaN(), 2}}) {
        EXPECT_EQ(UIModule::BonusLevelRewardStickMultiplier(c.z, limits), c.multiplier) << c.z;
    }
    // Without limits there is no inner zone, so even the centre pays the lowest multiplier.
    EXPECT_EQ(UIModule::BonusLevelRewardStickMultiplier(0, std::vector<float>{}), 2);
}

// Adds the stick's animator and a shown coin total of zero, so that the total counted up later
// equals the reward.
class BonusMenu : public EndFlows {
protected:
    void SetUp() override {
        EndFlows::SetUp();
        stick = Find<Animator>(Path(kBonus, "RotatingStick/Bar/Stick"));
        ASSERT_NE(stick, nullptr);
        ui->SetTotalCoins(0, false);
    }
    int64_t Coins() const { return Morvane::Shop()->Coins(); }
    // Folds the angle into -180 to 180, so a stick left of centre reads -22.5 and not 337.5.
    float StickAngle() const {
        return std::remainder(stick->transform()->localEulerAngles().z, 360.0f);
    }
    Animator* stick = nullptr;
};

TEST_F(BonusMenu, StickPaysTheMultiplierOfTheZoneItStandsInUnderSeededTiming) {
    // The authored stick: 70 degrees either side, one swing each way every
    // 1.6 s at speed 1; limits 12, 30 and 50 degrees.
    struct Case {
        float speed;
        int frames;
        float angle;
        int multiplier;
    };
    // Coins add up over the cases, since the shop is not reset between them: 500, 900, 1200, 1400
    // and 1700 more than at the start.
    int64_t expectedCoins = Coins();
    // The swing is a sine from the centre: 9 frames are 0.15 s, and 70 * sin(2 * pi * 0.15 / 1.6)
    // is 38.9 degrees, between 30 and 50, which pays 3. At 24 frames it stands at its far end, at
    // 48 back in the centre. Half speed needs 18 frames for the angle that 9 reach at full speed.
    for (const Case& c : {Case{1, 48, 0, 5}, Case{1, 53, -22.5f, 4}, Case{1, 9, 38.9f, 3}, Case{1, 24, 70, 2},
                          Case{0.5f, 18, 38.9f, 3}}) {
        SCOPED_TRACE(c.frames);
        // Set before Show, after which the animator's speed is expected to match.
        SetRemote("bonus_stick_speed", c.speed);
        ui->Show(UIElementType::BonusLevelRewardMenu);
        EXPECT_FALSE(ui->BonusLevelRewardGiven());
        EXPECT_FLOAT_EQ(stick->speed(), c.speed);
        // Restarts the swing at its beginning, so the frame count alone decides the angle.
        stick->Play("Swing", 0, 0.0f);
        Frames(c.frames);
        EXPECT_NEAR(StickAngle(), c.angle, 1.0f);

        ui->BonusLevelRewardStickRewardCallback();
        expectedCoins += 100 * c.multiplier;
        EXPECT_EQ(Coins(), expectedCoins);
        EXPECT_EQ(Find<Text>(Path(kBonus, "RotatingStick/Amount/Value"))->text(),
                  std::to_string(100 * c.multiplier));
        EXPECT_TRUE(ui->BonusLevelRewardGiven());
        // Asking uses the skip up, so a case can ask once and leaves nothing behind for the next
        // one.
        EXPECT_TRUE(InterstitialSkipPending());
        // A late second reward is ignored.
        ui->BonusLevelRewardStickRewardCallback();
        EXPECT_EQ(Coins(), expectedCoins);
        Seconds(1.6);
        EXPECT_FALSE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
        // The completed menu opened when the bonus menu moved on; it is closed at once so the next
        // case starts from the same state.
        ui->Hide(UIElementType::LevelCompletedMenu, 0);
    }
    EXPECT_EQ(next.asked, 5);  // the completed menu moved on after each reward
}

TEST_F(BonusMenu, StickButtonWithoutAnAdvertOnlyClicksAndTheStickKeepsSwinging) {
    ui->Show(UIElementType::BonusLevelRewardMenu);
    Seconds(0.2);
    const std::string ad = Path(kBonus, "RotatingStick/AdButton");
    Button* dummy = Find<Button>(ad);
    Press(ad);  // reacts on touch-down
    EXPECT_EQ(PlayingClicks(), 1);
    const float angle = StickAngle();
    Release(ad);
    Seconds(0.1);
    // The angle was taken while the button was held, so a difference shows that neither press nor
    // release stopped the swing.
    EXPECT_NE(StickAngle(), angle);
    EXPECT_TRUE(stick->enabled());
    EXPECT_TRUE(dummy->interactable());
    EXPECT_TRUE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
    EXPECT_EQ(Coins(), 0);
}

TEST_F(BonusMenu, FixedMultiplierPaysThreeTimesAndMovesOnAfterOneAndAHalfSeconds) {
    ui->SetBonusLevelRewardMenuType(Bonus::PredefinedMultiplier);
    ui->SetBonusLevelRewardV2Multiplier(3);
    ui->Show(UIElementType::BonusLevelRewardMenu);
    Seconds(0.5);
    Tap(Path(kBonus, "PredefinedMultiplier/AdButton"));  // no advert: a click and nothing more
    EXPECT_EQ(PlayingClicks(), 1);
    EXPECT_EQ(Coins(), 0);
    Seconds(0.2);

    ui->BonusLevelRewardFixedRewardCallback();
    EXPECT_EQ(Coins(), 300);
    EXPECT_EQ(Find<Text>(Path(kBonus, "PredefinedMultiplier/Amount/Value"))->text(), "300");
    EXPECT_FALSE(Find<Button>(Path(kBonus, "PredefinedMultiplier/ContinueButton"))->interactable());
    // The reward was already given, so a second callback must not pay another 300.
    ui->BonusLevelRewardFixedRewardCallback();
    EXPECT_EQ(Coins(), 300);
    // Just short of the 1.5 s wait; the 0.1 s further down carries it to 1.55 s and past the end.
    Seconds(1.45);
    EXPECT_TRUE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
    EXPECT_EQ(next.asked, 0);
    Seconds(0.1);
    EXPECT_FALSE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
    EXPECT_TRUE(ui->IsVisible(UIElementType::LevelCompletedMenu));
    EXPECT_EQ(next.asked, 1);
    // The flown coins count the shown total up by the reward.
    Seconds(1.5);
    EXPECT_EQ(ui->DisplayedTotalCoins(), 300);
    // The balance is kept: the shop reads it back from its save file.
    EXPECT_EQ(ShopModule::LoadSettingsInternal().coins, 300);
}

TEST_F(BonusMenu, DecliningIsLockedForOneAndAHalfSecondsThenMovesOnAtOnceWithoutCoins) {
    SetRemote("bonus_continue_skip_interstitial", true);
    struct Case {
        Bonus variant;
        const char* continuePath;
    };
    // The host's count runs on over both variants, so it is compared with the number of declines
    // so far.
    int moves = 0;
    for (const Case& c : {Case{Bonus::RotatingStick, "RotatingStick/ContinueButton"},
                          Case{Bonus::PredefinedMultiplier, "PredefinedMultiplier/ContinueButton"}}) {
        SCOPED_TRACE(c.continuePath);
        ui->SetBonusLevelRewardMenuType(c.variant);
        ui->Show(UIElementType::BonusLevelRewardMenu);
        // The tap adds two frames, so it ends about 1.43 s after Show, still locked. With the 0.1
        // s below, the next tap starts after 1.5 s.
        Seconds(1.4);
        Tap(Path(kBonus, c.continuePath));
        EXPECT_TRUE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
        EXPECT_EQ(PlayingClicks(), 0);
        Seconds(0.1);
        Tap(Path(kBonus, c.continuePath));
        ++moves;
        // Hidden by the time the tap returns: declining has no 1.5 s wait as a paid reward has.
        EXPECT_FALSE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
        EXPECT_TRUE(ui->IsVisible(UIElementType::LevelCompletedMenu));
        EXPECT_EQ(next.asked, moves);
        // Set although no coins were paid: declining settles the reward as well.
        EXPECT_TRUE(ui->BonusLevelRewardGiven());
        EXPECT_TRUE(InterstitialSkipPending());
        if (c.variant == Bonus::RotatingStick) {
            EXPECT_FALSE(stick->enabled());
        }
        // Rewards arriving after the menu was left are ignored.
        ui->BonusLevelRewardStickRewardCallback();
        ui->BonusLevelRewardFixedRewardCallback();
        // Longer than the 1.5 s a reward would wait, so a late payment or a menu reopened by it
        // would show up here.
        Seconds(2);
        EXPECT_EQ(Coins(), 0);
        EXPECT_FALSE(ui->IsVisible(UIElementType::BonusLevelRewardMenu));
        ui->Hide(UIElementType::LevelCompletedMenu, 0);
    }
}

}  // namespace
}  // namespace shell_endflows_test
