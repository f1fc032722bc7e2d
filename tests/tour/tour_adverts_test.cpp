// The advert-paid paths of the tour through the real adverts facade, with
// a network double behind the SDK: the bonus reward's advert pays the
// multiplied reward into the shop, the level-failed retry replays the
// level, and the shop's advert buttons buy the selected item and pay coins. A
// failed advert pays nothing.
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_tab.h"
#include "tests/support/advert_network_double.h"
#include "tests/tour/tour_fixture.h"
#include "tour/host/demo_adverts.h"

namespace tour_test {
namespace {

class TourAdverts : public TourFixture {
protected:
    // The tour starts on a fresh SDK; the network goes behind it then.
    void BeforeStart() override { AdsSdk::AttachNetwork(&network); }
    // Being a member of the derived fixture, it is destroyed before the base fixture part, and its
    // destructor detaches it from the SDK if it is still attached.
    testing_support::AdvertNetworkDouble network;
};

// Both menu variants run in one tour, one after the other, so coins and shown adverts carry over
// from the first pass. The checks therefore compare with values taken inside the loop.
TEST_F(TourAdverts, TheBonusLevelsAdvertPaysTheMultipliedRewardIntoTheShopInBothVariants) {
    struct Variant {
        UIModule::BonusLevelRewardMenu type;
        const char* button;
        const char* placement;
    };
    const Variant variants[] = {
        {UIModule::BonusLevelRewardMenu::PredefinedMultiplier, "PredefinedMultiplier/AdButton", "rewarded_bonus2"},
        {UIModule::BonusLevelRewardMenu::RotatingStick, "RotatingStick/AdButton", "rewarded_bonus1"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.placement);
        UI()->SetBonusLevelRewardMenuType(v.type);
        // The fifth level closes the first stage: a bonus level.
        Gallery()->SetActiveLevel("level_05");
        StartRiding();
        // The level is chosen while another may be loaded, so the ride is restarted, and the
        // asserts below confirm that a bonus level is being played before the test relies on it.
        TapAndSettle(Under(UI(), "HUDCanvas/TopRestartButton"), 0.1);
        ASSERT_TRUE(NextLevelMenu());
        ASSERT_TRUE(Gallery()->PlayingBonusLevel());
        StartRiding();
        Host()->level()->LevelCompleted();
        Seconds(2.0);
        ASSERT_TRUE(UI()->IsVisible(UIElementType::BonusLevelRewardMenu));
        Picture(v.placement);
        const int64_t before = Shop()->Coins();
        Button* advert = MenuButton(std::string("BonusLevelRewardMenu/Panel/") + v.button);
        ASSERT_NE(advert, nullptr);

        // Without an advert the tap does nothing.
        const size_t shown = network.ShownRewarded().size();
        TapAndSettle(advert, 0.3);
        // Nothing is ready here in either pass: the network starts empty, and the first pass used
        // up its rewarded advert. The count is compared, not tested for zero, because the list
        // still holds the first pass's placement.
        EXPECT_EQ(network.ShownRewarded().size(), shown);
        network.AdvertIsReady();
        TapAndSettle(advert, 0.3);
        ASSERT_TRUE(network.Showing());
        EXPECT_EQ(network.ShowingPlacement(), v.placement);
        EXPECT_EQ(Shop()->Coins(), before) << "nothing is paid before the advert is watched";
        network.AdvertWasWatched();
        // The facade hands the reward on in a later frame, so some frames must run before the
        // coins are read.
        Seconds(0.2);
        const int64_t paid = Shop()->Coins() - before;
        const int64_t amount = UI()->BonusLevelRewardAmount();
        // The predefined multiplier can be checked exactly. The stick's is not known here, so any
        // whole multiple from 2 up passes: for an amount of 30, paid coins of 60 or 90 pass, 45
        // leaves a remainder and 30 is too little.
        if (v.type == UIModule::BonusLevelRewardMenu::PredefinedMultiplier)
            EXPECT_EQ(paid, amount * UI()->BonusLevelRewardV2Multiplier());
        else
            EXPECT_TRUE(paid >= 2 * amount && paid % amount == 0) << paid << ": the stick's multiplier, at least 2";
        EXPECT_TRUE(UI()->BonusLevelRewardGiven());
        Seconds(2.5);
        EXPECT_TRUE(UI()->IsVisible(UIElementType::LevelCompletedMenu)) << "the reward leads to the completed menu";
        EXPECT_EQ(ShopModule::LoadSettingsInternal().coins, Shop()->Coins()) << "and is saved";
        // The next-level button is tapped only after the unlock bar has stopped filling, with 600
        // frames as the limit so that a stuck bar fails the test instead of hanging it.
        ASSERT_TRUE(FramesUntil(600, [] { return !UI()->IsNextUnlockFilling(); }));
        TapAndSettle(MenuButton("LevelCompletedMenu/Panel/NextLevelButton"), 0.1);
        ASSERT_TRUE(NextLevelMenu());
    }
}

// The same retry button is tapped twice, first with an advert that breaks off and then with one
// that is watched, so the reward is the only difference between staying on the menu and replaying.
TEST_F(TourAdverts, TheLevelFailedRetryIsPaidByAnAdvertAndAFailedAdvertKeepsTheMenu) {
    StartRiding();
    Host()->level()->LevelFailed();
    Seconds(2.5);
    ASSERT_TRUE(UI()->IsVisible(UIElementType::LevelFailedMenu));
    Button* retry = MenuButton("LevelFailedMenu/Panel/AllowSkipPanel/RetryButton");
    network.AdvertIsReady();
    TapAndSettle(retry, 0.3);
    ASSERT_TRUE(network.Showing());
    EXPECT_EQ(network.ShowingPlacement(), "level_fail_v2_retry");
    EXPECT_FALSE(UI()->IsLevelFailedCountdownRunning()) << "the countdown waits for the advert";
    network.AdvertFailed();
    Seconds(1.0);
    EXPECT_EQ(Host()->phase(), TourHost::Phase::Failed) << "no reward: the menu stays";

    // The failed advert was used up when it was shown, so a second one has to load before the
    // retry can be tapped again.
    network.AdvertIsReady();
    TapAndSettle(retry, 0.3);
    network.AdvertWasWatched();
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 0) << "the retry replays the failed level";
    // The network records an advert when it is shown, not when it is paid, so the failed one
    // counts too.
    EXPECT_EQ(network.ShownRewarded().size(), 2u);
}

TEST_F(TourAdverts, TheShopsCoinsAdvertPaysOnlyWhenWatched) {
    TapAndSettle(MenuButton("MainMenu/ShopButton"));
    ASSERT_TRUE(UI()->IsVisible(UIElementType::ShopMenu));
    Button* coins = Under(Shop(), "ShopCanvas/ShopMenu/Panel/WatchVideoAdForCoinsButton");
    ASSERT_NE(coins, nullptr);
    EXPECT_FALSE(coins->interactable()) << "no advert: the button is off";
    TapAndSettle(coins, 0.3);
    EXPECT_TRUE(network.ShownRewarded().empty()) << "no advert: refused";
    // A balance of zero here lets the final check compare the whole balance with the advert's
    // reward.
    EXPECT_EQ(Shop()->Coins(), 0);
    network.AdvertIsReady();
    // The button is checked again only after a second of frames, which gives the shop time to
    // notice the loaded advert.
    Seconds(1.0);
    EXPECT_TRUE(coins->interactable()) << "an advert has loaded: the button is on";
    TapAndSettle(coins, 0.3);
    ASSERT_TRUE(network.Showing());
    EXPECT_EQ(network.ShowingPlacement(), "rewarded_shop_coin");
    network.AdvertWasWatched();
    Seconds(0.5);
    EXPECT_EQ(Shop()->Coins(), Shop()->VideoAdReward());
    // Without this, a reward of zero would satisfy the equality above even if nothing had been
    // paid.
    EXPECT_GT(Shop()->VideoAdReward(), 0);
}

class TourDemoAdverts : public TourFixture {
protected:
    // No network double is attached here; the demo adverts are created at the same point of the
    // start-up, and the fixture only keeps the pointer to ask whether the card is showing.
    void BeforeStart() override { demo = tour::DemoAdverts::Create(); }
    tour::DemoAdverts* demo = nullptr;
};

TEST_F(TourDemoAdverts, ALabelledCardStandsInForTheAdvertForThreeSecondsThenItPays) {
    StartRiding();
    Host()->level()->LevelFailed();
    Seconds(2.5);
    ASSERT_TRUE(UI()->IsVisible(UIElementType::LevelFailedMenu));
    TapAndSettle(MenuButton("LevelFailedMenu/Panel/AllowSkipPanel/RetryButton"), 1.0);
    ASSERT_TRUE(demo->Showing());
    Picture("card");
    // The card covers the screen: dark blue everywhere but its labels.
    EXPECT_GT(Fraction(0, 0, kWidth, kHeight / 10, [](Rgba c) { return c.b > c.r && c.brightness() < 70; }), 0.9);
    // The title is looked for in the middle half of the width, between 30 and 40 percent of the
    // height. Lettering fills little of its box, so 2 percent of yellow is enough.
    EXPECT_GT(Fraction(kWidth / 4, kHeight * 30 / 100, kWidth * 3 / 4, kHeight * 40 / 100, IsYellow), 0.02)
        << "its title";
    // A tap on the menu's continue button behind the card does nothing.
    TapAndSettle(MenuButton("LevelFailedMenu/Panel/AllowSkipPanel/ContinueButton"), 0.2);
    EXPECT_EQ(Host()->phase(), TourHost::Phase::Failed);
    // With the 1.0 and 0.2 settled after the two taps, this brings the wait to about 3.1 seconds,
    // just past the card's three.
    Seconds(1.9);
    EXPECT_FALSE(demo->Showing());
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 0) << "the paid retry replays the level";
}

