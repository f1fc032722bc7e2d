// The shop's saved state: first start, damaged files, coins, equipped and
// unlocked items across restarts, and the rebuild at configuration.
#include <fstream>

#include "engine/core/log.h"
#include "tests/shop/shop_fixture.h"

using namespace MorvaneNamespace;
using shop_test::ShopTest;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the list, so the comparisons below check the order of the items as well as
// which ones are there.
std::vector<std::string> IDs(const ShopModule::CustomizationList& items) {
    std::vector<std::string> ids;
    for (const CustomizationItem* item : items) ids.push_back(item->ID());
    return ids;
}

}  // namespace

TEST_F(ShopTest, FirstStartHasDefaultsActiveAndStoresThemAtTheNextWrite) {
    ShopModule* shop = CreateModule();
    EXPECT_EQ(shop->Coins(), 0);
    EXPECT_TRUE(shop->GetActiveCustomizations().empty());

    auto configuration = TwoTabs();
    // Until this call no item is active, because the active items come from the tabs. Each tab
    // then contributes its default, in tab order.
    shop->SetConfiguration(configuration);
    EXPECT_EQ(IDs(shop->GetActiveCustomizations()), (std::vector<std::string>{"hat_none", "board_plain"}));
    // A priced default item counts as unlocked; the categories come from the tabs.
    EXPECT_TRUE(shop->IsCustomizationUnlocked(*configuration->Tabs()[1].DefaultItem));
    EXPECT_EQ(shop->GetActiveCustomization("Board")->ID(), "board_plain");
    EXPECT_EQ(shop->GetCustomizationByID("hat_helmet")->Category(), "Hat");
    EXPECT_EQ(shop->GetCustomizationByID("hat_none"), nullptr);  // defaults are not searched
    EXPECT_EQ(IDs(shop->GetAllCustomizations("Hat")),
              (std::vector<std::string>{"hat_none", "hat_cap", "hat_helmet", "hat_crown"}));
    // Three hats and one board. Default items stay out of both counts, even the priced
    // board_plain, which is unlocked while the purchased count is 0.
    EXPECT_EQ(shop->TotalPurchasableItemCount(), 4);
    EXPECT_EQ(shop->PurchasedItemCount(), 0);
    // Height over width of the Cap icon: 150 / 100 = 1.5.
    EXPECT_FLOAT_EQ(shop->ItemAspectRatio(), 1.5f);

    EXPECT_FALSE(SaveFileExists());  // configuring writes nothing
    shop->IncrementCoins(10);
    // The write was asked for by the coins but stores the whole record, including the defaults
    // that configuring had added in memory.
    EXPECT_EQ(OnDisk().unlockedItems, (std::vector<std::string>{"hat_none", "board_plain"}));
    EXPECT_EQ(OnDisk().coins, 10);
}

TEST_F(ShopTest, DamagedFileIsLoggedKeptAsideAndReplacedByTheNextWrite) {
    // The file has to exist before CreateModule, since the module reads it while being created.
    // The log capture starts before that too, or the exception would be missed.
    std::ofstream(SaveFile(), std::ios::binary) << "not a save file at all";
    engine::LogCapture log;
    ShopModule* shop = CreateModule();
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1);
    EXPECT_EQ(shop->Coins(), 0);
    EXPECT_TRUE(fs::exists(folder / "configuration.dat.damaged"));

    shop->IncrementCoins(75);
    EXPECT_EQ(OnDisk().coins, 75);
    // The new save goes to configuration.dat and leaves the copy set aside as it was, byte for
    // byte.
    EXPECT_EQ(engine::ReadWholeFile(folder / "configuration.dat.damaged").bytes, "not a save file at all");
}

