// The shop screen through the hub: tabs and pooled cells, preview and its
// undoing, buying with and without enough coins, the random unlock and its
// selection animation, ranks, the free next unlock and the way back.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/text.h"
#include "shell/shop/currency_icon_holder.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_tab.h"
#include "tests/shop_screen/screen_hub_fixture.h"

using namespace screen_test;

namespace {

// Four tabs: hats (three priced items), boards (one), decks (a random-unlock
// tab, base 500, x1.5 per paid item unlocked) and wheels (one).
constexpr const char* kShop = R"({"m_tabs": [
  {"Category": "Hat", "Icon": {"name": "TabHat", "size": [128, 128]},
   "DefaultItem": {"kind": "CustomizationSceneObject", "m_ID": "hat_none"},
   "Items": [{"kind": "CustomizationSceneObject", "m_ID": "hat_cap", "m_Price": 100, "m_Icon": {"name": "Cap", "size": [100, 100]}},
             {"kind": "CustomizationSceneObject", "m_ID": "hat_helmet", "m_Price": 200},
             {"kind": "CustomizationSceneObject", "m_ID": "hat_crown", "m_Price": 300}]},
  {"Category": "Board", "Icon": {"name": "TabBoard", "size": [128, 128]},
   "DefaultItem": {"kind": "CustomizationMaterial", "m_ID": "board_plain"},
   "Items": [{"kind": "CustomizationMaterial", "m_ID": "board_red", "m_Price": 250}]},
  {"Category": "Deck", "RandomUnlockPrice": 500, "RandomUnlockPriceMultiplier": 1.5,
   "DefaultItem": {"kind": "CustomizationTexture", "m_ID": "deck_bare"},
   "Items": [{"kind": "CustomizationTexture", "m_ID": "deck_a", "m_Price": 100},
             {"kind": "CustomizationTexture", "m_ID": "deck_b", "m_Price": 200},
             {"kind": "CustomizationTexture", "m_ID": "deck_c", "m_Price": 200},
             {"kind": "CustomizationTexture", "m_ID": "deck_d", "m_Price": 400}]},
  {"Category": "Wheels",
   "DefaultItem": {"kind": "CustomizationMaterial", "m_ID": "wheels_plain"},
   "Items": [{"kind": "CustomizationMaterial", "m_ID": "wheels_glow", "m_Price": 150}]}],
 "m_ranks": [{"Name": "Rookie", "ProgressToNext": 3}, {"Name": "Pro", "ProgressToNext": 5}]})";

constexpr int kHats = 0, kBoards = 1, kDecks = 2;

std::vector<std::string> IDs(const ShopModule::CustomizationList& items) {
    std::vector<std::string> ids;
    for (const CustomizationItem* item : items) ids.push_back(item->ID());
    return ids;
}

class ShopScreen : public ScreenHubFixture {
protected:
    void SetUp() override {
        ScreenHubFixture::SetUp();
        configuration = ShopConfig(kShop);
        ASSERT_NE(configuration, nullptr);
        shop->SetConfiguration(configuration);
        shop->OnCustomizationChanged.Subscribe([this](const ShopModule::CustomizationList& list) { changes.push_back(IDs(list)); });
    }

