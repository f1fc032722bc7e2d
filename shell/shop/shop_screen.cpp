// The shop screen: opening and closing, tabs, the item grid with its
// selection highlight and live preview, the buy and advert buttons, and
// the way back to the main menu.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "shell/core/guarded_call.h"
#include "shell/core/integer_text.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/shop_interface_calls.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_module.h"
#include "shell/shop/shop_tab.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

// Shared by the hide and the scene fade in ReturnToMainMenu, so that both get the same duration.
constexpr float kLeaveDuration = 0.25f;
constexpr float kUnaffordableAlpha = 0.75f;
constexpr std::string_view kRandomUnlockLabel = "RANDOM UNLOCK";
constexpr std::string_view kBuyLabel = "BUY";

// Null is ignored, so callers can pass optional scene objects without checking them first.
void SetActive(engine::GameObject* object, bool active) {
    if (object) object->SetActive(active);
}

// Switches the whole game object of the component, and ignores an unset reference.
template <class C>
void SetActive(const engine::Ref<C>& component, bool active) {
    if (C* c = component.get()) c->gameObject()->SetActive(active);
}

// Removes every item of the item's category (from the end) and appends it.
void PreviewInCategory(ShopModule::CustomizationList& list, CustomizationItem& item) {
    // Walking from the end keeps the indices still to be visited valid after an erase. With hat A
    // and skin B in the list, previewing hat C leaves skin B, hat C.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i]->Category() == item.Category()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.push_back(&item);
}

}  // namespace

void ShopModule::Start() {
    // Asked once and stored; the methods below decide on the advert buttons from this value
    // without asking the module again.
    rewardedAdsEnabled = Morvane::Ads() && Morvane::Ads()->AdsEnabled();
    // The hub hands the configuration over just before; without one the
    // shop cannot open, so say so once rather than only when it is opened.
    if (!configuration)
        engine::Log::Info("No shop configuration (asset \"ShopConfiguration\"): the shop stays unconfigured", this);
}

// The grid may still settle after a cell was selected (a screen switched on
// this frame, a new cell size): the highlight stays on its cell.
void ShopModule::LateUpdate() {
    ShopItem* cell = selectedItem.get();
    engine::RectTransform* highlight = selectedItemHighlight.get();
    // Copying local positions lines the two up only if the highlight and the cells sit in the same
    // local space. During a random unlock the highlight is left alone.
    if (!cell || !highlight || !highlight->gameObject()->activeInHierarchy() || IsRandomUnlockRunning()) return;
    highlight->transform()->SetLocalPosition(cell->transform()->localPosition());
}

// Call this once per shop: every call subscribes the handlers again, and a second set would make
// one click buy twice.
void ShopModule::WireScreenButtons() {
    if (engine::Button* buy = buyButton.get()) {
        engine::GameObject& object = *buy->gameObject();
        // SetBuyButtonPrice fades the whole button through this group, so one is added if the
        // object has none.
        engine::CanvasGroup* group = object.GetComponent<engine::CanvasGroup>();
        buyButtonGroup = group ? group : object.AddComponent<engine::CanvasGroup>();
        buy->onClick().Subscribe([this] { OnBuyButtonClicked(); });
    }
    if (engine::Button* watch = watchVideoAdButton.get())
        watch->onClick().Subscribe([this] { OnWatchVideoAdButtonClicked(); });
    if (engine::Button* coins = watchVideoAdForCoinsButton.get())
        coins->onClick().Subscribe([this] { OnWatchVideoAdForCoinsButtonClicked(); });
    if (engine::Button* close = closeButton.get()) close->onClick().Subscribe([this] { OnCloseButtonClicked(); });
    // Remembers which advert buttons the scene had switched on. This must be read before the shop
    // first hides or shows them, since that overwrites the flag. activeSelf is the object's own
    // flag, so the answer is right even while the screen around it is off.
    useNormalVideoAdButton = watchVideoAdButton && watchVideoAdButton->gameObject()->activeSelf();
    useVideoAdForCoinsButton = watchVideoAdForCoinsButton && watchVideoAdForCoinsButton->gameObject()->activeSelf();
}