TEST_F(ShopTest, CoinsNeverGoBelowZeroAndZeroWritesNothing) {
    ShopModule* shop = CreateModule();
    shop->IncrementCoins(0);
    EXPECT_FALSE(SaveFileExists());

    shop->IncrementCoins(200);
    // 200 - 500 would be -300; the balance stops at 0, and the clamped value is what gets saved.
    shop->IncrementCoins(-500);
    EXPECT_EQ(shop->Coins(), 0);
    EXPECT_EQ(OnDisk().coins, 0);

    // From here memory holds 30 while the file still says 0.
    shop->IncrementCoins(30, false);
    EXPECT_EQ(OnDisk().coins, 0);  // not asked to save
    // With 30 already in the balance, adding the largest int64_t would overflow by 30, so the sum
    // has to be limited before it is formed.
    shop->IncrementCoins(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(shop->Coins(), std::numeric_limits<int64_t>::max());  // saturates instead of wrapping negative
}

TEST_F(ShopTest, SavedEquippedItemsPickTheFirstInTabOrderAndFallBackToTheDefault) {
    ShopSaveData saved;
    saved.unlockedItems = {"hat_crown", "hat_cap", "board_plain"};
    // Two hats named (the later one in tab order first), the board's default, and an unknown item.
    saved.equippedItems = {"hat_crown", "gone_item", "hat_cap", "board_plain"};
    // Written before the module exists, so the module starts as if an earlier session had left
    // this record.
    SaveShopSaveData(SaveFile(), saved);

    ShopModule* shop = CreateModule();
    shop->SetConfiguration(TwoTabs());
    // The order of the saved list does not decide: hat_crown is named first, but hat_cap comes
    // earlier among the tab's items and wins. gone_item matches nothing and is passed over.
    EXPECT_EQ(IDs(shop->GetActiveCustomizations()), (std::vector<std::string>{"hat_cap", "board_plain"}));
    // hat_crown and hat_cap. board_plain is in the unlocked list too, but as a default it is no
    // purchase.
    EXPECT_EQ(shop->PurchasedItemCount(), 2);

    // Equipped identifiers that match nothing are dropped at the next save.
    shop->EquipCustomizationItem(*shop->GetCustomizationByID("hat_helmet"), true);
    // The list is written from the active items, so hat_crown, which lost to hat_cap, goes along
    // with gone_item. The newly equipped hat replaces hat_cap and moves to the end, behind the
    // board. Equipping does not ask for an unlock: hat_helmet is missing from the unlocked list
    // below.
    EXPECT_EQ(OnDisk().equippedItems, (std::vector<std::string>{"board_plain", "hat_helmet"}));
    // Known unlocks kept; the free default is added by the configuration.
    EXPECT_EQ(OnDisk().unlockedItems, (std::vector<std::string>{"hat_crown", "hat_cap", "board_plain", "hat_none"}));
}

TEST_F(ShopTest, EquipWithoutSavingChangesOnlyMemoryAndSurvivesARestartWhenSaved) {
    {
        ShopModule* shop = CreateModule();
        shop->SetConfiguration(TwoTabs());
        shop->IncrementCoins(500);
        CustomizationItem* red = shop->GetCustomizationByID("board_red");
        shop->UnlockCustomizationItem(*red);
        // With false the item becomes active but the equipped list in the record stays as it was,
        // so even the full save that follows writes an empty list.
        shop->EquipCustomizationItem(*red, false);
        EXPECT_EQ(shop->GetActiveCustomization("Board"), red);
        shop->SaveSettings();
        EXPECT_TRUE(OnDisk().equippedItems.empty());  // only a saving equip updates the list
        shop->EquipCustomizationItem(*red, true);
    }
    // Destroying the runtime ends the first session. The block above closes first, so its module
    // and item pointers cannot be used afterwards; the data folder stays, and the new module reads
    // it.
    runtime.reset();
    runtime.emplace();
    ShopModule* shop = CreateModule();
    EXPECT_EQ(shop->Coins(), 500);
    shop->SetConfiguration(TwoTabs());
    EXPECT_EQ(IDs(shop->GetActiveCustomizations()), (std::vector<std::string>{"hat_none", "board_red"}));
    EXPECT_TRUE(shop->IsCustomizationUnlocked(*shop->GetCustomizationByID("board_red")));
    // Only board_red was bought. The equipped hat_none is a default and does not count.
    EXPECT_EQ(shop->PurchasedItemCount(), 1);
}

TEST_F(ShopTest, UnlockIsIdempotentAndFreeItemsAreNeverListed) {
    ShopModule* shop = CreateModule();
    // hat_free is an ordinary item with price 0, not a default, so it shows that the price alone
    // makes an item count as unlocked.
    auto configuration = Configuration(R"({"m_tabs": [{"Category": "Hat",
        "DefaultItem": {"kind": "CustomizationSceneObject", "m_ID": "hat_none"},
        "Items": [{"kind": "CustomizationSceneObject", "m_ID": "hat_free", "m_Price": 0},
                  {"kind": "CustomizationSceneObject", "m_ID": "hat_cap", "m_Price": 10}]}]})");
    shop->SetConfiguration(configuration);
    CustomizationItem* free = shop->GetCustomizationByID("hat_free");
    CustomizationItem* cap = shop->GetCustomizationByID("hat_cap");
    EXPECT_TRUE(shop->IsCustomizationUnlocked(*free));
    EXPECT_FALSE(shop->IsCustomizationUnlocked(*cap));

    // Already unlocked by its price, so there is nothing to record and nothing to write.
    shop->UnlockCustomizationItem(*free);
    EXPECT_FALSE(SaveFileExists());
    shop->UnlockCustomizationItem(*cap, false);
    EXPECT_FALSE(SaveFileExists());
    shop->UnlockCustomizationItem(*cap);
    // hat_cap was unlocked twice, first in memory only and then with a save, yet it is listed
    // once. hat_none is there because configuring adds the default; hat_free is absent.
    EXPECT_EQ(shop->SaveRecord().unlockedItems, (std::vector<std::string>{"hat_none", "hat_cap"}));
}

