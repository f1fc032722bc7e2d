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
//
// The shop screen is the interface element ShopMenu: tabs, a grid of item
// cells with a selection highlight and live preview, the balance, a buy
// button (the selected item, or a random locked item in a random-unlock
// tab), advert buttons and the rank ladder. The interface module calls
// OnShopOpening when it shows ShopMenu and OnShopClosing when it hides it;
// closing undoes previews of locked items and saves. The screen's members
// live in shop_screen.cpp, purchases in shop_purchases.cpp, the selection
// animation in shop_random_unlock.cpp, ranks in shop_ranks.cpp, the free
// next unlock in shop_free_unlock.cpp and the advert buttons in
// shop_rewarded_ads.cpp.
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
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/math/color.h"
#include "shell/core/answer_delegate.h"
#include "shell/shop/customization_item.h"
#include "engine/math/animation_curve.h"
#include "engine/math/animation_curve_field.h"
#include "shell/shop/shop_configuration.h"
#include "shell/shop/shop_save_data.h"

namespace engine {
class Animation;
class Button;
class CanvasGroup;
class GameObject;
class GridLayoutGroup;
class Image;
class RectTransform;
class ScrollRect;
class Text;
}  // namespace engine

namespace MorvaneNamespace {

class ShopItem;
class ShopTab;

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
    // Host handlers asked when the player leaves the shop: the host takes
    // over when the last handler returns true.
    using CloseShopHandlerDelegate = AnswerDelegate<>;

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

    // The interface module calls these when it shows and hides ShopMenu.
    // Opening fills the screen for the selected tab; closing stops the
    // selection animation, undoes previews of locked items and saves.
    void OnShopOpening();
    void OnShopClosing();

    // The item being earned for free (chosen once, kept until unlocked), or
    // none when nothing is left to earn. With a total of 0 or less the
    // progress is read from the save record; the values returned describe
    // the progress before this step. `shouldProgress` advances it by one
    // step and unlocks the item when the step completes it (not equipped).
    CustomizationItem* GetNextFreeCustomizationItem(bool shouldProgress, int& unlockProgressCurrent,
                                                    int& unlockProgressTotal);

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

    // For tests and tools: screen state.
    int SelectedTab() const { return selectedTab; }
    ShopItem* SelectedItem() const;
    const std::vector<engine::Ref<ShopItem>>& ShopItems() const { return shopItems; }
    const std::vector<engine::Ref<ShopTab>>& ShopTabs() const { return shopTabs; }
    bool IsRandomUnlockRunning() const;
    int VideoAdReward() const { return videoAdReward; }

    static void DeclareFields(engine::Fields<ShopModule>& f);

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    // --- Screen (shop_screen.cpp) ---
    void WireScreenButtons();
    void CreateTabButtons();
    void DestroyTabButtons();
    void OnTabClicked(int index);
    void OnShopItemClicked(ShopItem* item);
    void RefreshBuyButtons();
    void SetBuyButtonPrice(int64_t price);
    void ReturnToMainMenu();
    void OnBuyButtonClicked();
    void OnCloseButtonClicked();
    ShopItem* CreateShopItemCell();
    void ShowCoins();
    bool IsSelectedTabUsingRandomUnlock() const;
    const ShopConfiguration::TabHolder* SelectedTabHolder() const;

    // --- Purchases (shop_purchases.cpp, shop_random_unlock.cpp) ---
    bool BuyItem(bool viaVideoAd);
    CustomizationItem* GetRandomUnlockItem() const;
    int64_t CalculateRandomUnlockPrice() const;
    engine::Routine UnlockRandomItemRoutine(CustomizationItem* item);
    int AnalyticsLevel() const;

    // --- Ranks (shop_ranks.cpp) ---
    void GetRankProgress(int& rankIndex, int& rankProgress) const;
    void UpdateRank(bool updateRankProgressbar);
    engine::Routine RankUpRoutine(int progressCurrent, int progressTotal);

    // --- Rewarded adverts (shop_rewarded_ads.cpp) ---
    engine::Routine CheckForRewardedAdAvailabilityRoutine();
    void OnWatchVideoAdButtonClicked();
    void OnWatchVideoAdForCoinsButtonClicked();
    void OnVideoAdPurchaseRewarded();
    void OnVideoAdForCoinsRewarded();

    // Authored screen settings. Templates are names under templates/.
    std::string shopTabTemplate;
    std::string shopItemTemplate;
    engine::Ref<engine::RectTransform> background;
    engine::Ref<engine::ScrollRect> itemsScrollView;
    engine::Ref<engine::RectTransform> tabsHolder;
    engine::Ref<engine::GridLayoutGroup> itemsHolder;
    engine::Ref<engine::Button> closeButton;
    engine::Ref<engine::Button> buyButton;
    engine::Ref<engine::CanvasGroup> buyButtonGroup;  // added at creation
    engine::Ref<engine::Button> watchVideoAdButton;
    engine::Ref<engine::Button> watchVideoAdForCoinsButton;
    engine::Ref<engine::Text> watchVideoAdForCoinsButtonText;
    engine::Ref<engine::Text> coinsText;
    engine::Ref<engine::Text> buyButtonLabelText;
    engine::Ref<engine::Text> buyButtonPriceText;
    engine::Ref<engine::RectTransform> selectedItemHighlight;
    std::string tabActiveSprite;
    std::string tabInactiveSprite;
    bool IsCustomizationUnlocked(std::string_view id) const;
    bool AreAllCustomizationsUnlocked(int tabIndex) const;
    void LoadSettings();
    // Builds categories, the active list and the counters from the
    // configuration and the record.
    void BuildFromConfiguration();
    void NotifyCustomizationChanged();

    engine::Color lockedItemColor{0.5f, 0.5f, 0.5f, 1.0f};
    engine::AnimationCurve randomUnlockSwapCurve;
    engine::Ref<engine::GameObject> rankProgressRoot;
    engine::Ref<engine::Image> rankIcon;
    engine::Ref<engine::Text> rankText;
    engine::Ref<engine::Image> nextRankProgress;
    engine::Ref<engine::Animation> rankUpAnim;
    engine::Ref<engine::CanvasGroup> shopGroup;

    // Run time.
    bool initialized = false;
    float itemAspectRatio = 1.0f;
    std::shared_ptr<ShopConfiguration> configuration;
    std::vector<engine::Ref<ShopTab>> shopTabs;
    bool rewardedAdsEnabled = false;
    bool useNormalVideoAdButton = false;
    bool useVideoAdForCoinsButton = false;
    int videoAdReward = 0;
    // Cells are pooled: made on demand, never destroyed, reused by every tab.
    std::vector<engine::Ref<ShopItem>> shopItems;
    int shopItemCount = 0;
    int selectedTab = 0;
    engine::Ref<ShopItem> selectedItem;
    engine::RoutineHandle videoAdCheckAvailabilityRoutine{};
    // Set from a random purchase until its selection animation ends or the
    // shop closes; meanwhile tabs, cells and purchases are ignored.
    engine::RoutineHandle randomUnlockRoutine{};
    std::unordered_set<std::string> unlockedItemsSet;
    int purchasedItemCount = 0;
    int totalPurchasableItemCount = 0;
    CustomizationList cachedPlayerCustomizations;
    CustomizationList activePlayerCustomizations;
    SaveData saveData;
};

}  // namespace MorvaneNamespace