    void Open() {
        ui->Show(UIElementType::ShopMenu);
        Frames(20);
    }
    std::vector<ShopItem*> ActiveCells() const {
        std::vector<ShopItem*> cells;
        for (const auto& cell : shop->ShopItems())
            if (cell && cell->gameObject()->activeSelf()) cells.push_back(cell.get());
        return cells;
    }
    ShopItem* Cell(std::string_view id) const {
        for (ShopItem* cell : ActiveCells())
            if (cell->CustomizationItem()->ID() == id) return cell;
        return nullptr;
    }
    void TapTab(int index) { Tap(*shop->ShopTabs()[static_cast<size_t>(index)]); }
    GameObject* Screen(const char* path) const { return Under(*shop, path); }
    template <class T>
    T* Screen(const char* path) const { return Under<T>(*shop, path); }
    Button* BuyButton() const { return Screen<Button>("ShopCanvas/ShopMenu/Panel/BuyButton"); }
    std::string BuyLabel() const { return std::string(Screen<Text>("ShopCanvas/ShopMenu/Panel/BuyButton/Label")->text()); }
    std::string BuyPrice() const {
        return std::string(Screen<Text>("ShopCanvas/ShopMenu/Panel/BuyButton/PriceRow/Price")->text());
    }
    float BuyAlpha() const { return BuyButton()->gameObject()->GetComponent<CanvasGroup>()->alpha(); }
    RectTransform* Highlight() const {
        return Screen<RectTransform>("ShopCanvas/ShopMenu/Panel/Tabs/ItemsBackground/ItemsScrollView/ItemsGrid/SelectedItemHighlight");
    }
    float RankFill() const {
        return Screen<Image>("ShopCanvas/ShopMenu/Panel/RankProgress/RankBar/RankFill")->fillAmount();
    }
    std::vector<std::string> EquippedOnDisk() const { return LoadShopSaveData(ShopModule::SavePath()).equippedItems; }

    std::shared_ptr<ShopConfiguration> configuration;
    std::vector<std::vector<std::string>> changes;
};

TEST_F(ShopScreen, TabsShareTheWidthAndCellsArePooledAcrossTabs) {
    shop->IncrementCoins(1234);
    Open();
    ASSERT_EQ(shop->ShopTabs().size(), 4u);
    const float ranges[4][2] = {{0, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}, {0.75f, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const RectTransform& rect = RectTransform::Of(*shop->ShopTabs()[i]->gameObject());
        EXPECT_FLOAT_EQ(rect.anchorMin().x, ranges[i][0]) << "tab " << i;
        EXPECT_FLOAT_EQ(rect.anchorMax().x, ranges[i][1]) << "tab " << i;
    }
    EXPECT_EQ(Screen<Text>("ShopCanvas/ShopMenu/Panel/Coins/CoinsText")->text(), "1234");

    // Three hats: four cells, the default first and unlocked, the rest priced and locked.
    std::vector<ShopItem*> cells = ActiveCells();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0]->CustomizationItem()->ID(), "hat_none");
    EXPECT_TRUE(cells[0]->IsUnlocked());
    EXPECT_FALSE(cells[1]->IsUnlocked());
    EXPECT_EQ(Under<Text>(*cells[2], "Price")->text(), "200");
    EXPECT_EQ(shop->ShopItems()[0]->gameObject()->GetComponent<RectTransform>()->rect().width, 150.0f);
    // The active item is selected and highlighted where its cell is.
    EXPECT_EQ(shop->SelectedItem(), cells[0]);
    EXPECT_TRUE(Highlight()->gameObject()->activeSelf());
    EXPECT_EQ(Highlight()->transform()->localPosition(), cells[0]->transform()->localPosition());

    // Tapping the boards tab by its screen position: two cells, the rest of the pool idle.
    int tabChanges = 0;
    shop->OnActiveTabChanged.Subscribe([&](const ShopConfiguration::TabHolder& tab) {
        ++tabChanges;
        EXPECT_EQ(tab.Category, "Board");
    });
    TapTab(kBoards);
    EXPECT_EQ(shop->SelectedTab(), kBoards);
    EXPECT_EQ(tabChanges, 1);
    EXPECT_EQ(ActiveCells().size(), 2u);
    EXPECT_EQ(shop->ShopItems().size(), 4u);
    // The selected tab is drawn over the items' panel, the others under it.
    const int panel = Screen("ShopCanvas/ShopMenu/Panel/Tabs/ItemsBackground")->transform()->GetSiblingIndex();
    EXPECT_GT(shop->ShopTabs()[kBoards]->transform()->GetSiblingIndex(), panel);
    EXPECT_LT(shop->ShopTabs()[kHats]->transform()->GetSiblingIndex(), panel);
}