TEST_F(ShopTest, SameConfigurationTwiceChangesNothing) {
    ShopModule* shop = CreateModule();
    auto configuration = TwoTabs();
    shop->SetConfiguration(configuration);
    CustomizationItem* cap = shop->GetCustomizationByID("hat_cap");
    shop->EquipCustomizationItem(*cap, false);
    // The very same object is passed again, so no rebuild happens and the unsaved equip survives.
    // Equal content is not enough: the next TwoTabs() parses a new object and does cause a
    // rebuild.
    shop->SetConfiguration(configuration);
    EXPECT_EQ(shop->GetActiveCustomization("Hat"), cap);

    // Another configuration rebuilds from the record (nothing equipped was saved).
    shop->SetConfiguration(TwoTabs());
    EXPECT_EQ(shop->GetActiveCustomization("Hat")->ID(), "hat_none");
}

TEST_F(ShopTest, UnlockAllDropsDefaultItemsUntilTheNextConfiguration) {
    ShopModule* shop = CreateModule();
    shop->SetConfiguration(TwoTabs());
    shop->UnlockAllCustomizationItems();
    // The unlocked list is replaced by the tabs' items in tab order, so the defaults that
    // configuring had put there are gone. The free default still counts as unlocked through its
    // price; the priced one has nothing left to rely on.
    EXPECT_EQ(OnDisk().unlockedItems, (std::vector<std::string>{"hat_cap", "hat_helmet", "hat_crown", "board_red"}));
    const ShopConfiguration* configuration = shop->Configuration();
    EXPECT_FALSE(shop->IsCustomizationUnlocked(*configuration->Tabs()[1].DefaultItem));  // priced default
    EXPECT_TRUE(shop->IsCustomizationUnlocked(*configuration->Tabs()[0].DefaultItem));   // free default

    runtime.reset();
    runtime.emplace();
    ShopModule* restarted = CreateModule();
    restarted->SetConfiguration(TwoTabs());
    // Configuring after the restart adds the defaults to the loaded list again, which brings the
    // priced one back.
    EXPECT_TRUE(restarted->IsCustomizationUnlocked(*restarted->Configuration()->Tabs()[1].DefaultItem));
    EXPECT_EQ(restarted->PurchasedItemCount(), 4);
}

