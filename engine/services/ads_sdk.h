#pragma once
// Stand-in for the advert mediation SDK: availability of interstitial and
// rewarded adverts, showing them by placement, and a banner at the top or
// bottom of the screen. No advert network is attached, so nothing ever
// loads: both availability queries answer no, a show request is refused,
// and a banner that was asked for never appears. Requests are recorded in
// the SDK journal (sdk "ads"); nothing leaves the machine.
//
// What the SDK reports back (a reward earned, the banner shown or hidden)
// goes to the one listener of each kind; the adverts facade installs them.
// Listeners run inside a guard: an exception they throw is logged.
//
// An advert network can be attached behind the SDK (tests attach a double
// that plays a network's answers; nothing in the product attaches one).
// While one is attached, availability and show requests go to it, and it
// reports what the player earned through SimulateReward.
#include <cstdint>
#include <functional>
#include <string_view>

namespace engine {

namespace AdsSdk {

enum class BannerPosition : int32_t { Top = 0, Bottom = 1 };

std::string_view ToString(BannerPosition position);

// What a network behind the SDK answers.
class AdvertNetwork {
public:
    virtual ~AdvertNetwork() = default;
    virtual bool IsInterstitialReady() = 0;
    virtual bool IsRewardedVideoReady() = 0;
    // True when the advert starts to show.
    virtual bool ShowInterstitial(std::string_view placement) = 0;
    virtual bool ShowRewardedVideo(std::string_view placement) = 0;
};

// Attaches a network (null detaches it); the caller keeps it alive while
// attached.
void AttachNetwork(AdvertNetwork* network);
AdvertNetwork* AttachedNetwork();

using RewardListener = std::function<void(std::string_view placement, std::string_view currency, int amount)>;
using BannerListener = std::function<void(bool isShown, BannerPosition position, float heightInPixels)>;

// Availability queries may be asked every frame, so they are counted
// rather than journalled.
bool IsInterstitialReady();
bool IsRewardedVideoAvailable();
int InterstitialReadyQueries();
int RewardedAvailableQueries();

// Without a network both are refused: no advert is ever loaded, so no
// reward follows.
void ShowInterstitial(std::string_view placement);
void ShowRewardedVideo(std::string_view placement);
// Asks for a banner; it would appear once one has loaded.
void DisplayBanner(BannerPosition position);
void HideBanner();

void SetRewardListener(RewardListener listener);
void SetBannerListener(BannerListener listener);

// Behaviour of the stand-in, for tests and tools that need to play what a
// network would report. The stand-in never does either by itself.
// The SDK reports an earned reward for `placement`.
void SimulateReward(std::string_view placement, std::string_view currency, int amount);
// The banner last asked for has loaded and shows, `heightInPixels` tall;
// ignored (with a warning) while no banner is asked for.
void SimulateBannerLoaded(float heightInPixels);

// Back to a fresh SDK: no listeners, no network, no banner asked for,
// counters at 0.
void Reset();

}  // namespace AdsSdk

}  // namespace engine