// The slots stay in shopTabs as null references, which OnTabClicked skips, until CreateTabButtons
// fills them again.
void ShopModule::DestroyTabButtons() {
    for (const engine::Ref<ShopTab>& tab : shopTabs) {
        if (ShopTab* t = tab.get()) {
            // Out of the way at once; the object goes at the end of the frame.
            t->gameObject()->SetActive(false);
            engine::Runtime::Current().Destroy(t->gameObject());
        }
    }
    for (engine::Ref<ShopTab>& tab : shopTabs) tab = nullptr;
}

// Needs a configuration, which is used unchecked. Run DestroyTabButtons before rebuilding: this
// method overwrites the slots but does not remove the objects they referred to. When it gives up
// early, the slots it did not fill stay null and the shop still works without those buttons.
void ShopModule::CreateTabButtons() {
    const auto& tabs = configuration->Tabs();
    const size_t n = tabs.size();
    if (shopTabs.size() != n) shopTabs.assign(n, nullptr);
    if (n == 0) return;
    const engine::Template* source = nullptr;
    if (shopTabTemplate.empty())
        engine::Log::Warning("Unassigned shop tab template in ShopModule! The shop shows no tabs.", this);
    else if (!tabsHolder)
        engine::Log::Warning("Unassigned tabs holder in ShopModule! The shop shows no tabs.", this);
    else
        source = engine::Template::Load(shopTabTemplate);  // logs what is wrong with it
    if (!source) return;

    // Each tab gets an equal slice of the holder's width. With four tabs the share is 0.25, and
    // the third tab spans 0.5 to 0.75. The right edge of one tab is the same running sum as the
    // left edge of the next, so rounding cannot open a gap between them.
    const float share = 1.0f / static_cast<float>(n);
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        engine::GameObject* object = engine::Runtime::Current().Instantiate(*source, tabsHolder->transform());
        ShopTab* tab = object ? object->GetComponent<ShopTab>() : nullptr;
        if (!tab) {
            engine::Log::Error("The shop tab template \"" + shopTabTemplate + "\" has no ShopTab", this);
            if (object) engine::Runtime::Current().Destroy(object);
            return;
        }
        shopTabs[i] = tab;
        if (engine::Image* icon = tab->Icon()) icon->SetSprite(tabs[i].Icon.name);
        if (engine::Button* button = tab->Button()) {
            // Copied for the handler, which runs long after the loop has ended.
            const int index = static_cast<int>(i);
            button->onClick().Subscribe([this, index] {
                OnTabClicked(index);
                shop_calls::PlayClick(AudioModule::ButtonState::Neutral);
            });
        }
        // Each new tab goes in front of its earlier siblings, so tabs 0, 1, 2 end up in the order
        // 2, 1, 0. Their place on screen comes from the anchors and is not affected.
        object->transform()->SetSiblingIndex(0);
        engine::RectTransform& rect = engine::RectTransform::Of(*object);
        const float minX = sum;
        sum += share;
        rect.SetAnchors({minX, rect.anchorMin().y}, {sum, rect.anchorMax().y});
    }
}

// Null without a configuration or when selectedTab is out of range, negative included. The pointer
// refers into the configuration's own list, so do not keep it beyond the configuration.
const ShopConfiguration::TabHolder* ShopModule::SelectedTabHolder() const {
    if (!configuration || selectedTab < 0 || selectedTab >= static_cast<int>(configuration->Tabs().size()))
        return nullptr;
    return &configuration->Tabs()[static_cast<size_t>(selectedTab)];
}

// The price decides the mode: above zero the tab sells a random item at that price, while at zero
// or below each item is bought at its own price. Without a valid tab the answer is false.
bool ShopModule::IsSelectedTabUsingRandomUnlock() const {
    const ShopConfiguration::TabHolder* tab = SelectedTabHolder();
    return tab && tab->RandomUnlockPrice > 0;
}

