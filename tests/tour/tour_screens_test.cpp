// The tour's screens as a player meets them, each tapped through at the
// position where it is drawn: the main menu with its settings, the shop's
// tabs with a purchase that dresses the rider, the gallery choosing a
// level, and the level-end menus.
#include <cmath>

#include "engine/core/log.h"
#include "engine/graphics/material.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/shader.h"
#include "shell/shop/customization_texture.h"
#include "engine/services/haptics.h"
#include "engine/ui/image.h"
#include "game/level/game_manager.h"
#include "game/level/player_state.h"
#include "shell/gallery/gallery_item.h"
#include "shell/services/audio_module.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_tab.h"
#include "tests/tour/tour_fixture.h"
#include "tour/host/rider_look.h"

namespace tour_test {
namespace {

// The main menu's buttons: green play, blue levels, orange shop.
bool IsPlayGreen(Rgba c) { return c.g > 130 && c.g > c.r + 60 && c.g > c.b + 20; }
// Blue has to beat red by more than 80, so white or grey pixels such as a label's do not count;
// green is left open, so a lighter, greener blue still passes.
bool IsLevelsBlue(Rgba c) { return c.b > 180 && c.b > c.r + 80; }
// The window on green is what makes this orange: at 70 or below the pixel counts as red, at 150 or
// above as yellow, and neither passes.
bool IsShopOrange(Rgba c) { return c.r > 200 && c.g > 70 && c.g < 150 && c.b < 80; }

// Adds two probes to the running tour: how much of a drawn button has a given colour, and what the
// rider of the active level wears. The tests below share them, and each gets a tour started afresh
// by the fixture's SetUp with an empty data folder, so coins, scores and unlocks begin from
// nothing.
class TourScreens : public TourFixture {
protected:
    // Fraction of the middle of a button's rectangle that passes `test`.
    double Shows(const Component* target, const std::function<bool(Rgba)>& test) const {
        // The screen rectangle measures y upwards from the bottom while the picture's rows run
        // down from the top, so the upper edge gives the smaller row. With y = 100 and height = 50
        // the rows go from kHeight - 140 to kHeight - 110. Leaving out a fifth on each side keeps
        // rounded corners and the background out of the fraction.
        const Rect r = target->gameObject()->GetComponent<RectTransform>()->screenRect();
        const int x0 = static_cast<int>(r.x + r.width * 0.2f), x1 = static_cast<int>(r.x + r.width * 0.8f);
        const int y0 = kHeight - static_cast<int>(r.y + r.height * 0.8f);
        const int y1 = kHeight - static_cast<int>(r.y + r.height * 0.2f);
        return Fraction(x0, y0, x1, y1, test);
    }
    // Built anew at each call from the level that is active at that moment. A look kept across a
    // level change would still point at the previous level's rider.
    tour::RiderLook Look() const {
        const GameManager* level = Host()->level()->activeLevel();
        return tour::RiderLook(level->playerState()->transform());
    }
};

// Walks one path without restarting the tour: menu, settings open and closed, start, skip. The
// order matters, because the settings are reached from the main menu and the skip button belongs
// to the ride.
TEST_F(TourScreens, TheMainMenuStartsTheLevelAndItsSettingsSwitchSoundAndVibration) {
    ASSERT_TRUE(UI()->IsVisible(UIElementType::MainMenu));
    Frames(1);
    EXPECT_GT(Shows(MenuButton("MainMenu/StartButton"), IsPlayGreen), 0.6);
    EXPECT_GT(Shows(MenuButton("MainMenu/GalleryButton"), IsLevelsBlue), 0.6);
    EXPECT_GT(Shows(MenuButton("MainMenu/ShopButton"), IsShopOrange), 0.6);
    // The label counts from one while the level indices count from zero, so "Level 1" goes with
    // index 0 here and "Level 2" with index 1 after the skip.
    EXPECT_EQ(UI()->TopCurrentLevelLabel(), "Level 1");
    // The game's own menu stays out of the way.
    EXPECT_FALSE(Host()->level()->mainMenuCanvas()->gameObject()->activeInHierarchy());

    // The same settings button opens and closes the panel, so the test first makes sure it is
    // closed; otherwise the first tap would hide it.
    EXPECT_FALSE(UI()->SettingsPanelVisible());
    Picture("menu");
    TapAndSettle(MenuButton("MainMenu/SettingsButton"));
    EXPECT_TRUE(UI()->SettingsPanelVisible());
    Picture("settings");
    // The state is read rather than assumed, so the test holds whichever way sound starts out; the
    // same goes for vibration below.
    const bool soundBefore = Morvane::Audio()->AudioEnabled();
    TapAndSettle(MenuButton("MainMenu/SettingsPanel/SoundButton"), 0.3);
    EXPECT_NE(Morvane::Audio()->AudioEnabled(), soundBefore);
    // The fallback of -1 equals neither expected value, so a key that was not written fails the
    // check instead of passing as "off".
    EXPECT_EQ(Preferences::GetInt("AudioEnabled", -1), soundBefore ? 0 : 1) << "the switch is saved at once";
    const bool vibrationBefore = Haptics::VibrationEnabled();
    TapAndSettle(MenuButton("MainMenu/SettingsPanel/VibrationButton"), 0.3);
    EXPECT_NE(Haptics::VibrationEnabled(), vibrationBefore);
    TapAndSettle(MenuButton("MainMenu/SettingsButton"));
    EXPECT_FALSE(UI()->SettingsPanelVisible());

    // Start: the menu leaves, the top bar's restart and skip come, the level runs.
    TapAndSettle(MenuButton("MainMenu/StartButton"), 2.0);
    EXPECT_EQ(Host()->phase(), TourHost::Phase::Riding);
    EXPECT_FALSE(UI()->IsVisible(UIElementType::MainMenu));
    EXPECT_TRUE(UI()->IsVisible(UIElementType::TopRestartButton));
    EXPECT_TRUE(UI()->IsVisible(UIElementType::TopSkipLevelButton));
    // Exactly zero is meant: not one pixel in the middle of the button's old place may still be
    // green, so the two seconds after the tap have to cover the whole fade.
    EXPECT_EQ(Shows(MenuButton("MainMenu/StartButton"), IsPlayGreen), 0.0) << "the menu has faded out";
    const GameManager* level = Host()->level()->activeLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->playerState()->IsGameRunnig());

