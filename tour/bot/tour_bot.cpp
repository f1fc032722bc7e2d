/*
 * Plays the tour by reading the screens and adding pointer events to a list. Each call to Plan
 * runs the autopilot first, then, once the current pause is over, uses the host's phase to pick
 * one planner, which takes at most one step: find a button, tap it and start a new pause. A
 * planner keeps no place in a sequence; it works out the next step from what is visible and
 * selected, helped by a few flags that last across frames. A planner that starts no pause is asked
 * again on the next frame.
 */
#include "tour/bot/tour_bot.h"

#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_item.h"
#include "shell/gallery/gallery_module.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_module.h"
#include "shell/shop/shop_tab.h"
#include "shell/ui/ui_module.h"
#include "tour/host/tour_host.h"

namespace tour {

using MorvaneNamespace::CustomizationItem;
using MorvaneNamespace::GalleryModule;
using MorvaneNamespace::Morvane;
using MorvaneNamespace::ShopConfiguration;
using MorvaneNamespace::ShopModule;
using MorvaneNamespace::UIElementType;
using MorvaneNamespace::UIModule;

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;

// The interface's objects by their path under a module's object.
template <class T = engine::Button>
T* Under(const engine::Component* module, const char* path) {
    // A missing module or path gives null, which Tap refuses, so callers can pass the result on
    // unchecked.
    if (!module) return nullptr;
    engine::Transform* t = module->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

bool Usable(const engine::Component* target) {
    if (!target || !target->gameObject()->activeInHierarchy()) return false;
    const auto* button = dynamic_cast<const engine::Button*>(target);
    return !button || button->interactable();
}

// What a random unlock of the tab costs now: the base price raised by the
// multiplier for each paid item of the tab already unlocked.
int64_t RandomUnlockPrice(const ShopModule& shop, const ShopConfiguration::TabHolder& tab) {
    // Free items do not raise the price: a base of 100 with a multiplier of 1.5 and two paid items
    // unlocked gives 225.
    double price = static_cast<double>(tab.RandomUnlockPrice);
    for (const auto& item : tab.Items)
        if (item->Price() > 0 && shop.IsCustomizationUnlocked(*item)) price *= tab.RandomUnlockPriceMultiplier;
    // Converting a double beyond the range of int64_t is undefined, so a huge price becomes the
    // largest value instead.
    return price < 9.0e18 ? static_cast<int64_t>(price) : std::numeric_limits<int64_t>::max();
}

bool HasLocked(const ShopModule& shop, const ShopConfiguration::TabHolder& tab) {
    for (const auto& item : tab.Items)
        if (!shop.IsCustomizationUnlocked(*item)) return true;
    return false;
}

// The cheapest locked item of a plain tab the balance pays for; none when
// nothing fits.
const CustomizationItem* CheapestAffordable(const ShopModule& shop, const ShopConfiguration::TabHolder& tab) {
    // The strict comparison keeps the first of equally cheap items, so locked prices of 500, 200
    // and 200 with 300 coins give the first 200. PlanShop depends on this steady answer, since it
    // selects the item in one step and buys it in a later one.
    const CustomizationItem* best = nullptr;
    for (const auto& item : tab.Items)
        if (!shop.IsCustomizationUnlocked(*item) && item->Price() <= shop.Coins() &&
            (!best || item->Price() < best->Price()))
            best = item.get();
    return best;
}

bool Affordable(const ShopModule& shop, const ShopConfiguration::TabHolder& tab) {
    // A tab with a random price sells only by draw, which needs something still locked. PlanShop
    // tells the two kinds of tab apart by the same test, so change them together.
    if (tab.RandomUnlockPrice > 0) return HasLocked(shop, tab) && RandomUnlockPrice(shop, tab) <= shop.Coins();
    return CheapestAffordable(shop, tab) != nullptr;
}

}  // namespace

TourBot::TourBot(uint32_t seed) : rider_(seed), random_(seed ^ 0x70b07u) { rider_.SetPlaysMenus(false); }

float TourBot::Delay(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }

void TourBot::Wait(long long frame, float low, float high) {
    // The draw is cut to whole frames: 0.51 seconds is 30.6 frames, so the next step comes 30
    // frames on. A new pause replaces one still running.
    actAt_ = frame + static_cast<long long>(Delay(low, high) / kFrameSeconds);
}

bool TourBot::Tap(long long frame, const engine::Component* target, std::vector<InputEvent>& out) {
    if (!Usable(target)) return false;
    const engine::RectTransform* rect = target->gameObject()->GetComponent<engine::RectTransform>();
    if (!rect) return false;
    const engine::Rect r = rect->screenRect();
    const float x = r.x + r.width / 2, y = r.y + r.height / 2;
    out.push_back({frame, InputEvent::Kind::Down, x, y});
    // The release is queued now but stamped for the next frame, so press and release fall in
    // different frames.
    out.push_back({frame + 1, InputEvent::Kind::Up, x, y});
    return true;
}

bool TourBot::CanAffordSomething() const {
    const ShopModule* shop = Morvane::Shop();
    const ShopConfiguration* configuration = shop ? shop->Configuration() : nullptr;
    if (!configuration) return false;
    for (const auto& tab : configuration->Tabs())
        if (Affordable(*shop, tab)) return true;
    return false;
}

void TourBot::Plan(long long frame, int screenWidth, int screenHeight, std::vector<InputEvent>& out) {
    // The ride is the game's autopilot; it also lets go of its finger when
    // a level ends.
    rider_.Plan(frame, screenWidth, screenHeight, out);
    const TourHost* host = TourHost::Instance();
    if (!host) return;
    if (host->level() != level_) {
        level_ = host->level();
        equippedThisLevel_ = false;
        Wait(frame, 0.5f, 0.9f);
    }
    if (frame < actAt_) return;
    switch (host->phase()) {
        case TourHost::Phase::Menu: PlanMenu(frame, out); break;
        case TourHost::Phase::Riding:
            // Once riding, the choices made for this attempt are spent, so the next menu starts by
            // considering the shop again.
            shopped_ = false;
            chosen_ = false;
            break;
        case TourHost::Phase::Completed: PlanLevelEnd(frame, true, out); break;
        case TourHost::Phase::Failed: PlanLevelEnd(frame, false, out); break;
        case TourHost::Phase::Loading:
        case TourHost::Phase::Leaving: break;
    }
}

void TourBot::PlanMenu(long long frame, std::vector<InputEvent>& out) {
    UIModule* ui = Morvane::UI();
    if (!ui) return;
    if (ui->IsVisible(UIElementType::ShopMenu)) return PlanShop(frame, out);
    if (ui->IsVisible(UIElementType::GalleryMenu)) return PlanGallery(frame, out);
    if (!ui->IsVisible(UIElementType::MainMenu)) return;
    // A gallery without levels has nothing to choose from.
    const GalleryModule* gallery = Morvane::Gallery();
    if (!gallery || !gallery->Configuration()) chosen_ = true;
    const char* button = "MenusCanvas/MainMenu/StartButton";
    if (!shopped_) {
        // Set before the tap, so the shop is considered once per attempt. With coins to spend and
        // no level chosen, successive steps on this menu tap the shop, then the gallery and, once
        // a level is chosen, start.
        shopped_ = true;
        boughtThisVisit_ = false;
        if (CanAffordSomething()) button = "MenusCanvas/MainMenu/ShopButton";
        else if (!chosen_) button = "MenusCanvas/MainMenu/GalleryButton";
    } else if (!chosen_) {
        button = "MenusCanvas/MainMenu/GalleryButton";
    }
    if (Tap(frame, Under(ui, button), out)) Wait(frame, 0.7f, 1.1f);
}

void TourBot::PlanShop(long long frame, std::vector<InputEvent>& out) {
    ShopModule* shop = Morvane::Shop();
    const ShopConfiguration* configuration = shop ? shop->Configuration() : nullptr;
    engine::Button* close = Under(shop, "ShopCanvas/ShopMenu/Panel/CloseButton");
    if (!configuration) {
        if (Tap(frame, close, out)) Wait(frame, 0.6f, 0.9f);
        return;
    }
    // No pause starts while a draw runs, so the bot looks again every frame until it ends.
    if (shop->IsRandomUnlockRunning()) return;
    const auto& tabs = configuration->Tabs();
    // Staying at -1 means either that nothing is affordable or that this visit's purchase is made;
    // both lead to the close button.
    int wanted = -1;
    if (!boughtThisVisit_)
        for (int i = 0; i < static_cast<int>(tabs.size()) && wanted < 0; ++i)
            if (Affordable(*shop, tabs[static_cast<size_t>(i)])) wanted = i;
    if (wanted < 0) {
        if (Tap(frame, close, out)) Wait(frame, 0.6f, 0.9f);
        return;
    }
    if (shop->SelectedTab() != wanted) {
        const auto& tabButtons = shop->ShopTabs();
        if (wanted < static_cast<int>(tabButtons.size()) && tabButtons[static_cast<size_t>(wanted)])
            Tap(frame, tabButtons[static_cast<size_t>(wanted)]->Button(), out);
        Wait(frame, 0.4f, 0.7f);
        return;
    }
    engine::Button* buy = Under(shop, "ShopCanvas/ShopMenu/Panel/BuyButton");
    const ShopConfiguration::TabHolder& tab = tabs[static_cast<size_t>(wanted)];
    if (tab.RandomUnlockPrice <= 0) {
        // Not null here: Affordable accepted this tab by the same search, and nothing has changed
        // since.
        const CustomizationItem* item = CheapestAffordable(*shop, tab);
        const MorvaneNamespace::ShopItem* selected = shop->SelectedItem();
        if (!selected || selected->CustomizationItem() != item) {
            for (const auto& cell : shop->ShopItems())
                if (cell && cell->gameObject()->activeInHierarchy() && cell->CustomizationItem() == item) {
                    Tap(frame, cell.get(), out);
                    break;
                }
            Wait(frame, 0.4f, 0.7f);
            return;
        }
    }
    // Counted only when the tap was made, so a button that cannot be pressed yet is tried again
    // after the pause. The step after a purchase finds nothing wanted and closes the shop.
    if (Tap(frame, buy, out)) boughtThisVisit_ = true;
    Wait(frame, 0.6f, 1.0f);
}

void TourBot::PlanGallery(long long frame, std::vector<InputEvent>& out) {
    GalleryModule* gallery = Morvane::Gallery();
    if (!gallery) return;
    if (!gallery->Configuration()) {
        // Marking the choice as made sends the main menu on to the start button instead of back
        // here.
        if (Tap(frame, Under(gallery, "GalleryCanvas/GalleryMenu/Panel/CloseButton"), out)) chosen_ = true;
        Wait(frame, 0.6f, 1.0f);
        return;
    }
    const int active = gallery->ActiveLevelIndex();
    const auto& cells = gallery->GalleryItems();
    // An index outside the cells, such as 5 with four cells, gives no target, and play is tapped
    // with the selection as it is.
    const MorvaneNamespace::GalleryItem* target =
        active >= 0 && active < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(active)].get() : nullptr;
    if (target && gallery->SelectedItem() != target) {
        Tap(frame, target, out);
        Wait(frame, 0.4f, 0.7f);
        return;
    }
    if (Tap(frame, Under(gallery, "GalleryCanvas/GalleryMenu/Panel/PlayButton"), out)) chosen_ = true;
    Wait(frame, 0.6f, 1.0f);
}

