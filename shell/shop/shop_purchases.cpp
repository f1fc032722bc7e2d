// Buying: the selected item at its price, or a random locked item of a
// random-unlock tab at the growing random-unlock price, for coins or for a
// watched advert; every purchase fills the rank ladder by one step.
#include <limits>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/core/extension_functions.h"
#include "shell/core/integer_text.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_module.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/shop_interface_calls.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace {

int ShopModule::AnalyticsLevel() const {
    const GalleryModule* gallery = Morvane::Gallery();
    return gallery ? gallery->ActiveLevelIndex() : 0;
}

bool ShopModule::BuyItem(bool viaVideoAd) {
    if (IsRandomUnlockRunning()) return true;
    const ShopConfiguration::TabHolder* tab = SelectedTabHolder();
    if (!tab) return false;
    const bool randomUnlock = tab->RandomUnlockPrice > 0;

    CustomizationItem* item = nullptr;
    if (randomUnlock) {
        item = GetRandomUnlockItem();
        if (!item) return true;  // everything is unlocked already
    } else {
        ShopItem* cell = selectedItem.get();
        if (!cell || !cell->CustomizationItem()) return false;
        item = cell->CustomizationItem();
        if (IsCustomizationUnlocked(*item)) return true;
    }

    int64_t price = 0;
    if (!viaVideoAd) {
        price = randomUnlock ? CalculateRandomUnlockPrice() : item->Price();
        if (Coins() < price) {
            if (engine::Button* buy = buyButton.get()) ExtensionFunctions::ButtonNotFunctionalFeedback(*buy);
            shop_calls::Haptic(engine::HapticTypes::Warning);
            return false;
        }
        saveData.coins -= price;  // written by the unlock below
        ShowCoins();
    }
    UnlockCustomizationItem(*item, true);

    if (randomUnlock) {
        randomUnlockRoutine = StartCoroutine(UnlockRandomItemRoutine(item));
    } else {
        EquipCustomizationItem(*item, false);
        ShopItem* cell = selectedItem.get();
        cell->Initialize(item, true, true);
        OnShopItemClicked(cell);
        shop_calls::Haptic(engine::HapticTypes::Success);
    }

    if (!configuration->Ranks().empty() && purchasedItemCount < totalPurchasableItemCount) {
        int rankIndex = 0;
        int rankProgress = 0;
        GetRankProgress(rankIndex, rankProgress);
        ++purchasedItemCount;
        if (rankIndex < static_cast<int>(configuration->Ranks().size()))
            StartCoroutine(RankUpRoutine(rankProgress, configuration->Ranks()[static_cast<size_t>(rankIndex)].ProgressToNext));
        else
            UpdateRank(true);  // past the last rank: the bar shows the final state (full and tinted once all is bought)
    }

    if (AnalyticsModule* analytics = Morvane::Analytics()) {
        const std::string eventName = (viaVideoAd ? "rewarded_ad_" : "buy_") + item->Category();
        analytics->TransactionEvent("shop", "coin", AnalyticsLevel(), price, Coins(), eventName, item->name());
    }
    return true;
}

int64_t ShopModule::CalculateRandomUnlockPrice() const {
    const ShopConfiguration::TabHolder* tab = SelectedTabHolder();
    if (!tab) return 0;
    double price = static_cast<double>(tab->RandomUnlockPrice);
    for (const auto& item : tab->Items)
        if (item->Price() > 0 && IsCustomizationUnlocked(*item)) price *= tab->RandomUnlockPriceMultiplier;
    // A runaway multiplier saturates instead of wrapping into a negative price.
    constexpr double kMax = static_cast<double>(std::numeric_limits<int64_t>::max());
    if (!(price < kMax)) return std::numeric_limits<int64_t>::max();
    if (price <= 0.0) return 0;
    return static_cast<int64_t>(price);
}

// Cheaper items are proportionally more likely: weight 1 / price.
CustomizationItem* ShopModule::GetRandomUnlockItem() const {
    const ShopConfiguration::TabHolder* tab = SelectedTabHolder();
    if (!tab) return nullptr;
    float sum = 0.0f;
    CustomizationItem* last = nullptr;
    for (const auto& item : tab->Items) {
        if (IsCustomizationUnlocked(*item)) continue;
        sum += 1.0f / static_cast<float>(item->Price());
        last = item.get();
    }
    if (!last) return nullptr;
    float r = engine::Random::Range(0.0f, sum);
    for (const auto& item : tab->Items) {
        if (IsCustomizationUnlocked(*item)) continue;
        const float weight = 1.0f / static_cast<float>(item->Price());
        if (r <= weight) return item.get();
        r -= weight;
    }
    return last;  // rounding
}

}  // namespace MorvaneNamespace