    // The top bar's skip goes through the scene fade to the next level.
    TapAndSettle(Under(UI(), "HUDCanvas/TopSkipLevelButton"), 0.1);
    // The wait is an assertion because the lines below read the new level; if it never came they
    // would describe the old one.
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 1);
    EXPECT_EQ(UI()->TopCurrentLevelLabel(), "Level 2");
    EXPECT_EQ(Host()->level()->ActiveLevelIndex(), 1) << "the game scene plays the gallery's level";
    // -1 stands for no score at all and differs from 0, which is a real result: a level finished
    // with 0 of 46 coins scores 0.
    EXPECT_EQ(Gallery()->GetHighscore("level_01"), -1) << "a skipped level is not passed";
}

// One long session in the shop, where later steps build on earlier ones: the coins granted first
// pay for the board, the deck and the hat, and the last part reads all of it back from the save
// file and from a new level's rider.
TEST_F(TourScreens, EveryShopTabListsItsItemsAndAPurchaseDressesTheRider) {
    Shop()->IncrementCoins(2000);
    TapAndSettle(MenuButton("MainMenu/ShopButton"));
    ASSERT_TRUE(UI()->IsVisible(UIElementType::ShopMenu));
    const auto& tabs = Shop()->Configuration()->Tabs();
    ASSERT_EQ(Shop()->ShopTabs().size(), tabs.size());
    // Tabs are matched by position: button t has to open the category at index t of the
    // configuration.
    for (size_t t = 0; t < tabs.size(); ++t) {
        TapAndSettle(Shop()->ShopTabs()[t]->Button(), 0.5);
        EXPECT_EQ(Shop()->SelectedTab(), static_cast<int>(t));
        // The list can hold empty or hidden cells, so just the active ones are counted. A tab with
        // five items and a default item has to show six cells.
        int shown = 0;
        for (const auto& cell : Shop()->ShopItems())
            if (cell && cell->gameObject()->activeInHierarchy()) {
                ++shown;
                EXPECT_EQ(cell->CustomizationItem()->Category(), tabs[t].Category);
            }
        EXPECT_EQ(shown, static_cast<int>(tabs[t].Items.size()) + (tabs[t].DefaultItem ? 1 : 0)) << tabs[t].Category;
    }

    // Board: the red board at its price, equipped and painted on the board.
    TapAndSettle(Shop()->ShopTabs()[0]->Button(), 0.5);
    // The cell is found by its item's ID, not its place, so reordering the shop's configuration
    // does not break the test. Hidden cells are passed over because a tap needs something laid out
    // on screen.
    MorvaneNamespace::ShopItem* red = nullptr;
    for (const auto& cell : Shop()->ShopItems())
        if (cell && cell->gameObject()->activeInHierarchy() && cell->CustomizationItem()->ID() == "board_red")
            red = cell.get();
    ASSERT_NE(red, nullptr);
    // Buying takes two taps: the cell chooses the item, then the panel's buy button pays for what
    // is chosen.
    TapAndSettle(red, 0.4);
    TapAndSettle(Under(Shop(), "ShopCanvas/ShopMenu/Panel/BuyButton"), 2.0);
    // The exact sum works because the purse was empty before the 2000 coins were granted and the
    // board is the first thing paid for.
    EXPECT_EQ(Shop()->Coins(), 2000 - red->CustomizationItem()->Price());
    EXPECT_TRUE(Shop()->IsCustomizationUnlocked(*red->CustomizationItem()));
    EXPECT_EQ(Shop()->GetActiveCustomization("Board")->ID(), "board_red");
    // Both sides are pointers to a material, so this asks for the very asset; a copy with the same
    // colours would not pass.
    const Renderer* board = Look().board()->gameObject()->GetComponent<Renderer>();
    EXPECT_EQ(board->sharedMaterialPtr(), Material::Load("BoardRed")) << "the board wears the red paint";

    Picture("board");
    // Deck: a random unlock; the deck shows the won picture.
    TapAndSettle(Shop()->ShopTabs()[1]->Button(), 0.5);
    ASSERT_EQ(Shop()->SelectedTab(), 1);
    Picture("deck");
    // Taken anew because the board's price has already left the purse.
    const int64_t before = Shop()->Coins();
    TapAndSettle(Under(Shop(), "ShopCanvas/ShopMenu/Panel/BuyButton"), 0.2);
    // The draw runs over many frames, here up to 900, or 15 seconds. The short settle before it
    // lets the draw begin; if it were not yet running, this wait would end at once and the checks
    // below would come too early.
    ASSERT_TRUE(FramesUntil(900, [] { return !Shop()->IsRandomUnlockRunning(); }));
    EXPECT_EQ(Shop()->Coins(), before - tabs[1].RandomUnlockPrice);
    // Which deck is won is left to chance, so the test names none: it asks for something other
    // than the bare deck and then follows that item to its picture.
    const auto* deckItem = Shop()->GetActiveCustomization("Deck");
    ASSERT_NE(deckItem, nullptr);
    EXPECT_NE(deckItem->ID(), "deck_bare");
    ASSERT_NE(Look().deck(), nullptr);
    // The cast yields null for an item that is not a texture, and the assertion after it stops the
    // test before the picture is used.
    const auto* picture = dynamic_cast<const MorvaneNamespace::CustomizationTexture*>(deckItem);
    ASSERT_NE(picture, nullptr);
    Renderer* deck = Look().deck()->gameObject()->GetComponent<Renderer>();
    // Both halves must match in the same slot: the main texture's property and the won picture's
    // name. The picture sitting in some other slot would not count.
    bool shown = false;
    for (const TextureSlot& slot : deck->material()->textures())
        shown = shown || (slot.id == Shader::PropertyToID("_MainTex") && slot.texture == picture->Texture()->name);
    EXPECT_TRUE(shown) << "the deck shows the won picture";

    // Hat: the cap sits in the hat slot.
    TapAndSettle(Shop()->ShopTabs()[2]->Button(), 0.5);
    // Nothing here stops the test if the cap is not listed; the check of the active hat's ID after
    // the purchase shows that.
    for (const auto& cell : Shop()->ShopItems())
        if (cell && cell->gameObject()->activeInHierarchy() && cell->CustomizationItem()->ID() == "hat_cap")
            TapAndSettle(cell.get(), 0.4);
    TapAndSettle(Under(Shop(), "ShopCanvas/ShopMenu/Panel/BuyButton"), 2.0);
    EXPECT_EQ(Shop()->GetActiveCustomization("Hat")->ID(), "hat_cap");
    ASSERT_NE(Look().hatSlot(), nullptr);
    // Exactly one child: none would mean a bare head, two that a hat was put on top of another.
    EXPECT_EQ(Look().hatSlot()->childCount(), 1);

    Picture("hat");
    TapAndSettle(Under(Shop(), "ShopCanvas/ShopMenu/Panel/CloseButton"));
    EXPECT_FALSE(UI()->IsVisible(UIElementType::ShopMenu));
    EXPECT_TRUE(UI()->IsVisible(UIElementType::MainMenu));

    // What was bought and worn is in the save file and on the next level's rider.
    const auto record = ShopModule::LoadSettingsInternal();
    // The record comes from the static loader, not from the running shop, so the comparison shows
    // that the purchases reached storage.
    EXPECT_EQ(record.coins, Shop()->Coins());
    EXPECT_NE(std::find(record.equippedItems.begin(), record.equippedItems.end(), "board_red"),
              record.equippedItems.end());
    // The start button is on the main menu, which is why the shop had to be closed first. The ride
    // is needed in turn for the restart button in the top bar.
    StartRiding();
    TapAndSettle(Under(UI(), "HUDCanvas/TopRestartButton"), 0.1);
    ASSERT_TRUE(NextLevelMenu());
    // Look() now finds the rider of the reloaded level, so paint and hat must have been put on
    // again from the equipped items.
    EXPECT_EQ(Look().board()->gameObject()->GetComponent<Renderer>()->sharedMaterialPtr(), Material::Load("BoardRed"));
    EXPECT_EQ(Look().hatSlot()->childCount(), 1);
}

