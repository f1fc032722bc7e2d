#pragma once
// The shell's one entry point for adverts (Morvane::Ads()): interstitials
// between levels, rewarded adverts that pay a reward, and a banner with an
// optional coloured strip behind it.
//
// No advert network is attached, so every advert reports itself as
// unavailable; the facade still keeps the rules its callers depend on:
// nothing is asked of it before a configuration is set, a skipped
// interstitial stays skipped, a reward reaches its callback at most once
// and only inside a frame, and the banner properties are current whenever
// the visibility callback runs.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/services/ads_sdk.h"
#include "shell/services/ads_configuration.h"

namespace MorvaneNamespace {

class BannerBackground;

class AdsModule : public engine::Component {
    ENGINE_COMPONENT(AdsModule)
public:
    struct RewardedAdReward {
        RewardedAdReward(std::string currency, int amount) : currency(std::move(currency)), amount(amount) {}
        const std::string currency;
        const int amount;
    };

    using RewardedAdCallback = std::function<void(const RewardedAdReward& reward)>;
    using BannerAdVisibilityChangeCallback = std::function<void(bool isVisible)>;

    // Raised whenever the banner appears or disappears, after the banner
    // properties below have taken their new values.
    engine::Event<bool> OnBannerAdVisibilityChanged;

    // A present configuration that differs from the current one replaces
    // it; none, or the same one again, changes nothing.
    void SetConfiguration(std::shared_ptr<const AdsConfiguration> configuration);
    const AdsConfiguration* configuration() const { return configuration_.get(); }

    // The operations below report "Call SetConfiguration before showing
    // ads!" and do nothing while no configuration is set (the availability
    // tests then answer false).
    bool IsInterstitialAdAvailable();
    bool IsRewardedAdAvailable();
    void ShowBannerAd(bool bottomBanner);
    void HideBannerAd();
    // Shows nothing when a skip was asked for (the skip is used up), before
    // the cool-down has passed, or when no interstitial is available.
    void ShowInterstitialAd();
    // Keeps the request for `rewardedAdCallback`, replacing an earlier one.
    // The callback runs once, inside a later frame, if the advert pays its
    // reward; when no advert is shown it never runs.
    void ShowRewardedAd(RewardedAdCallback rewardedAdCallback, std::string_view identifier);

    // Allowed before configuration: the next interstitial is skipped.
    void SkipNextInterstitialAd() { skipNextInterstitialAd = true; }

    void ShowBannerAdBackground(engine::Color color);
    void HideBannerAdBackground();

    bool BannerAdVisible() const { return bannerAdVisible_; }
    bool BannerAdAtBottom() const { return bannerAdAtBottom_; }
    float BannerAdHeightInPixels() const { return bannerAdHeightInPixels_; }
    // Whether an advert network stands behind the SDK; none does in the
    // product, so there this is always false.
    bool AdsEnabled() const { return engine::AdsSdk::AttachedNetwork() != nullptr; }

    static void DeclareFields(engine::Fields<AdsModule>& f);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static constexpr std::string_view kNotConfigured = "Call SetConfiguration before showing ads!";

    bool IsConfigured() const;
    // The single place where the banner state changes.
    void BannerAdVisibilityChanged(bool isVisible);
    void OnSdkReward(std::string_view currency, int amount);
    void OnSdkBanner(bool isShown, engine::AdsSdk::BannerPosition position, float heightInPixels);

    std::shared_ptr<const AdsConfiguration> configuration_;
    // Real seconds since start-up before which no interstitial is shown.
    float nextInterstitialAdShowTime = 0.0f;
    bool skipNextInterstitialAd = false;
    float calculatedBannerAdHeight = 0.0f;
    engine::Ref<BannerBackground> bannerAdBackground;

    bool bannerAdVisible_ = false;
    bool bannerAdAtBottom_ = false;
    float bannerAdHeightInPixels_ = 0.0f;

    RewardedAdCallback rewardedAdCallback;
    // A reward reported by the SDK, waiting for the next frame.
    std::optional<RewardedAdReward> pendingRewardedAdReward;
};

}  // namespace MorvaneNamespace
