/*
 * Passes advert requests to the SDK once a configuration is present, and carries the SDK's reports
 * back into the game. Awake registers two listeners that lead to OnSdkReward and OnSdkBanner. A
 * banner report updates the banner state and raises the event at once, whereas a reward is parked
 * until Update hands it to the callback kept by ShowRewardedAd. The coloured background is
 * separate: it needs no configuration, only an assigned object.
 */
#include "shell/services/ads_module.h"

#include <exception>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "shell/core/guarded_call.h"
#include "shell/services/banner_background.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(AdsModule);

void AdsModule::DeclareFields(engine::Fields<AdsModule>& f) { f("bannerAdBackground", &AdsModule::bannerAdBackground); }

void AdsModule::Awake() {
    // What the SDK reports comes back through weak references: the SDK
    // outlives any one module.
    const engine::Ref<AdsModule> self(this);
    engine::AdsSdk::SetRewardListener([self](std::string_view, std::string_view currency, int amount) {
        if (AdsModule* module = self.get()) module->OnSdkReward(currency, amount);
    });
    engine::AdsSdk::SetBannerListener([self](bool isShown, engine::AdsSdk::BannerPosition position, float height) {
        if (AdsModule* module = self.get()) module->OnSdkBanner(isShown, position, height);
    });
}

void AdsModule::Start() { calculatedBannerAdHeight = 0.0f; }

void AdsModule::OnDestroy() {
    engine::AdsSdk::SetRewardListener(nullptr);
    engine::AdsSdk::SetBannerListener(nullptr);
}

void AdsModule::SetConfiguration(std::shared_ptr<const AdsConfiguration> configuration) {
    if (configuration && configuration != configuration_) configuration_ = std::move(configuration);
}

bool AdsModule::IsConfigured() const {
    if (configuration_) return true;
    engine::Log::Error(kNotConfigured, this);
    return false;
}

bool AdsModule::IsInterstitialAdAvailable() {
    if (!IsConfigured()) return false;
    return engine::AdsSdk::IsInterstitialReady();
}

bool AdsModule::IsRewardedAdAvailable() {
    if (!IsConfigured()) return false;
    return engine::AdsSdk::IsRewardedVideoAvailable();
}

void AdsModule::ShowBannerAd(bool bottomBanner) {
    if (!IsConfigured()) return;
    engine::AdsSdk::DisplayBanner(bottomBanner ? engine::AdsSdk::BannerPosition::Bottom
                                               : engine::AdsSdk::BannerPosition::Top);
}

void AdsModule::HideBannerAd() {
    if (!IsConfigured()) return;
    engine::AdsSdk::HideBanner();
}

void AdsModule::ShowInterstitialAd() {
    if (!IsConfigured()) return;
    // The skip comes before the time and availability tests, so a call uses it up even if no
    // advert could have been shown. It is a flag, not a count: two skip requests followed by two
    // calls here suppress only the first.
    if (skipNextInterstitialAd) {
        skipNextInterstitialAd = false;
        return;
    }
    if (engine::Time::realtimeSinceStartup() < nextInterstitialAdShowTime) return;
    if (!IsInterstitialAdAvailable()) return;
    engine::AdsSdk::ShowInterstitial("DefaultInterstitial");
}

void AdsModule::ShowRewardedAd(RewardedAdCallback callback, std::string_view identifier) {
    if (!IsConfigured()) return;
    rewardedAdCallback = std::move(callback);
    engine::AdsSdk::ShowRewardedVideo(identifier);
}

void AdsModule::ShowBannerAdBackground(engine::Color color) {
    if (bannerAdBackground == nullptr) {
        engine::Log::Warning("Unassigned banner ad background in Ads Module!", this);
        return;
    }
    bannerAdBackground->SetActive(true);
    bannerAdBackground->SetColor(color);
}

void AdsModule::HideBannerAdBackground() {
    if (bannerAdBackground == nullptr) {
        engine::Log::Warning("Unassigned banner ad background in Ads Module!", this);
        return;
    }
    bannerAdBackground->SetActive(false);
}

void AdsModule::Update() {
    if (!pendingRewardedAdReward) return;
    const RewardedAdReward reward = *pendingRewardedAdReward;
    // Cleared before the callback test and the call, so one report is never delivered twice, and a
    // reward that finds no callback does not wait for a later request. The copy above is needed
    // because reset destroys the stored value.
    pendingRewardedAdReward.reset();
    if (!rewardedAdCallback) return;  // nobody asked for it: dropped
    // Taken out before the call, so a callback that asks for the next
    // rewarded advert keeps that request.
    RewardedAdCallback callback = std::move(rewardedAdCallback);
    // A moved-from std::function is left in an unspecified state; the explicit null keeps the
    // empty test above reliable in later frames.
    rewardedAdCallback = nullptr;
    CallGuarded("A rewarded advert callback", this, [&] { callback(reward); });
}

void AdsModule::BannerAdVisibilityChanged(bool isVisible) {
    bannerAdVisible_ = isVisible;
    // Reads calculatedBannerAdHeight, so the caller must have updated that first. Both properties
    // are set before the event so that handlers see the new values.
    bannerAdHeightInPixels_ = isVisible ? calculatedBannerAdHeight : 0.0f;
    CallGuarded("A banner visibility handler", this, [&] { OnBannerAdVisibilityChanged.Invoke(isVisible); });
}

void AdsModule::OnSdkReward(std::string_view currency, int amount) {
    // emplace replaces a reward still waiting, so of two reports before one Update the later
    // remains. The record's const members rule out assignment, and the currency is copied because
    // the view need not outlive this call.
    pendingRewardedAdReward.emplace(std::string(currency), amount);
}

// Each report raises the event, even if the visibility is the same as before: a shown banner going
// from 50 to 90 pixels notifies handlers again. When hidden, the reported height is ignored and 0
// is kept.
void AdsModule::OnSdkBanner(bool isShown, engine::AdsSdk::BannerPosition position, float heightInPixels) {
    bannerAdAtBottom_ = position == engine::AdsSdk::BannerPosition::Bottom;
    calculatedBannerAdHeight = isShown ? heightInPixels : 0.0f;
    BannerAdVisibilityChanged(isShown);
}

}  // namespace MorvaneNamespace