// Tries a locked level first and an open one second, in the same gallery visit, so the refusal is
// also shown to leave the gallery usable.
TEST_F(TourScreens, TheGalleryChoosesTheLevelThatIsPlayed) {
    // Passes the first level without riding it. That opens the second and leaves the third locked,
    // which gives the test one cell of each kind.
    Gallery()->SubmitScore("level_01", 80);
    TapAndSettle(MenuButton("MainMenu/GalleryButton"));
    ASSERT_TRUE(UI()->IsVisible(UIElementType::GalleryMenu));
    const auto& cells = Gallery()->GalleryItems();
    ASSERT_GE(cells.size(), 3u);
    EXPECT_TRUE(cells[0]->IsUnlocked());
    EXPECT_TRUE(cells[1]->IsUnlocked()) << "the level after a passed one is open";
    EXPECT_FALSE(cells[2]->IsUnlocked());

    Picture("gallery");
    TapAndSettle(cells[2].get(), 0.4);
    TapAndSettle(Under(Gallery(), "GalleryCanvas/GalleryMenu/Panel/PlayButton"), 0.6);
    // A refused tap leaves the host in the menu phase with the gallery still open, so the next
    // choice can be made without returning to it.
    EXPECT_EQ(Host()->phase(), TourHost::Phase::Menu) << "a locked level is not played";
    EXPECT_TRUE(UI()->IsVisible(UIElementType::GalleryMenu));
    TapAndSettle(cells[1].get(), 0.4);
    EXPECT_EQ(Gallery()->SelectedItem(), cells[1].get());
    TapAndSettle(Under(Gallery(), "GalleryCanvas/GalleryMenu/Panel/PlayButton"), 0.1);
    // The wait tests the phase before its first tick, and the host was in the menu phase until the
    // play button was tapped. The tap must therefore have moved it on within the 0.1 seconds, or
    // the wait would end on the old menu and the index checks would fail.
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 1);
    EXPECT_EQ(Host()->level()->ActiveLevelIndex(), 1);
    EXPECT_EQ(UI()->TopCurrentLevelLabel(), "Level 2");
    EXPECT_TRUE(UI()->IsVisible(UIElementType::MainMenu));
    EXPECT_FALSE(UI()->IsVisible(UIElementType::GalleryMenu));
}

