#pragma once
// The shell's shop (Morvane::Shop()): the player's coin balance, the
// unlocked items, the equipped ("active") item of each category and the
// free-unlock progress, kept in "configuration.dat" in the data folder.
//
// The save file is read when the module is created, so the balance and the
// unlocked set are valid before any configuration; the hub hands over the
// ShopConfiguration on its first frame, which builds the categories, the
// active list and the purchase counters. The shop never applies items
// itself: the host listens to OnCustomizationChanged and applies each
// active item to its own objects.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/math/color.h"
#include "shell/shop/customization_item.h"
#include "shell/shop/shop_configuration.h"
#include "shell/shop/shop_save_data.h"

namespace MorvaneNamespace {

class ShopModule : public engine::Component {
    ENGINE_COMPONENT(ShopModule)
public:
    using SaveData = ShopSaveData;
    // Items of the current configuration, which owns them.
    using CustomizationList = std::vector<CustomizationItem*>;

    using ShopActiveTabChangedDelegate = std::function<void(const ShopConfiguration::TabHolder& activeTab)>;
    // The argument is the module's own active list: read it during the
    // call, do not keep or change it.
    using ShopCustomizationChangedDelegate = std::function<void(const CustomizationList& customizations)>;
    // Returns true when the host takes over leaving the shop.
    using CloseShopHandlerDelegate = std::function<bool()>;

    ShopModule();

    // Applies a configuration; nothing happens for none or for the one
    // already applied. Raises no event: read GetActiveCustomizations.
    void SetConfiguration(std::shared_ptr<ShopConfiguration> configuration);
    const ShopConfiguration* Configuration() const { return configuration.get(); }

    int64_t Coins() const { return saveData.coins; }
    // Adds (or, negative, removes) coins; the balance never goes below 0.
    void IncrementCoins(int64_t amount, bool saveChanges = true);

    void UnlockCustomizationItem(const CustomizationItem& item, bool saveSettings = true);
    // Unlocks every item of every tab (default items are not listed).
    void UnlockAllCustomizationItems();
    // Free (price 0 or less) or unlocked.
    bool IsCustomizationUnlocked(const CustomizationItem& item) const;

    // The selected tab, or null without a configuration.
    const ShopConfiguration::TabHolder* GetActiveTab() const;
    void SetActiveTab(int tabIndex);

    const CustomizationList& GetActiveCustomizations() const { return activePlayerCustomizations; }
    CustomizationItem* GetActiveCustomization(std::string_view category) const;
    // Default and tab items of every tab of that category, in order.
    CustomizationList GetAllCustomizations(std::string_view category) const;
    // The tab item with this identifier (default items are not searched).
    CustomizationItem* GetCustomizationByID(std::string_view id) const;

    void SaveSettings();
    // Deletes the save file and starts over from a default record.
    void ResetSettings();

    engine::Event<const ShopConfiguration::TabHolder&> OnActiveTabChanged;
    engine::Event<const CustomizationList&> OnCustomizationChanged;
    CloseShopHandlerDelegate CloseShopHandler;

    // --- Shell side (shop screen, purchases, next-unlock panel) ---

    // Makes `item` the active one of its category (in the shop's snapshot
    // too); with `saveChanges` the equipped list is written at once.
    void EquipCustomizationItem(CustomizationItem& item, bool saveChanges);
    // Announces the active list to OnCustomizationChanged.
    void RefreshCustomization();

    engine::Color LockedItemColor() const { return lockedItemColor; }
    // The configuration's validated shop scene (empty without one).
    const std::string& ShopScene();
    bool AutoSaveFreeUnlockProgress() const;

    int PurchasedItemCount() const { return purchasedItemCount; }
    int TotalPurchasableItemCount() const { return totalPurchasableItemCount; }
    float ItemAspectRatio() const { return itemAspectRatio; }
    const SaveData& SaveRecord() const { return saveData; }

    static std::filesystem::path SavePath();
    static void SaveSettingsInternal(const SaveData& data);
    static SaveData LoadSettingsInternal();

    static void DeclareFields(engine::Fields<ShopModule>& f);

protected:
    void Awake() override;

private:
    bool IsCustomizationUnlocked(std::string_view id) const;
    bool AreAllCustomizationsUnlocked(int tabIndex) const;
    void LoadSettings();
    // Builds categories, the active list and the counters from the
    // configuration and the record.
    void BuildFromConfiguration();
    void NotifyCustomizationChanged();

    engine::Color lockedItemColor{0.5f, 0.5f, 0.5f, 1.0f};
    float itemAspectRatio = 1.0f;
    std::shared_ptr<ShopConfiguration> configuration;
    int selectedTab = 0;
    std::unordered_set<std::string> unlockedItemsSet;
    int purchasedItemCount = 0;
    int totalPurchasableItemCount = 0;
    CustomizationList cachedPlayerCustomizations;
    CustomizationList activePlayerCustomizations;
    SaveData saveData;
};

}  // namespace MorvaneNamespace
