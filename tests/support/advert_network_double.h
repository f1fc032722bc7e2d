#pragma once
// An advert network for tests, attached behind the adverts SDK for its
// lifetime, so the real adverts facade and everything above it see adverts
// come and go. A test says what the network does:
//   AdvertIsReady()      an interstitial and a rewarded advert have loaded;
//   AdvertWasWatched()   the advert on screen was watched to the end and
//                        pays its reward (the SDK reports it at once, the
//                        facade hands it on in a later frame);
//   AdvertFailed()       the advert on screen broke off: no reward.
// A shown advert is used up: nothing is ready again until the next
// AdvertIsReady().
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/ads_sdk.h"

namespace testing_support {

class AdvertNetworkDouble final : public engine::AdsSdk::AdvertNetwork {
public:
    AdvertNetworkDouble();
    ~AdvertNetworkDouble() override;
    AdvertNetworkDouble(const AdvertNetworkDouble&) = delete;
    AdvertNetworkDouble& operator=(const AdvertNetworkDouble&) = delete;

    void AdvertIsReady(bool rewarded = true, bool interstitial = true);
    void AdvertWasWatched(std::string_view currency = "coins", int amount = 1);
    void AdvertFailed();

    // The rewarded advert on screen, if any, and every placement shown.
    bool Showing() const { return !showing_.empty(); }
    const std::string& ShowingPlacement() const { return showing_; }
    const std::vector<std::string>& ShownRewarded() const { return shownRewarded_; }
    const std::vector<std::string>& ShownInterstitials() const { return shownInterstitials_; }

    bool IsInterstitialReady() override { return interstitialReady_; }
    bool IsRewardedVideoReady() override { return rewardedReady_; }
    bool ShowInterstitial(std::string_view placement) override;
    bool ShowRewardedVideo(std::string_view placement) override;

private:
    bool interstitialReady_ = false;
    bool rewardedReady_ = false;
    std::string showing_;
    std::vector<std::string> shownRewarded_;
    std::vector<std::string> shownInterstitials_;
};

}  // namespace testing_support