// After the failure nothing is tapped, so whatever moves the tour on is the countdown itself.
TEST_F(TourScreens, AFailedLevelCountsDownThenSkipsToTheNextLevel) {
    StartRiding();
    Host()->level()->LevelFailed();
    Seconds(2.0);
    ASSERT_TRUE(UI()->IsVisible(UIElementType::LevelFailedMenu));
    EXPECT_TRUE(UI()->IsLevelFailedCountdownRunning());
    const Image* countdown = Under<Image>(UI(), "MenusCanvas/LevelFailedMenu/Panel/AllowSkipPanel/Countdown");
    ASSERT_NE(countdown, nullptr);
    // The fill is compared with its own value a second later, so the test does not depend on how
    // long the countdown lasts beyond the limit below.
    const float fill = countdown->fillAmount();
    EXPECT_LT(fill, 1.0f);
    Seconds(1.0);
    EXPECT_LT(countdown->fillAmount(), fill) << "the countdown runs";
    Picture("failed");
    EXPECT_EQ(Shop()->Coins(), 0) << "a failed level's coins are lost";
    // Waits for the leaving phase first, which separates a countdown that never ends from a next
    // level that never loads. The limit is 480 frames, or 8 seconds.
    ASSERT_TRUE(FramesUntil(8 * 60, [] { return Host()->phase() == TourHost::Phase::Leaving; }))
        << "the countdown moves on by itself";
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 1);
    EXPECT_EQ(Gallery()->GetHighscore("level_01"), -1);
}