ShopItem* ShopModule::SelectedItem() const { return selectedItem.get(); }

// The handle may still be set after the routine has ended, so the scheduler has the last word.
// Without a current runtime the answer is false.
bool ShopModule::IsRandomUnlockRunning() const {
    return randomUnlockRoutine && engine::Runtime::HasCurrent() &&
           engine::Runtime::Current().routines().IsRunning(randomUnlockRoutine);
}

void ShopModule::ShowCoins() {
    if (engine::Text* label = coinsText.get()) IntegerText::SetText(*label, static_cast<long long>(Coins()));
}

// Runs on each showing of the shop, while the block under initialized is set up just once. It ends
// by selecting the current tab, which fills the grid and may already change the active list.
void ShopModule::OnShopOpening() {
    if (!configuration) {
        engine::Log::Error("Call SetConfiguration before displaying the Shop!", this);
        ReturnToMainMenu();
        return;
    }
    ShowCoins();
    // The state OnShopClosing goes back to for locked previews. It has to be taken before
    // OnTabClicked below, which can select a cell and so edit the active list.
    cachedPlayerCustomizations = activePlayerCustomizations;
    if (initialized) {
        // The reward handler hides the coins button after use; it comes back
        // with the next visit.
        SetActive(watchVideoAdForCoinsButton, rewardedAdsEnabled && useVideoAdForCoinsButton);
    } else {
        initialized = true;
        const float width = configuration->ShopItemWidth();
        // The highlight gets the same size as the cells. A width of 200 with an aspect ratio of
        // 1.5, for example, gives cells of 200 by 300.
        const engine::Vector2 cell{width, width * itemAspectRatio};
        if (engine::GridLayoutGroup* grid = itemsHolder.get()) grid->SetCellSize(cell);
        if (engine::RectTransform* highlight = selectedItemHighlight.get()) highlight->SetSizeDelta(cell);
        const int fallback = configuration->VideoAdForCoinsDefaultAmount();
        const AnalyticsModule* analytics = Morvane::Analytics();
        // The remote value is asked for with the configured amount as its fallback; without
        // analytics the configured amount is used directly. The result is kept in a field, so the
        // label and the coins paid out later come from the same number.
        videoAdReward =
            analytics ? analytics->GetRemoteIntValue(configuration->VideoAdForCoinsRemoteKey(), fallback) : fallback;
        if (engine::Text* label = watchVideoAdForCoinsButtonText.get())
            IntegerText::SetText(*label, videoAdReward, "+", {});
        if (!configuration->Ranks().empty()) {
            SetActive(rankProgressRoot.get(), true);
            UpdateRank(true);
        } else {
            SetActive(rankProgressRoot.get(), false);
        }
    }
    if (rewardedAdsEnabled) {
        // Showing an open shop again must not start a second watcher.
        if (videoAdCheckAvailabilityRoutine) StopCoroutine(videoAdCheckAvailabilityRoutine);
        videoAdCheckAvailabilityRoutine = StartCoroutine(CheckForRewardedAdAvailabilityRoutine());
    }
    // The index equals selectedTab, so OnActiveTabChanged is not raised, but the grid, the
    // selection and the buttons are built anew.
    OnTabClicked(selectedTab);
}

// Adds one cell to the pool in shopItems, which the tabs share. Null means that no cell could be
// made, and the reason has been logged on the way; OnTabClicked then makes do with the cells it
// has.
ShopItem* ShopModule::CreateShopItemCell() {
    if (shopItemTemplate.empty() || !itemsHolder) {
        engine::Log::Warning("Unassigned shop item template or items holder in ShopModule! The shop shows no items.",
                             this);
        return nullptr;
    }
    const engine::Template* source = engine::Template::Load(shopItemTemplate);  // logs what is wrong with it
    if (!source) return nullptr;
    engine::GameObject* object = engine::Runtime::Current().Instantiate(*source, itemsHolder->transform());
    ShopItem* cell = object ? object->GetComponent<ShopItem>() : nullptr;
    if (!cell) {
        engine::Log::Error("The shop item template \"" + shopItemTemplate + "\" has no ShopItem", this);
        if (object) engine::Runtime::Current().Destroy(object);
        return nullptr;
    }
    if (engine::Button* button = object->GetComponent<engine::Button>()) {
        // The handler keeps the cell and not its item, because the same cell shows different items
        // as tabs change. If the cell is gone, the Ref yields null and the click clears the
        // selection.
        engine::Ref<ShopItem> self = cell;
        button->onClick().Subscribe([this, self] {
            OnShopItemClicked(self.get());
            shop_calls::PlayClick(AudioModule::ButtonState::Neutral);
        });
    }
    shopItems.emplace_back(cell);
    return cell;
}