TEST_F(ShopTest, UnlockAllWithoutConfigurationKeepsWhatWasUnlocked) {
    ShopSaveData saved;
    saved.unlockedItems = {"hat_cap"};
    SaveShopSaveData(SaveFile(), saved);
    engine::LogCapture log;
    ShopModule* shop = CreateModule();
    // Without a configuration there are no items to build a new list from. The saved unlocks must
    // survive this, not be replaced by an empty list.
    shop->UnlockAllCustomizationItems();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "SetConfiguration"));
    EXPECT_EQ(OnDisk().unlockedItems, saved.unlockedItems);
}

TEST_F(ShopTest, ResetDeletesTheFileAndStartsOverInMemory) {
    ShopModule* shop = CreateModule();
    shop->SetConfiguration(TwoTabs());
    shop->IncrementCoins(900);
    CustomizationItem* cap = shop->GetCustomizationByID("hat_cap");
    shop->UnlockCustomizationItem(*cap);
    shop->EquipCustomizationItem(*cap, true);

    std::vector<std::vector<std::string>> announced;
    // Subscribed after the purchase and the equip, so only announcements made by the reset are
    // collected.
    shop->OnCustomizationChanged.Subscribe([&](const ShopModule::CustomizationList& list) { announced.push_back(IDs(list)); });
    shop->ResetSettings();
    EXPECT_FALSE(SaveFileExists());
    EXPECT_EQ(shop->Coins(), 0);
    // The configuration stays applied through a reset: cap still points to a valid item, and the
    // defaults become active again without another SetConfiguration.
    EXPECT_FALSE(shop->IsCustomizationUnlocked(*cap));
    EXPECT_EQ(IDs(shop->GetActiveCustomizations()), (std::vector<std::string>{"hat_none", "board_plain"}));
    // One announcement, made with the final list; listeners never hear of an empty state in
    // between.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], IDs(shop->GetActiveCustomizations()));
}

TEST_F(ShopTest, ActiveTabWrapsAndAnnouncesOnlyAChange) {
    ShopModule* shop = CreateModule();
    EXPECT_EQ(shop->GetActiveTab(), nullptr);
    shop->SetConfiguration(TwoTabs());
    std::vector<std::string> changes;
    shop->OnActiveTabChanged.Subscribe([&](const ShopConfiguration::TabHolder& tab) { changes.push_back(tab.Category); });
    shop->SetActiveTab(3);   // 3 mod 2
    shop->SetActiveTab(-1);  // still the last tab
    shop->SetActiveTab(0);
    // Three calls but two announcements: 3 and -1 both wrap to index 1, so the second changes
    // nothing, and 0 then moves to the hats.
    EXPECT_EQ(changes, (std::vector<std::string>{"Board", "Hat"}));
    EXPECT_EQ(shop->GetActiveTab()->Category, "Hat");
}

TEST_F(ShopTest, AFailingListenerIsLoggedNotPassedOn) {
    ShopModule* shop = CreateModule();
    shop->SetConfiguration(TwoTabs());
    int heard = 0;
    shop->OnCustomizationChanged.Subscribe([&](const ShopModule::CustomizationList&) { ++heard; });
    shop->OnCustomizationChanged.Subscribe([](const ShopModule::CustomizationList&) { throw std::runtime_error("host bug"); });
    engine::LogCapture log;
    // An exception that got out of this call would fail the test. Its text has to turn up in the
    // log instead.
    shop->RefreshCustomization();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "host bug"));
}

TEST_F(ShopTest, AShopStartedWithoutAConfigurationSaysSoOnce) {
    engine::LogCapture log;
    // Configured after creation but before the first tick, which is early enough to keep the
    // notice away.
    CreateModule()->SetConfiguration(TwoTabs());
    runtime->Tick(1.0 / 60.0);
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "No shop configuration"), 0);
    CreateModule();
    runtime->Tick(1.0 / 60.0);
    runtime->Tick(1.0 / 60.0);
    // Only the second module lacks a configuration, and two ticks show that the notice is not
    // repeated each frame.
    EXPECT_EQ(log.Count(engine::LogLevel::Info, "No shop configuration (asset \"ShopConfiguration\")"), 1);
}
