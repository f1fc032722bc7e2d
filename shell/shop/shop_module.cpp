/*
 * Joins the saved record to a configuration to give the shop its working state. Awake loads the
 * record; SetConfiguration then matches the saved ids against the tabs to fill the active list and
 * the counters. Unlocks live twice, in saveData.unlockedItems for writing and in unlockedItemsSet
 * for lookups, so both must change together. The item lists hold plain pointers into the
 * configuration and are cleared when it is replaced. Equipping changes the lists silently;
 * NotifyCustomizationChanged is the step that tells the host.
 */
#include "shell/shop/shop_module.h"

#include <algorithm>
#include <limits>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/storage/data_folder.h"
#include "engine/anim/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_tab.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(ShopModule);

namespace {

// Removes every item of `category` (from the end) and appends `item`.
void ReplaceInCategory(ShopModule::CustomizationList& list, CustomizationItem& item) {
    // Walking backwards keeps the erase simple: only entries already visited shift down. The test
    // runs before the decrement, so the unsigned index stops cleanly at 0.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i]->Category() == item.Category()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    // Appending means the list follows the order of equipping, not of tabs: with [hat, skin],
    // equipping another hat gives [skin, new hat].
    list.push_back(&item);
}

// An overflow needs both operands to have the same sign, so the sign of `b` alone tells which
// limit to return: the maximum plus 1 stays at the maximum.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}  // namespace

ShopModule::ShopModule() {
    shopItems.reserve(32);
    cachedPlayerCustomizations.reserve(4);
    activePlayerCustomizations.reserve(4);
}

// buyButtonGroup is left out because it is added at creation, not authored.
void ShopModule::DeclareFields(engine::Fields<ShopModule>& f) {
    f("shopTabTemplate", &ShopModule::shopTabTemplate)("shopItemTemplate", &ShopModule::shopItemTemplate)(
        "background", &ShopModule::background)("itemsScrollView", &ShopModule::itemsScrollView)(
        "tabsHolder", &ShopModule::tabsHolder)("itemsHolder", &ShopModule::itemsHolder)(
        "closeButton", &ShopModule::closeButton)("buyButton", &ShopModule::buyButton)(
        "watchVideoAdButton", &ShopModule::watchVideoAdButton)(
        "watchVideoAdForCoinsButton", &ShopModule::watchVideoAdForCoinsButton)(
        "watchVideoAdForCoinsButtonText", &ShopModule::watchVideoAdForCoinsButtonText)(
        "coinsText", &ShopModule::coinsText)("buyButtonLabelText", &ShopModule::buyButtonLabelText)(
        "buyButtonPriceText", &ShopModule::buyButtonPriceText)(
        "selectedItemHighlight", &ShopModule::selectedItemHighlight)("tabActiveSprite", &ShopModule::tabActiveSprite)(
        "tabInactiveSprite", &ShopModule::tabInactiveSprite)("lockedItemColor", &ShopModule::lockedItemColor)(
        "randomUnlockSwapCurve", &ShopModule::randomUnlockSwapCurve)("rankProgressRoot", &ShopModule::rankProgressRoot)(
        "rankIcon", &ShopModule::rankIcon)("rankText", &ShopModule::rankText)(
        "nextRankProgress", &ShopModule::nextRankProgress)("rankUpAnim", &ShopModule::rankUpAnim)(
        "shopGroup", &ShopModule::shopGroup);
}

void ShopModule::Awake() {
    WireScreenButtons();
    LoadSettings();
}

std::filesystem::path ShopModule::SavePath() { return engine::DataFolder::Path() / kShopSaveFileName; }

// An exception ends here, so a purchase or an equip goes on with the state in memory even when
// nothing could be written.
void ShopModule::SaveSettingsInternal(const SaveData& data) {
    try {
        SaveShopSaveData(SavePath(), data);  // a failure is logged there
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
    }
}

ShopModule::SaveData ShopModule::LoadSettingsInternal() {
    try {
        SaveData data = LoadShopSaveData(SavePath());
        // Only a foreign writer could store a negative balance.
        data.coins = std::max<int64_t>(data.coins, 0);
        return data;
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
        return SaveData{};
    }
}

void ShopModule::LoadSettings() {
    saveData = LoadSettingsInternal();
    // Cleared first because ResetSettings also comes through here, and ids of the earlier record
    // must not stay unlocked.
    unlockedItemsSet.clear();
    unlockedItemsSet.insert(saveData.unlockedItems.begin(), saveData.unlockedItems.end());
}

void ShopModule::SetConfiguration(std::shared_ptr<ShopConfiguration> newConfiguration) {
    // The comparison is by pointer, so passing the same object again after editing it does not
    // rebuild anything.
    if (!newConfiguration || newConfiguration == configuration) return;
    DestroyTabButtons();
    // This gives up the module's share of the old configuration, so its items may be destroyed
    // here; the pointers to them are dropped just below, before anything reads them.
    configuration = std::move(newConfiguration);
    // The snapshot and the selection may point at items of the
    // configuration being dropped.
    cachedPlayerCustomizations.clear();
    selectedItem = nullptr;
    // Must come before the tab buttons, since it brings selectedTab into the range of the new
    // tabs.
    BuildFromConfiguration();
    CreateTabButtons();
}

void ShopModule::BuildFromConfiguration() {
    // Both SetConfiguration and ResetSettings call this, so the list and the counters start from
    // nothing instead of adding up.
    activePlayerCustomizations.clear();
    purchasedItemCount = 0;
    totalPurchasableItemCount = 0;
    if (!configuration) return;
    const auto& tabs = configuration->Tabs();
    // With tab 4 selected and a new configuration of three tabs, the selection goes back to 0.
    if (selectedTab >= static_cast<int>(tabs.size())) selectedTab = 0;
    for (const ShopConfiguration::TabHolder& tab : tabs) {
        // Equipping and GetActiveCustomization compare items by category, so each item needs its
        // tab's category before the active list is used.
        tab.DefaultItem->SetCategory(tab.Category);
        for (const auto& item : tab.Items) item->SetCategory(tab.Category);

        // The first item in tab order whose id is in the record wins. Default items are not
        // searched, as they are the fallback when nothing matches.
        CustomizationItem* equipped = nullptr;
        for (const auto& item : tab.Items) {
            if (std::find(saveData.equippedItems.begin(), saveData.equippedItems.end(), item->ID()) !=
                saveData.equippedItems.end()) {
                equipped = item.get();
                break;
            }
        }
        totalPurchasableItemCount += static_cast<int>(tab.Items.size());
        for (const auto& item : tab.Items)
            if (IsCustomizationUnlocked(item->ID())) ++purchasedItemCount;
        activePlayerCustomizations.push_back(equipped ? equipped : tab.DefaultItem.get());
        // Stored by the next write.
        if (!IsCustomizationUnlocked(tab.DefaultItem->ID())) {
            saveData.unlockedItems.push_back(tab.DefaultItem->ID());
            unlockedItemsSet.insert(tab.DefaultItem->ID());
        }
        // Height over width, so an icon 100 wide and 200 high gives 2. A tab without a sized first
        // icon leaves the value alone; otherwise the last tab decides.
        if (!tab.Items.empty() && tab.Items.front()->Icon().HasSize())
            itemAspectRatio = tab.Items.front()->Icon().height / tab.Items.front()->Icon().width;
    }
}

void ShopModule::IncrementCoins(int64_t amount, bool saveChanges) {
    if (amount == 0) return;
    // The sum is floored after the addition: a balance of 30 with an amount of -50 becomes 0, and
    // the caller is not told of the shortfall. BuyItem therefore compares the balance with the
    // price itself.
    saveData.coins = std::max<int64_t>(SaturatingAdd(saveData.coins, amount), 0);
    if (saveChanges) SaveSettingsInternal(saveData);
}

bool ShopModule::IsCustomizationUnlocked(const CustomizationItem& item) const {
    return item.Price() <= 0 || IsCustomizationUnlocked(item.ID());
}

// Looks at recorded ids alone. A free item may be missing from them; the overload taking an item
// adds the price rule.
bool ShopModule::IsCustomizationUnlocked(std::string_view id) const {
    return unlockedItemsSet.find(std::string(id)) != unlockedItemsSet.end();
}

// A tab index out of range counts as not complete, while a tab without items counts as complete
// because nothing in it is locked.
bool ShopModule::AreAllCustomizationsUnlocked(int tabIndex) const {
    if (!configuration || tabIndex < 0 || tabIndex >= static_cast<int>(configuration->Tabs().size())) return false;
    for (const auto& item : configuration->Tabs()[static_cast<size_t>(tabIndex)].Items)
        if (!IsCustomizationUnlocked(*item)) return false;
    return true;
}

void ShopModule::UnlockCustomizationItem(const CustomizationItem& item, bool saveSettings) {
    // Keeps an id from being recorded twice, and also skips the write. BuyItem relies on that
    // write to store its coin deduction, and gets it because it passes only locked items.
    if (IsCustomizationUnlocked(item)) return;
    saveData.unlockedItems.push_back(item.ID());
    unlockedItemsSet.insert(item.ID());
    if (saveSettings) SaveSettingsInternal(saveData);
}

void ShopModule::UnlockAllCustomizationItems() {
    if (!configuration) {
        // Without the item list this would only forget what was unlocked.
        engine::Log::Error("Call SetConfiguration before unlocking every customization item!", this);
        return;
    }
    // Replaces the list instead of appending, so items unlocked earlier are not listed again.
    saveData.unlockedItems.clear();
    for (const auto& tab : configuration->Tabs())
        for (const auto& item : tab.Items) saveData.unlockedItems.push_back(item->ID());
    unlockedItemsSet.clear();
    unlockedItemsSet.insert(saveData.unlockedItems.begin(), saveData.unlockedItems.end());
    SaveSettingsInternal(saveData);
}

void ShopModule::EquipCustomizationItem(CustomizationItem& item, bool saveChanges) {
    ReplaceInCategory(cachedPlayerCustomizations, item);
    ReplaceInCategory(activePlayerCustomizations, item);
    // Without saving, the record keeps its old equipped ids, and a later SaveSettings alone would
    // write those.
    if (!saveChanges) return;
    // Rebuilt from the whole active list, so the choices in other categories are kept.
    saveData.equippedItems.clear();
    for (const CustomizationItem* active : activePlayerCustomizations) saveData.equippedItems.push_back(active->ID());
    SaveSettingsInternal(saveData);
}

const ShopConfiguration::TabHolder* ShopModule::GetActiveTab() const {
    if (!configuration || configuration->Tabs().empty()) return nullptr;
    // The index is not checked here; it relies on BuildFromConfiguration having brought it into
    // range.
    return &configuration->Tabs()[static_cast<size_t>(selectedTab)];
}

void ShopModule::SetActiveTab(int tabIndex) {
    if (!configuration || shopTabs.empty()) return;
    const int count = static_cast<int>(shopTabs.size());
    // Wraps in both directions. With four tabs, 5 gives 1, and -1 gives -1, then 3 after adding
    // the count, which is the last tab.
    OnTabClicked(((tabIndex % count) + count) % count);
}

CustomizationItem* ShopModule::GetActiveCustomization(std::string_view category) const {
    for (CustomizationItem* item : activePlayerCustomizations)
        if (item->Category() == category) return item;
    return nullptr;
}

ShopModule::CustomizationList ShopModule::GetAllCustomizations(std::string_view category) const {
    CustomizationList all;
    if (!configuration) return all;
    for (const auto& tab : configuration->Tabs()) {
        if (tab.Category != category) continue;
        all.push_back(tab.DefaultItem.get());
        for (const auto& item : tab.Items) all.push_back(item.get());
    }
    return all;
}

CustomizationItem* ShopModule::GetCustomizationByID(std::string_view id) const {
    if (!configuration) return nullptr;
    for (const auto& tab : configuration->Tabs())
        for (const auto& item : tab.Items)
            if (item->ID() == id) return item.get();
    return nullptr;
}

void ShopModule::RefreshCustomization() { NotifyCustomizationChanged(); }

void ShopModule::NotifyCustomizationChanged() {
    // An exception from a host handler is logged and goes no further, so the calling shop code
    // still completes.
    try {
        OnCustomizationChanged.Invoke(activePlayerCustomizations);
    } catch (const std::exception& e) {
        engine::Log::Exception(e, this);
    }
}

const std::string& ShopModule::ShopScene() {
    // The function returns a reference, so the empty result needs a string that outlives the call.
    static const std::string kNone;
    return configuration ? configuration->ShopScene() : kNone;
}

bool ShopModule::AutoSaveFreeUnlockProgress() const {
    return configuration ? configuration->AutoSaveFreeUnlockProgress() : true;
}

void ShopModule::SaveSettings() { SaveSettingsInternal(saveData); }

void ShopModule::ResetSettings() {
    std::error_code ec;
    // With an error code, removing a file that does not exist is no error, so a reset before the
    // first save logs nothing.
    std::filesystem::remove(SavePath(), ec);
    if (ec) engine::Log::Exception("Cannot delete " + SavePath().string() + ": " + ec.message(), this);
    // Has to precede the rebuild below, which reads both the record and the unlocked set.
    LoadSettings();
    // Start over in memory too: the default items become the active ones.
    cachedPlayerCustomizations.clear();
    if (configuration) {
        // Unlike SetConfiguration, a reset announces the new active list, so the host can replace
        // the items it had applied.
        BuildFromConfiguration();
        NotifyCustomizationChanged();
    }
}

}  // namespace MorvaneNamespace