// Selects a tab and rebuilds the grid from the cell pool, also when the tab is already selected.
// Calls during a random unlock or with an index out of range change nothing.
void ShopModule::OnTabClicked(int index) {
    if (IsRandomUnlockRunning()) return;
    if (!configuration || index < 0 || index >= static_cast<int>(configuration->Tabs().size())) return;
    const ShopConfiguration::TabHolder& tab = configuration->Tabs()[static_cast<size_t>(index)];
    // selectedTab is set before the event, so handlers already see the new tab. An exception from
    // a handler is logged here, so the grid is still rebuilt.
    if (index != selectedTab) {
        selectedTab = index;
        try {
            OnActiveTabChanged.Invoke(tab);
        } catch (const std::exception& e) {
            engine::Log::Exception(e, this);
        }
    }

    // The selected tab is drawn over the panel behind the items, the others under it.
    for (size_t i = 0; i < shopTabs.size(); ++i) {
        ShopTab* button = shopTabs[i].get();
        if (!button) continue;
        const bool selected = static_cast<int>(i) == selectedTab;
        if (engine::Image* image = button->Background())
            image->SetSprite(selected ? tabActiveSprite : tabInactiveSprite);
        if (engine::RectTransform* panel = background.get()) {
            // Read again for each button, since moving one sibling can shift the panel. With the
            // panel at index 0, an unselected button moves to 0 and pushes the panel to 1, which
            // is why the result is clamped at 0.
            const int below = panel->transform()->GetSiblingIndex();
            button->transform()->SetSiblingIndex(selected ? below + 1 : std::max(0, below - 1));
        }
    }

    // Drops the old selection before its cell is given another item. If the new tab holds no
    // active item, the shop stays without a selection.
    OnShopItemClicked(nullptr);

    // One more than the list, because cell 0 shows the default item and cell k shows Items[k - 1].
    // A tab with 5 items needs 6 cells; from a pool of 9, cells 6 to 8 are hidden.
    const size_t needed = tab.Items.size() + 1;
    while (shopItems.size() < needed)
        if (!CreateShopItemCell()) break;
    for (size_t k = needed; k < shopItems.size(); ++k)
        if (ShopItem* cell = shopItems[k].get()) cell->gameObject()->SetActive(false);
    // Smaller than needed when a cell could not be created; the items at the end of the list are
    // then not shown.
    const size_t count = std::min(needed, shopItems.size());
    shopItemCount = static_cast<int>(count);

    const bool randomUnlock = tab.RandomUnlockPrice > 0;
    ShopItem* active = nullptr;
    for (size_t k = 0; k < count; ++k) {
        ShopItem* cell = shopItems[k].get();
        if (!cell) continue;
        // Both the default item and each list entry must be set, as the item is dereferenced two
        // lines below.
        CustomizationItem* item = k == 0 ? tab.DefaultItem.get() : tab.Items[k - 1].get();
        cell->gameObject()->SetActive(true);
        cell->Initialize(item, IsCustomizationUnlocked(*item), !randomUnlock);
        if (std::find(activePlayerCustomizations.begin(), activePlayerCustomizations.end(), item) !=
            activePlayerCustomizations.end())
            active = cell;
    }
    if (active) {
        // Cell positions are final before the highlight takes one.
        engine::Canvas::ForceUpdateCanvases();
        if (engine::GridLayoutGroup* grid = itemsHolder.get()) grid->SetLayout();  // also on a screen just switched on
        // Selecting the active item moves it to the end of the active list and notifies listeners
        // again, although the same items stay in use.
        OnShopItemClicked(active);
    }

    if (engine::Text* label = buyButtonLabelText.get()) label->SetText(randomUnlock ? kRandomUnlockLabel : kBuyLabel);
    // Comes after the selection, because OnShopItemClicked leaves the buy and advert buttons alone
    // on a random-unlock tab.
    RefreshBuyButtons();
    if (engine::ScrollRect* scroll = itemsScrollView.get()) scroll->SetVerticalNormalizedPosition(1.0f);
}