TEST_F(TourAdverts, TheShopsAdvertButtonBuysTheSelectedItemOnceTheAdvertIsWatched) {
    TapAndSettle(MenuButton("MainMenu/ShopButton"));
    ASSERT_TRUE(UI()->IsVisible(UIElementType::ShopMenu));
    MorvaneNamespace::ShopItem* red = nullptr;
    // Only cells active in the hierarchy count, since the item has to be tapped. The pointer kept
    // is borrowed from the shop's own cell.
    for (const auto& cell : Shop()->ShopItems())
        if (cell && cell->gameObject()->activeInHierarchy() && cell->CustomizationItem()->ID() == "board_red")
            red = cell.get();
    ASSERT_NE(red, nullptr);
    TapAndSettle(red, 0.6);
    Button* watch = Under(Shop(), "ShopCanvas/ShopMenu/Panel/WatchVideoAdButton");
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(watch->gameObject()->activeInHierarchy()) << "a locked item offers the advert";
    EXPECT_FALSE(watch->interactable()) << "no advert has loaded";
    network.AdvertIsReady();
    Seconds(0.8);
    EXPECT_TRUE(watch->interactable()) << "an advert has loaded";
    TapAndSettle(watch, 0.3);
    ASSERT_EQ(network.ShowingPlacement(), "rewarded_shop_purchase");
    network.AdvertFailed();
    Seconds(0.5);
    // The failed advert is checked before the watched one, so the unlock seen at the end can only
    // come from the second showing.
    EXPECT_FALSE(Shop()->IsCustomizationUnlocked(*red->CustomizationItem())) << "a failed advert buys nothing";

    network.AdvertIsReady();
    Seconds(0.8);
    TapAndSettle(watch, 0.3);
    network.AdvertWasWatched();
    Seconds(0.5);
    EXPECT_TRUE(Shop()->IsCustomizationUnlocked(*red->CustomizationItem()));
    // The purchase also puts the item on: it becomes the active one in its category without
    // another tap.
    EXPECT_EQ(Shop()->GetActiveCustomization("Board")->ID(), "board_red");
    EXPECT_EQ(Shop()->Coins(), 0) << "paid by the advert, not by coins";
}

TEST_F(TourAdverts, GoingOnToTheNextLevelShowsAnInterstitialWhenOneIsReady) {
    // Only an interstitial is loaded, so no rewarded advert can be shown in its place.
    network.AdvertIsReady(false, true);
    StartRiding();
    Host()->level()->LevelCompleted();
    Seconds(2.0);
    ASSERT_TRUE(FramesUntil(600, [] { return !UI()->IsNextUnlockFilling(); }));
    // The interstitial has been ready since before the ride, so an empty list shows that being
    // ready, riding and completing the level do not bring it up; the tap below does.
    EXPECT_TRUE(network.ShownInterstitials().empty()) << "not during the level";
    TapAndSettle(MenuButton("LevelCompletedMenu/Panel/NextLevelButton"), 0.1);
    ASSERT_EQ(network.ShownInterstitials().size(), 1u);
    ASSERT_TRUE(NextLevelMenu());
}

}  // namespace
}  // namespace tour_test