// Follows the coins of one level into three places: the shop's purse, the gallery's score and,
// after the next level has loaded, the save file.
TEST_F(TourScreens, ACompletedLevelCreditsItsCoinsScoresItAndGoesOnFromTheCompletedMenu) {
    StartRiding();
    LevelManager* level = Host()->level();
    // Half the level's coins give a score of 50 when their number is even: 23 of 46 is 50. An odd
    // number would fall short, since 22 of 45 is 48.9 and the score drops the fraction to 48.
    level->SetCurrentCoin(level->CurrentCoin() + Host()->CoinsInLevel() / 2);
    level->LevelCompleted();
    Seconds(2.0);
    ASSERT_TRUE(UI()->IsVisible(UIElementType::LevelCompletedMenu));
    EXPECT_EQ(Shop()->Coins(), Host()->CoinsInLevel() / 2) << "the level's coins are the shop's";
    EXPECT_EQ(Gallery()->GetHighscore("level_01"), 50);
    EXPECT_TRUE(UI()->IsVisible(UIElementType::NextUnlockPanel)) << "the next unlock fills beside the menu";
    EXPECT_FALSE(UI()->IsVisible(UIElementType::TopRestartButton));
    // The panel fills over time; the menu's buttons are tapped after it has come to rest, here and
    // in the tests below.
    ASSERT_TRUE(FramesUntil(600, [] { return !UI()->IsNextUnlockFilling(); }));
    Seconds(0.5);
    Picture("completed");
    Button* next = MenuButton("LevelCompletedMenu/Panel/NextLevelButton");
    // Asks for brightness rather than a colour, so it shows that something is drawn over the dark
    // without tying the test to the button's paint.
    EXPECT_GT(Shows(next, [](Rgba c) { return c.brightness() > 60; }), 0.5) << "the next-level button is drawn";
    TapAndSettle(next, 0.1);
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 1);
    const auto record = GalleryModule::LoadSettingsInternal();
    // The size is asserted before the first entries are read. The two lists run side by side: the
    // score at index 0 belongs to the level at index 0.
    ASSERT_EQ(record.passedLevels.size(), 1u);
    EXPECT_EQ(record.passedLevels[0], "level_01");
    EXPECT_EQ(record.highscores[0], 50);
}

// The counterpart of the next-level button: from the same completed menu, gallery and game scene
// must both come back at index 0, so passing the level may not leave either of them one ahead.
TEST_F(TourScreens, TheRestartOfTheCompletedMenuReplaysTheSameLevel) {
    StartRiding();
    Host()->level()->LevelCompleted();
    Seconds(2.0);
    ASSERT_TRUE(FramesUntil(600, [] { return !UI()->IsNextUnlockFilling(); }));
    TapAndSettle(MenuButton("LevelCompletedMenu/Panel/RestartButton"), 0.1);
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 0);
    EXPECT_EQ(Host()->level()->ActiveLevelIndex(), 0);
}

}  // namespace
}  // namespace tour_test