TEST_F(ShopScreen, LockedItemsArePreviewedAndClosingRestoresWhatWasActive) {
    Open();
    changes.clear();
    Tap(*Cell("hat_helmet"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (std::vector<std::string>{"board_plain", "deck_bare", "wheels_plain", "hat_helmet"}));
    EXPECT_EQ(Highlight()->transform()->localPosition(), Cell("hat_helmet")->transform()->localPosition());

    // Not enough coins: the buy button shows the price, greyed out, and refuses with feedback.
    EXPECT_TRUE(BuyButton()->gameObject()->activeSelf());
    EXPECT_EQ(BuyLabel(), "BUY");
    EXPECT_EQ(BuyPrice(), "200");
    EXPECT_FALSE(BuyButton()->interactable());
    EXPECT_FLOAT_EQ(BuyAlpha(), 0.75f);
    shop->IncrementCoins(199);
    shop->SetActiveTab(kHats);
    Tap(*Cell("hat_helmet"));
    EXPECT_FALSE(BuyButton()->interactable());
    // A refused purchase, asked for directly as the button would ask.
    const int negative = Playing("ButtonClickNegative");
    BuyButton()->SetInteractable(true);
    Tap(*BuyButton());
    EXPECT_EQ(shop->Coins(), 199);
    EXPECT_FALSE(shop->IsCustomizationUnlocked(*shop->GetCustomizationByID("hat_helmet")));
    EXPECT_EQ(Haptics("Warning"), 1);
    EXPECT_EQ(Playing("ButtonClickNegative"), negative + 1);

    // Closing without buying puts the hat that was active back and says so.
    changes.clear();
    Tap(*Screen<Button>("ShopCanvas/ShopMenu/Panel/CloseButton"));
    EXPECT_FALSE(ui->IsVisible(UIElementType::ShopMenu));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(shop->GetActiveCustomization("Hat")->ID(), "hat_none");
    EXPECT_EQ(EquippedOnDisk(), (std::vector<std::string>{"board_plain", "deck_bare", "wheels_plain", "hat_none"}));
    Seconds(0.5);
    EXPECT_TRUE(ui->IsVisible(UIElementType::MainMenu));  // the way back shows the main menu after 0.25 s
}

TEST_F(ShopScreen, BuyingWithExactlyThePriceLeavesZeroEquipsAndFillsTheRankBar) {
    shop->IncrementCoins(200);
    Open();
    EXPECT_FLOAT_EQ(RankFill(), 0.0f);
    Tap(*Cell("hat_helmet"));
    EXPECT_TRUE(BuyButton()->interactable());
    EXPECT_FLOAT_EQ(BuyAlpha(), 1.0f);
    const int positive = Playing("ButtonClickPositive");
    Tap(*BuyButton());
    EXPECT_EQ(shop->Coins(), 0);
    EXPECT_EQ(LoadShopSaveData(ShopModule::SavePath()).coins, 0);  // paid and saved by the unlock
    EXPECT_TRUE(shop->IsCustomizationUnlocked(*shop->GetCustomizationByID("hat_helmet")));
    EXPECT_EQ(shop->GetActiveCustomization("Hat")->ID(), "hat_helmet");
    EXPECT_TRUE(Cell("hat_helmet")->IsUnlocked());
    EXPECT_FALSE(BuyButton()->gameObject()->activeSelf());
    EXPECT_EQ(Haptics("Success"), 1);
    EXPECT_EQ(Playing("ButtonClickPositive"), positive + 1);
    EXPECT_EQ(shop->PurchasedItemCount(), 1);

    // The bar fills one step (of 3) over about 0.65 s while the shop ignores touches.
    CanvasGroup* panel = Screen<CanvasGroup>("ShopCanvas/ShopMenu/Panel");
    EXPECT_FALSE(panel->interactable());
    EXPECT_LT(RankFill(), 1.0f / 3);
    Seconds(0.8);
    EXPECT_NEAR(RankFill(), 1.0f / 3, 1e-5);
    EXPECT_TRUE(panel->interactable());
    EXPECT_TRUE(panel->blocksRaycasts());

    // The equipped hat reaches the file when the shop closes.
    ui->Hide(UIElementType::ShopMenu);
    EXPECT_EQ(EquippedOnDisk().back(), "hat_helmet");
}

TEST_F(ShopScreen, RandomUnlockAnimatesOverTheLockedCellsAndLandsOnTheWonItem) {
    shop->IncrementCoins(5000);
    Open();
    TapTab(kDecks);
    EXPECT_EQ(BuyLabel(), "RANDOM UNLOCK");
    EXPECT_EQ(BuyPrice(), "500");
    // Selecting a cell here previews it but leaves the buy button as it is.
    Tap(*Cell("deck_b"));
    EXPECT_TRUE(BuyButton()->gameObject()->activeSelf());
    EXPECT_EQ(BuyPrice(), "500");

    std::vector<ShopItem*> candidates;
    for (ShopItem* cell : ActiveCells())
        if (!cell->IsUnlocked()) candidates.push_back(cell);
    ASSERT_EQ(candidates.size(), 4u);
    SdkJournal::Clear();
    Tap(*BuyButton());
    // Won and paid at once; the animation decides nothing.
    EXPECT_EQ(shop->Coins(), 4500);
    ShopItem* won = nullptr;
    for (ShopItem* cell : candidates)
        if (shop->IsCustomizationUnlocked(*cell->CustomizationItem())) {
            EXPECT_EQ(won, nullptr) << "only one item is won";
            won = cell;
        }
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE(shop->IsRandomUnlockRunning());
    TapTab(kHats);  // ignored while it runs
    EXPECT_EQ(shop->SelectedTab(), kDecks);

    Seconds(15);
    EXPECT_FALSE(shop->IsRandomUnlockRunning());
    const int t = static_cast<int>(std::find(candidates.begin(), candidates.end(), won) - candidates.begin());
    EXPECT_EQ(Haptics("Selection"), 16 + t + 1);  // four candidates: 16 swaps plus the run to the target
    EXPECT_EQ(Haptics("Success"), 1);
    EXPECT_EQ(Highlight()->transform()->localPosition(), won->transform()->localPosition());
    EXPECT_EQ(shop->SelectedItem(), won);
    EXPECT_EQ(shop->GetActiveCustomization("Deck"), won->CustomizationItem());
    EXPECT_TRUE(won->IsUnlocked());
    // One paid item of the tab is unlocked now: 500 x 1.5.
    EXPECT_EQ(BuyPrice(), "750");
}

TEST_F(ShopScreen, SeededRandomUnlocksFavourCheaperItems) {
    // Price 100 against 200, 200 and 400: weights 4 : 2 : 2 : 1 of 9.
    std::map<std::string, int> wins;
    for (int round = 0; round < 180; ++round) {
        shop->ResetSettings();  // everything locked again, no coins
        shop->IncrementCoins(1000);
        Open();
        TapTab(kDecks);
        const size_t before = shop->SaveRecord().unlockedItems.size();
        Tap(*BuyButton());
        const std::vector<std::string>& after = shop->SaveRecord().unlockedItems;
        ASSERT_EQ(after.size(), before + 1) << "round " << round << " coins " << shop->Coins() << " price " << BuyPrice()
                                            << " active " << BuyButton()->gameObject()->activeInHierarchy() << " tab "
                                            << shop->SelectedTab() << " running " << shop->IsRandomUnlockRunning();
        ++wins[after.back()];
        ui->Hide(UIElementType::ShopMenu, 0);  // stops the animation
        Seconds(0.7);                           // and lets the rank bar finish its step
    }
    EXPECT_NEAR(wins["deck_a"], 80, 22);
    EXPECT_NEAR(wins["deck_b"] + wins["deck_c"], 80, 22);
    EXPECT_NEAR(wins["deck_d"], 20, 12);
}

TEST_F(ShopScreen, TheLastLockedItemIsWonWithoutAnimationAndTheButtonGoes) {
    for (const char* id : {"deck_a", "deck_b", "deck_c"}) shop->UnlockCustomizationItem(*shop->GetCustomizationByID(id));
    shop->IncrementCoins(10000);
    Open();
    TapTab(kDecks);
    EXPECT_EQ(BuyPrice(), "1687");  // trunc(500 x 1.5^3)
    SdkJournal::Clear();
    const int positive = Playing("ButtonClickPositive");
    Tap(*BuyButton());
    EXPECT_FALSE(shop->IsRandomUnlockRunning());
    EXPECT_EQ(Haptics("Selection"), 0);
    EXPECT_EQ(Haptics("Success"), 1);
    EXPECT_EQ(Playing("ButtonClickPositive"), positive + 1);
    EXPECT_EQ(shop->GetActiveCustomization("Deck")->ID(), "deck_d");
    EXPECT_EQ(shop->SelectedItem()->CustomizationItem()->ID(), "deck_d");
    EXPECT_FALSE(BuyButton()->gameObject()->activeSelf());
    EXPECT_EQ(shop->Coins(), 10000 - 1687);
}

TEST_F(ShopScreen, ClosingDuringTheAnimationKeepsTheWonItemPaidButNotEquipped) {
    shop->IncrementCoins(600);
    Open();
    TapTab(kDecks);
    Tap(*BuyButton());
    ASSERT_TRUE(shop->IsRandomUnlockRunning());
    Frames(10);
    ui->Hide(UIElementType::ShopMenu);
    EXPECT_FALSE(shop->IsRandomUnlockRunning());
    EXPECT_EQ(shop->Coins(), 100);
    const ShopSaveData saved = LoadShopSaveData(ShopModule::SavePath());
    EXPECT_EQ(saved.coins, 100);
    EXPECT_EQ(saved.unlockedItems.size(), 5u);  // four defaults and the won deck
    EXPECT_EQ(shop->GetActiveCustomization("Deck")->ID(), "deck_bare");
    EXPECT_NE(std::find(saved.equippedItems.begin(), saved.equippedItems.end(), "deck_bare"), saved.equippedItems.end());
    EXPECT_EQ(saved.equippedItems.size(), 4u);
    Seconds(10);
    EXPECT_EQ(Haptics("Success"), 0);  // the finish never ran
}

TEST_F(ShopScreen, RankBarShowsTheRankReachedAndTintsWhenEverythingIsBought) {
    for (const char* id : {"hat_cap", "hat_helmet", "hat_crown", "board_red"})
        shop->UnlockCustomizationItem(*shop->GetCustomizationByID(id));
    shop->IncrementCoins(10000);
    configuration = ShopConfig(kShop);  // purchases are counted when a configuration is applied
    shop->SetConfiguration(configuration);
    Open();
    // Four purchases against {3, 5}: second rank, one step of five.
    EXPECT_EQ(Screen<Text>("ShopCanvas/ShopMenu/Panel/RankProgress/RankBar/RankText")->text(), "Pro");
    EXPECT_NEAR(RankFill(), 0.2f, 1e-6);

    shop->SetActiveTab(3);
    Tap(*Cell("wheels_glow"));
    Tap(*BuyButton());
    Seconds(1);
    TapTab(kDecks);
    for (int bought = 0; bought < 4; ++bought) {
        Tap(*BuyButton());
        Seconds(15);
    }
    EXPECT_EQ(shop->PurchasedItemCount(), shop->TotalPurchasableItemCount());
    Seconds(3);
    EXPECT_FLOAT_EQ(RankFill(), 1.0f);
    const Color tint = Screen<Image>("ShopCanvas/ShopMenu/Panel/RankProgress/RankBar/RankFill")->color();
    EXPECT_EQ(tint, configuration->MaxRankColor());
    EXPECT_TRUE(Screen<CanvasGroup>("ShopCanvas/ShopMenu/Panel")->interactable());
}

TEST_F(ShopScreen, FreeNextUnlockEarnsTheCheapestItemAtTheEndOfAnInterval) {
    // Only asking chooses the item and keeps the choice without progress.
    int current = 0, total = 0;
    CustomizationItem* chosen = shop->GetNextFreeCustomizationItem(false, current, total);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(total, 4);
    for (const CustomizationItem* other : shop->GetAllCustomizations(chosen->Category()))
        if (!shop->IsCustomizationUnlocked(*other)) {
            EXPECT_LE(chosen->Price(), other->Price());
        }
    EXPECT_EQ(LoadShopSaveData(ShopModule::SavePath()).nextFreeUnlock, chosen->ID());
    EXPECT_EQ(LoadShopSaveData(ShopModule::SavePath()).nextFreeUnlockProgress, 0);

    // Three steps of four: still locked, the progress saved each time.
    for (int step = 0; step < 3; ++step) {
        current = total = 0;
        EXPECT_EQ(shop->GetNextFreeCustomizationItem(true, current, total), chosen);
        EXPECT_EQ(current, step);
        EXPECT_FALSE(shop->IsCustomizationUnlocked(*chosen));
    }
    EXPECT_EQ(LoadShopSaveData(ShopModule::SavePath()).nextFreeUnlockProgress, 3);

    current = total = 0;
    EXPECT_EQ(shop->GetNextFreeCustomizationItem(true, current, total), chosen);
    EXPECT_EQ(current, 3);  // the progress before this step
    EXPECT_TRUE(shop->IsCustomizationUnlocked(*chosen));
    EXPECT_NE(shop->GetActiveCustomization(chosen->Category()), chosen);  // earned, not equipped
    const ShopSaveData after = LoadShopSaveData(ShopModule::SavePath());
    EXPECT_EQ(after.nextFreeUnlockProgress, 4);
    EXPECT_NE(std::find(after.unlockedItems.begin(), after.unlockedItems.end(), chosen->ID()), after.unlockedItems.end());

    // The next one starts a new interval of 8 with a new item.
    current = total = 0;
    CustomizationItem* next = shop->GetNextFreeCustomizationItem(true, current, total);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, chosen);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(total, 8);
    EXPECT_FALSE(shop->IsCustomizationUnlocked(*next));

    // Nothing left to earn: nothing is returned and nothing changes.
    shop->UnlockAllCustomizationItems();
    const ShopSaveData full = LoadShopSaveData(ShopModule::SavePath());
    current = total = 0;
    EXPECT_EQ(shop->GetNextFreeCustomizationItem(true, current, total), nullptr);
    EXPECT_EQ(LoadShopSaveData(ShopModule::SavePath()).nextFreeUnlockProgress, full.nextFreeUnlockProgress);
}

