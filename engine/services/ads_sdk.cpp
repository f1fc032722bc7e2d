/*
 * Keeps one process-wide state that the functions here read and change. Show requests go to the
 * attached network, if there is one, and are journalled with its answer; the Simulate functions
 * carry reports the other way, to the listeners. A banner takes two steps: DisplayBanner only
 * notes the request, and SimulateBannerLoaded then marks it shown and tells the listener.
 */
#include "engine/services/ads_sdk.h"

#include <cmath>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/services/sdk_journal.h"

namespace engine {

namespace {

struct SdkState {
    AdsSdk::RewardListener onReward;
    AdsSdk::BannerListener onBanner;
    bool bannerRequested = false;
    bool bannerShown = false;
    AdsSdk::BannerPosition bannerPosition = AdsSdk::BannerPosition::Bottom;
    int interstitialQueries = 0;
    int rewardedQueries = 0;
    AdsSdk::AdvertNetwork* network = nullptr;
};

// Built on the first call, so it can be used during static initialisation too. Access to the
// fields takes no lock.
SdkState& Sdk() {
    static SdkState state;
    return state;
}

// `what` appears in the log only for exceptions not derived from std::exception.
template <class F>
void Guarded(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Exception(std::string("Unknown exception in the adverts SDK's ") + what);
    }
}

// The state changes before the listener runs, so a listener that calls back in sees the new one.
// The position passed on is the stored one.
void ReportBanner(bool isShown, float heightInPixels) {
    SdkState& s = Sdk();
    s.bannerShown = isShown;
    if (s.onBanner) Guarded("banner listener", [&] { s.onBanner(isShown, s.bannerPosition, heightInPixels); });
}

}  // namespace

namespace AdsSdk {

std::string_view ToString(BannerPosition position) {
    switch (position) {
        case BannerPosition::Top: return "top";
        case BannerPosition::Bottom: return "bottom";
    }
    // Reached only by a value cast from a number outside the enum.
    return "unknown";
}

void AttachNetwork(AdvertNetwork* network) { Sdk().network = network; }
AdvertNetwork* AttachedNetwork() { return Sdk().network; }

bool IsInterstitialReady() {
    SdkState& s = Sdk();
    ++s.interstitialQueries;
    return s.network && s.network->IsInterstitialReady();
}

bool IsRewardedVideoAvailable() {
    SdkState& s = Sdk();
    ++s.rewardedQueries;
    return s.network && s.network->IsRewardedVideoReady();
}

int InterstitialReadyQueries() { return Sdk().interstitialQueries; }
int RewardedAvailableQueries() { return Sdk().rewardedQueries; }

void ShowInterstitial(std::string_view placement) {
    AdvertNetwork* network = Sdk().network;
    const bool shown = network && network->ShowInterstitial(placement);
    SdkJournal::Record("ads", "show_interstitial", {{"placement", placement}, {"shown", shown}});
}

// Journalled after the network answers, so a reward reported from inside its call comes before
// this record.
void ShowRewardedVideo(std::string_view placement) {
    AdvertNetwork* network = Sdk().network;
    const bool shown = network && network->ShowRewardedVideo(placement);
    SdkJournal::Record("ads", "show_rewarded_video", {{"placement", placement}, {"shown", shown}});
}

void DisplayBanner(BannerPosition position) {
    SdkState& s = Sdk();
    SdkJournal::Record("ads", "display_banner", {{"position", ToString(position)}});
    // Must run before the position changes, so that the listener hears which banner went away.
    // Moving from Bottom to Top reports (false, Bottom, 0), and the banner then has to load again;
    // asking for the same position leaves a shown one up.
    if (s.bannerShown && s.bannerPosition != position) ReportBanner(false, 0.0f);
    s.bannerRequested = true;
    s.bannerPosition = position;
}

void HideBanner() {
    SdkState& s = Sdk();
    SdkJournal::Record("ads", "hide_banner");
    s.bannerRequested = false;
    // Hiding a banner that never loaded is journalled but not reported.
    if (s.bannerShown) ReportBanner(false, 0.0f);
}

void SetRewardListener(RewardListener listener) { Sdk().onReward = std::move(listener); }
void SetBannerListener(BannerListener listener) { Sdk().onBanner = std::move(listener); }

void SimulateReward(std::string_view placement, std::string_view currency, int amount) {
    SdkState& s = Sdk();
    SdkJournal::Record("ads", "reward", {{"placement", placement}, {"currency", currency}, {"amount", amount}});
    if (s.onReward) Guarded("reward listener", [&] { s.onReward(placement, currency, amount); });
}

void SimulateBannerLoaded(float heightInPixels) {
    SdkState& s = Sdk();
    if (!s.bannerRequested) {
        Log::Warning("No banner is asked for; the simulated banner load is ignored");
        return;
    }
    // A height of 0 is accepted. A load while the banner already shows is reported again with its
    // new height.
    if (!std::isfinite(heightInPixels) || heightInPixels < 0.0f) {
        Log::Error("Banner height " + std::to_string(heightInPixels) + " is not a size in pixels; load ignored");
        return;
    }
    SdkJournal::Record("ads", "banner_loaded",
                       {{"position", ToString(s.bannerPosition)}, {"height_in_pixels", heightInPixels}});
    ReportBanner(true, heightInPixels);
}

// Drops the listeners without reporting a shown banner as hidden; the network is only detached, as
// the caller owns it.
void Reset() { Sdk() = SdkState{}; }

}  // namespace AdsSdk

}  // namespace engine