void TourBot::PlanLevelEnd(long long frame, bool completed, std::vector<InputEvent>& out) {
    UIModule* ui = Morvane::UI();
    if (!ui) return;
    if (!completed) {
        if (!ui->IsVisible(UIElementType::LevelFailedMenu)) return;
        const bool skip = ui->LevelFailedMenuType() == UIModule::LevelFailedMenu::AllowSkip;
        const char* button = skip ? "MenusCanvas/LevelFailedMenu/Panel/AllowSkipPanel/ContinueButton"
                                  : "MenusCanvas/LevelFailedMenu/Panel/RestartOnlyPanel/RestartButton";
        if (Tap(frame, Under(ui, button), out)) Wait(frame, 1.0f, 1.5f);
        return;
    }
    if (ui->IsVisible(UIElementType::BonusLevelRewardMenu)) {
        const bool stick = ui->BonusLevelRewardMenuType() == UIModule::BonusLevelRewardMenu::RotatingStick;
        const char* button = stick ? "MenusCanvas/BonusLevelRewardMenu/Panel/RotatingStick/ContinueButton"
                                   : "MenusCanvas/BonusLevelRewardMenu/Panel/PredefinedMultiplier/ContinueButton";
        if (Tap(frame, Under(ui, button), out)) Wait(frame, 0.8f, 1.2f);
        return;
    }
    // The flag stops a second tap while the panel remains visible; if the button cannot be tapped,
    // the step falls through to the next-level button.
    if (!equippedThisLevel_ && ui->IsVisible(UIElementType::NextUnlockPanel)) {
        if (Tap(frame, Under(ui, "MenusCanvas/NextUnlockPanel/Panel/EquipButton"), out)) {
            equippedThisLevel_ = true;
            Wait(frame, 0.5f, 0.8f);
            return;
        }
    }
    if (!ui->IsVisible(UIElementType::LevelCompletedMenu)) return;
    // Leaving waits for the fill to finish, with a fresh look each frame.
    if (ui->IsNextUnlockFilling()) return;
    if (Tap(frame, Under(ui, "MenusCanvas/LevelCompletedMenu/Panel/NextLevelButton"), out)) Wait(frame, 1.0f, 1.5f);
}

}  // namespace tour