TEST_F(ShopScreen, EqualPricedCandidatesAreChosenOnceAndKept) {
    // Only the two decks of price 200 are left below the others.
    for (const char* id : {"hat_cap", "hat_helmet", "hat_crown", "board_red", "deck_a", "wheels_glow"})
        shop->UnlockCustomizationItem(*shop->GetCustomizationByID(id));
    std::string first;
    for (int ask = 0; ask < 5; ++ask) {
        int current = 0, total = 0;
        CustomizationItem* item = shop->GetNextFreeCustomizationItem(false, current, total);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->ID() == "deck_b" || item->ID() == "deck_c");
        if (ask == 0) first = item->ID();
        EXPECT_EQ(item->ID(), first);
    }
}

TEST_F(ShopScreen, ACloseHandlerThatTakesOverStopsTheWayBack) {
    Open();
    // Several handlers: each is asked, the last answer counts.
    int asked = 0;
    bool lastAnswer = true;
    shop->CloseShopHandler.Subscribe([&] { return ++asked, false; });
    shop->CloseShopHandler.Subscribe([&] { return ++asked, lastAnswer; });
    Tap(*Screen<Button>("ShopCanvas/ShopMenu/Panel/CloseButton"));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(ui->IsVisible(UIElementType::ShopMenu));
    Seconds(0.5);
    EXPECT_FALSE(ui->IsVisible(UIElementType::MainMenu));

    lastAnswer = false;
    Tap(*Screen<Button>("ShopCanvas/ShopMenu/Panel/CloseButton"));
    EXPECT_FALSE(ui->IsVisible(UIElementType::ShopMenu));
    EXPECT_FALSE(ui->IsVisible(UIElementType::MainMenu));
    Seconds(0.3);
    EXPECT_TRUE(ui->IsVisible(UIElementType::MainMenu));
}

