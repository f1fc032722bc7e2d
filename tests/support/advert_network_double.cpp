/*
 * Grants the SDK's show requests only while that kind of advert is ready, and records each
 * placement shown. A show uses up its readiness. A rewarded placement stays on screen until the
 * test reports it watched or failed, while an interstitial leaves only its record.
 */
#include "tests/support/advert_network_double.h"

#include <gtest/gtest.h>

namespace testing_support {

AdvertNetworkDouble::AdvertNetworkDouble() { engine::AdsSdk::AttachNetwork(this); }

AdvertNetworkDouble::~AdvertNetworkDouble() {
    if (engine::AdsSdk::AttachedNetwork() == this) engine::AdsSdk::AttachNetwork(nullptr);
}

void AdvertNetworkDouble::AdvertIsReady(bool rewarded, bool interstitial) {
    rewardedReady_ = rewarded;
    interstitialReady_ = interstitial;
}

bool AdvertNetworkDouble::ShowInterstitial(std::string_view placement) {
    if (!interstitialReady_) return false;
    interstitialReady_ = false;
    shownInterstitials_.emplace_back(placement);
    return true;
}

bool AdvertNetworkDouble::ShowRewardedVideo(std::string_view placement) {
    if (!rewardedReady_) return false;
    rewardedReady_ = false;
    showing_.assign(placement);
    shownRewarded_.emplace_back(placement);
    return true;
}

void AdvertNetworkDouble::AdvertWasWatched(std::string_view currency, int amount) {
    if (showing_.empty()) {
        ADD_FAILURE() << "AdvertWasWatched without a rewarded advert on screen";
        return;
    }
    // The screen is cleared before the reward is reported, so code reached from that report
    // already finds no advert showing.
    const std::string placement = std::move(showing_);
    showing_.clear();
    engine::AdsSdk::SimulateReward(placement, currency, amount);
}

void AdvertNetworkDouble::AdvertFailed() { showing_.clear(); }

}  // namespace testing_support