// Selects a cell, or clears the selection for null or a cell without an item. Clearing hides the
// highlight but leaves the active list as it is, so the last preview stays visible. On a
// random-unlock tab the buttons sell no particular item and are left to RefreshBuyButtons.
void ShopModule::OnShopItemClicked(ShopItem* item) {
    if (IsRandomUnlockRunning()) return;
    const bool randomUnlock = IsSelectedTabUsingRandomUnlock();
    if (!item || !item->CustomizationItem()) {
        selectedItem = nullptr;
        if (!randomUnlock) {
            SetActive(buyButton, false);
            SetActive(watchVideoAdButton, false);
        }
        SetActive(selectedItemHighlight, false);
        return;
    }
    selectedItem = item;
    CustomizationItem& shown = *item->CustomizationItem();
    if (!randomUnlock) {
        // An item already owned has nothing to sell, so both buttons are hidden and the price
        // label keeps its old text.
        const bool locked = !item->IsUnlocked();
        SetActive(buyButton, locked);
        SetActive(watchVideoAdButton, locked && rewardedAdsEnabled && useNormalVideoAdButton);
        if (locked) SetBuyButtonPrice(shown.Price());
    }
    if (engine::RectTransform* highlight = selectedItemHighlight.get()) {
        highlight->gameObject()->SetActive(true);
        highlight->transform()->SetLocalPosition(item->transform()->localPosition());
        // Last among its siblings, so that cells added to the grid since then do not cover it.
        highlight->transform()->SetAsLastSibling();
    }
    // Locked items are previewed too; closing the shop undoes that.
    PreviewInCategory(activePlayerCustomizations, shown);
    NotifyCustomizationChanged();
}

// Only for random-unlock tabs; elsewhere the buttons depend on the selected cell and are set by
// OnShopItemClicked. Once everything in the tab is unlocked, both buttons disappear and no price
// is calculated.
void ShopModule::RefreshBuyButtons() {
    if (!IsSelectedTabUsingRandomUnlock()) return;
    const bool all = AreAllCustomizationsUnlocked(selectedTab);
    SetActive(buyButton, !all);
    SetActive(watchVideoAdButton, !all && rewardedAdsEnabled && useNormalVideoAdButton);
    if (!all) SetBuyButtonPrice(CalculateRandomUnlockPrice());
}

// Compares with the balance at the time of the call, so it has to run again after the coins
// change. An exact match is enough: with a price of 100, a balance of 100 enables the button,
// while 99 disables it and fades it to kUnaffordableAlpha.
void ShopModule::SetBuyButtonPrice(int64_t price) {
    if (engine::Text* label = buyButtonPriceText.get()) IntegerText::SetText(*label, static_cast<long long>(price));
    const bool affordable = Coins() >= price;
    if (engine::Button* buy = buyButton.get()) buy->SetInteractable(affordable);
    if (engine::CanvasGroup* group = buyButtonGroup.get()) group->SetAlpha(affordable ? 1.0f : kUnaffordableAlpha);
}