TEST_F(ShopScreen, CoinsAdvertButtonShowsTheRewardAndRefusesWithoutAnAdvert) {
    Open();
    Text* label = Screen<Text>("ShopCanvas/ShopMenu/Panel/WatchVideoAdForCoinsButton/Amount");
    EXPECT_EQ(label->text(), "+500");
    EXPECT_EQ(shop->VideoAdReward(), 500);
    // No advert network: the tap is refused with the negative click and nothing is paid.
    const int negative = Playing("ButtonClickNegative");
    Tap(*Screen<Button>("ShopCanvas/ShopMenu/Panel/WatchVideoAdForCoinsButton"));
    EXPECT_EQ(Playing("ButtonClickNegative"), negative + 1);
    EXPECT_EQ(shop->Coins(), 0);
    // Adverts are never enabled, so the buy-for-advert button never shows.
    Tap(*Cell("hat_cap"));
    EXPECT_FALSE(Screen("ShopCanvas/ShopMenu/Panel/WatchVideoAdButton")->activeSelf());
    // From the second visit on, the coins button stays hidden too.
    ui->Hide(UIElementType::ShopMenu, 0);
    Open();
    EXPECT_FALSE(Screen("ShopCanvas/ShopMenu/Panel/WatchVideoAdForCoinsButton")->activeSelf());
}