namespace tour_test {
namespace {

// Earns three steps through the shop directly and the last by finishing a level, so the panel
// completes the item on screen and offers it.
TEST_F(TourScreens, TheNextUnlockPanelFillsAfterALevelAndItsEarnedItemIsEquippedWithATap) {
    // Three of the four steps to the first free item are earned already.
    int current = 0, total = 0;
    for (int i = 0; i < 3; ++i) {
        current = total = 0;  // from the saved progress
        // Passing true earns a step, while the call with false further down just reports where
        // things stand. The two counters are passed in as well as out, hence the zeroes before
        // each call.
        Shop()->GetNextFreeCustomizationItem(true, current, total);
    }
    current = total = 0;
    const MorvaneNamespace::CustomizationItem* earned = Shop()->GetNextFreeCustomizationItem(false, current, total);
    ASSERT_NE(earned, nullptr);
    // Three of four: 3 + 1 = 4, so the one level finished below completes the item. Other starting
    // numbers would make the rest of the test meaningless.
    ASSERT_EQ(current + 1, total);
    StartRiding();
    Host()->level()->LevelCompleted();
    Seconds(2.0);
    ASSERT_TRUE(UI()->IsVisible(UIElementType::NextUnlockPanel));
    ASSERT_TRUE(FramesUntil(600, [] { return !UI()->IsNextUnlockFilling(); }));
    Seconds(0.5);
    EXPECT_TRUE(Shop()->IsCustomizationUnlocked(*earned));
    Button* equip = MenuButton("NextUnlockPanel/Panel/EquipButton");
    ASSERT_NE(equip, nullptr);
    ASSERT_TRUE(equip->gameObject()->activeInHierarchy());
    Picture("earned");
    TapAndSettle(equip, 0.5);
    // Compares the item's address with the one reported before the ride, so it has to be the same
    // item and not merely one of its category.
    EXPECT_EQ(Shop()->GetActiveCustomization(earned->Category()), earned) << "a tap where it is drawn equips it";
}

}  // namespace
}  // namespace tour_test

namespace tour_test {
namespace {

// Counts the level-closed moments the shell announces.
class LevelClosedCounter : public MorvaneNamespace::SingletonBehaviour<LevelClosedCounter> {
    ENGINE_COMPONENT(LevelClosedCounter)
public:
    // A count rather than a flag, so a level closed twice in one change would show.
    int closed = 0;

protected:
    void OnLevelClosed() override { ++closed; }
};

// Looks at a restart halfway through, while the overlay is up, and again after the level has come
// back.
TEST_F(TourScreens, ALevelChangeFadesTheScreenAndClosesTheLevel) {
    GameObject* object = GameObject::Create("Counter");
    // The level change replaces the scene; without this the counter would go with it and could not
    // be read afterwards.
    DontDestroyOnLoad(object);
    LevelClosedCounter* counter = object->AddComponent<LevelClosedCounter>();
    Frames(1);
    StartRiding();
    // Tapped without settling: two frames for the tap and six more are about 0.13 seconds, early
    // enough to catch the fade while it is showing.
    Tap(Under(UI(), "HUDCanvas/TopRestartButton"));
    Frames(6);
    EXPECT_TRUE(UI()->FadeOverlay().NavigationHandler()->gameObject()->activeInHierarchy()) << "the screen fades";
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(counter->closed, 1);
    EXPECT_EQ(Host()->level()->ActiveLevelIndex(), 0) << "the restart replays the level";
}

TEST_F(TourScreens, AHostHandlerThatThrowsIsLoggedAndTheTourPlaysOn) {
    // The return type is spelled out because a lambda that just throws would be deduced as
    // returning void, and the event expects a bool.
    const auto token = UI()->StartLevelButtonClicked.Subscribe([]() -> bool { throw std::runtime_error("boom"); });
    LogCapture log;
    TapAndSettle(MenuButton("MainMenu/StartButton"), 1.5);
    bool logged = false;
    for (const LogEntry& entry : log.entries())
        logged = logged || (entry.level == LogLevel::Exception && entry.message.find("boom") != std::string::npos);
    EXPECT_TRUE(logged) << "the handler's exception is logged";
    // Removed by its token as soon as the log has been checked, so the rest of the test runs with
    // the tour's own handlers.
    UI()->StartLevelButtonClicked.Unsubscribe(token);
    // The tour's own handler had started the level; it plays on to its end.
    ASSERT_EQ(Host()->phase(), TourHost::Phase::Riding);
    Host()->level()->LevelCompleted();
    Seconds(2.0);
    EXPECT_TRUE(UI()->IsVisible(UIElementType::LevelCompletedMenu));
    ASSERT_TRUE(FramesUntil(600, [] { return !UI()->IsNextUnlockFilling(); }));
    TapAndSettle(MenuButton("LevelCompletedMenu/Panel/NextLevelButton"), 0.1);
    ASSERT_TRUE(NextLevelMenu());
    EXPECT_EQ(Gallery()->ActiveLevelIndex(), 1);
}

}  // namespace
}  // namespace tour_test
