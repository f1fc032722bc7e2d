// The shop's advert buttons: buy the selected item for a watched advert,
// or get coins for one. Both are refused with feedback when no advert is
// available (always, in this build: no advert network is attached).
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/extension_functions.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/shop_interface_calls.h"
#include "shell/shop/shop_item.h"
#include "shell/shop/shop_module.h"

namespace MorvaneNamespace {

namespace {
// Seconds between two polls, so the buttons can lag behind the ads module by about this long.
constexpr float kAvailabilityPollInterval = 0.5f;

// A missing ads module counts as no advert. The click handlers rely on this: once it has returned
// true, they use Morvane::Ads() without a null check.
bool RewardedAdAvailable() {
    AdsModule* ads = Morvane::Ads();
    return ads && ads->IsRewardedAdAvailable();
}

void RefuseAdvert(engine::Button* button) {
    if (button) ExtensionFunctions::ButtonNotFunctionalFeedback(*button);
    shop_calls::PlayClick(AudioModule::ButtonState::Negative);
}
}  // namespace

// Loops without an end of its own; OnShopClosing stops it through the handle that OnShopOpening
// stored. A button is written to only when its state has to change, not on each poll.
engine::Routine ShopModule::CheckForRewardedAdAvailabilityRoutine() {
    for (;;) {
        const bool available = RewardedAdAvailable();
        engine::Button* watch = watchVideoAdButton.get();
        if (watch && watch->interactable() != available) {
            watch->SetInteractable(available);
            if (engine::Button* coins = watchVideoAdForCoinsButton.get()) coins->SetInteractable(available);
        }
        co_await BetterWaitForSeconds::Wait(kAvailabilityPollInterval);
    }
}

void ShopModule::OnWatchVideoAdButtonClicked() {
    if (!RewardedAdAvailable()) {
        RefuseAdvert(watchVideoAdButton.get());
        return;
    }
    // The reward may arrive after the shop has gone, so the callback holds a Ref and does nothing
    // when it yields null.
    engine::Ref<ShopModule> self = this;
    Morvane::Ads()->ShowRewardedAd(
        [self](const AdsModule::RewardedAdReward&) {
            if (ShopModule* shop = self.get()) shop->OnVideoAdPurchaseRewarded();
        },
        "rewarded_shop_purchase");
}

// The argument true marks a purchase paid for by an advert, where OnBuyButtonClicked passes false.
// The refresh matters on random-unlock tabs, whose price and remaining items may have changed.
void ShopModule::OnVideoAdPurchaseRewarded() {
    BuyItem(true);
    RefreshBuyButtons();
}

void ShopModule::OnWatchVideoAdForCoinsButtonClicked() {
    if (!RewardedAdAvailable()) {
        RefuseAdvert(watchVideoAdForCoinsButton.get());
        return;
    }
    engine::Ref<ShopModule> self = this;
    Morvane::Ads()->ShowRewardedAd(
        [self](const AdsModule::RewardedAdReward&) {
            if (ShopModule* shop = self.get()) shop->OnVideoAdForCoinsRewarded();
        },
        "rewarded_shop_coin");
}

void ShopModule::OnVideoAdForCoinsRewarded() {
    if (engine::Button* coins = watchVideoAdForCoinsButton.get()) coins->gameObject()->SetActive(false);
    // The balance has to change first, because the calls below read it. RefreshBuyButtons covers
    // random-unlock tabs only; on the others, selecting the same cell again is what compares its
    // price with the new balance.
    IncrementCoins(videoAdReward, true);
    ShowCoins();
    RefreshBuyButtons();
    OnShopItemClicked(selectedItem.get());  // the selected cell's price may be affordable now
    if (AnalyticsModule* analytics = Morvane::Analytics())
        analytics->TransactionEvent("shop", "coin", AnalyticsLevel(), videoAdReward, Coins(), "rewarded_ad_coins", {});
}

}  // namespace MorvaneNamespace