TEST_F(ShopScreen, AffordabilityFollowsTheBalance) {
    shop->IncrementCoins(100);
    Open();
    Tap(*Cell("hat_helmet"));
    EXPECT_FALSE(BuyButton()->interactable());
    EXPECT_FLOAT_EQ(BuyAlpha(), 0.75f);
    shop->IncrementCoins(150);  // a reward from elsewhere
    Tap(*Cell("hat_helmet"));
    EXPECT_TRUE(BuyButton()->interactable());
    EXPECT_FLOAT_EQ(BuyAlpha(), 1.0f);
}

TEST(ShopScreenEdges, HidingTheShopBeforeConfigurationKeepsTheSavedEquippedItems) {
    // Exercised through a module alone: no configuration, an equipped list on disk.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "skater-shop-screen-unconfigured";
    fs::remove_all(folder);
    fs::create_directories(folder);
    DataFolder::SetPath(folder);
    {
        Runtime runtime;
        ShopSaveData saved;
        saved.equippedItems = {"hat_cap"};
        ShopModule::SaveSettingsInternal(saved);
        ShopModule* shop = GameObject::Create("Shop")->AddComponent<ShopModule>();
        shop->OnShopClosing();
        EXPECT_EQ(LoadShopSaveData(ShopModule::SavePath()).equippedItems, (std::vector<std::string>{"hat_cap"}));
    }
    fs::remove_all(folder);
}