// Stops the running routines, takes back previews of locked items and saves what is left as the
// equipped items. Unlocked items that were clicked stay, so selecting an owned item is the same as
// equipping it.
void ShopModule::OnShopClosing() {
    if (randomUnlockRoutine) StopCoroutine(randomUnlockRoutine);
    if (videoAdCheckAvailabilityRoutine) StopCoroutine(videoAdCheckAvailabilityRoutine);
    randomUnlockRoutine = {};
    videoAdCheckAvailabilityRoutine = {};
    // Before the configuration arrives the active list is empty, and the
    // saved equipped items must not be replaced by it.
    if (!configuration) return;

    bool changed = false;
    // Suppose hat A and skin B were active on opening and locked hat C was previewed. The list is
    // now B, C; C is replaced by A from the snapshot, giving B, A. If no hat was active on
    // opening, C is erased, and going backwards keeps the remaining indices valid.
    for (size_t i = activePlayerCustomizations.size(); i-- > 0;) {
        CustomizationItem* item = activePlayerCustomizations[i];
        if (IsCustomizationUnlocked(*item)) continue;
        const auto kept = std::find_if(cachedPlayerCustomizations.begin(), cachedPlayerCustomizations.end(),
                                       [item](const CustomizationItem* c) { return c->Category() == item->Category(); });
        if (kept != cachedPlayerCustomizations.end())
            activePlayerCustomizations[i] = *kept;
        else
            activePlayerCustomizations.erase(activePlayerCustomizations.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
    }
    // Rebuilt from the final list, so it must follow the loop above; otherwise locked previews
    // would be saved as equipped.
    saveData.equippedItems.clear();
    for (const CustomizationItem* active : activePlayerCustomizations) saveData.equippedItems.push_back(active->ID());
    // Only an undone preview is news here, as OnShopItemClicked has already announced each
    // selection.
    if (changed) NotifyCustomizationChanged();
    SaveSettingsInternal(saveData);
}

// Offers the exit to CloseShopHandler first. Otherwise there are two ways out: a shop in its own
// scene fades to the scene before it, while a shop shown over another scene is swapped for the
// main menu. Without a configuration the first way is taken, which is also how OnShopOpening backs
// out.
void ShopModule::ReturnToMainMenu() {
    // A throwing handler is logged and counts as not taking over.
    bool handled = false;
    CallGuarded("A close-shop handler", this, [&] { handled = CloseShopHandler.Invoke(); });
    if (handled) return;
    UIModule* ui = Morvane::UI();
    if (!ui) {
        engine::Log::Error("The shop cannot leave without the interface module (Morvane::UI)", this);
        return;
    }
    // An empty scene name never counts as the shop's own scene, and ShopScene() is only asked once
    // a configuration exists.
    const bool inShopScene =
        configuration && !ShopScene().empty() && ShopScene() == engine::SceneManager::GetActiveScene().name;
    if (!configuration || inShopScene) {
        ui->Hide(UIElementType::ShopMenu, kLeaveDuration);
        ui->FadeToScene(ui->ShopPrecedingSceneIndex(), kLeaveDuration);
    } else {
        ui->Hide(UIElementType::ShopMenu, UIModule::UI_ELEMENTS_DEFAULT_TOGGLE_DURATION);
        ui->Show(UIElementType::MainMenu, UIModule::UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kLeaveDuration);
    }
}

// The buttons are refreshed whether or not the purchase succeeded.
void ShopModule::OnBuyButtonClicked() {
    const bool bought = BuyItem(false);
    if (!bought)
        shop_calls::PlayClick(AudioModule::ButtonState::Negative);
    else if (!IsSelectedTabUsingRandomUnlock())
        shop_calls::PlayClick(AudioModule::ButtonState::Positive);  // the selection animation plays its own
    RefreshBuyButtons();
}

// Does nothing, not even play a sound, when the interface module is absent or does not report the
// shop menu as visible.
void ShopModule::OnCloseButtonClicked() {
    const UIModule* ui = Morvane::UI();
    if (!ui || !ui->IsVisible(UIElementType::ShopMenu)) return;
    ReturnToMainMenu();
    shop_calls::PlayClick(AudioModule::ButtonState::Neutral);
}

}  // namespace MorvaneNamespace