TEST_F(ShopScreen, CurrencyIconReachesEveryHolderAndLaterOnes) {
    Open();
    const auto& holders = CurrencyIconHolder::Instances();
    ASSERT_GE(holders.size(), 3u);
    CurrencyIconHolder::SetIcon("Gem");
    for (const CurrencyIconHolder* holder : holders) {
        EXPECT_EQ(holder->image()->sprite(), "Gem");
    }
    // The same sprite again changes nothing.
    holders[0]->image()->SetSprite("Painted");
    CurrencyIconHolder::SetIcon("Gem");
    EXPECT_EQ(holders[0]->image()->sprite(), "Painted");
    // A holder created later picks up the current icon.
    GameObject* late = GameObject::Create("LateCoin");
    late->AddComponent<Image>();
    auto* holder = late->AddComponent<CurrencyIconHolder>();
    EXPECT_EQ(holder->image()->sprite(), "Gem");
    CurrencyIconHolder::SetIcon({});
}

TEST_F(ShopScreen, OpeningWithoutAConfigurationReportsAndLeaves) {
    // A second shop module that never got a configuration, opened as the
    // interface would open it.
    LogCapture log;
    ShopModule* unconfigured = GameObject::Create("Unconfigured")->AddComponent<ShopModule>();
    unconfigured->OnShopOpening();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Call SetConfiguration before displaying the Shop!"));
    EXPECT_TRUE(unconfigured->ShopItems().empty());
}

}  // namespace
