#pragma once
// What the level-failed, level-completed and bonus-reward menus share: the
// remote settings they read and the way they ask the host without a
// guarded click (automatic moves on, advert rewards).
#include <string_view>

#include "shell/ui/button_click_delegate.h"

namespace engine {
class Object;
}

namespace MorvaneNamespace {

namespace LevelEndRemoteSettings {
// Seconds of the level-failed countdown.
inline constexpr std::string_view kFailTimer = "fail_v2_timer";
inline constexpr float kFailTimerDefault = 5.0f;
// An accepted continue on the failed menu skips the next interstitial.
inline constexpr std::string_view kFailSkipInterstitial = "fail_v2_skip_interstitial";
// Speed of the bonus stick's animator each time the bonus menu opens.
inline constexpr std::string_view kBonusStickSpeed = "bonus_stick_speed";
inline constexpr float kBonusStickSpeedDefault = 1.0f;
// Declining the bonus reward skips the next interstitial.
inline constexpr std::string_view kBonusContinueSkipInterstitial = "bonus_continue_skip_interstitial";
}  // namespace LevelEndRemoteSettings

// A remote value through the analytics module, or the default without one.
float RemoteFloat(std::string_view key, float defaultValue);
bool RemoteBool(std::string_view key, bool defaultValue);

// Raises the host event when a handler is attached; the answer is not
// used. A handler that throws is logged.
void RaiseIfHandled(ButtonClickDelegate& hostEvent, const engine::Object* context);

// Asks the adverts module to skip its next interstitial, if there is one.
void SkipNextInterstitialAd();
// Whether the adverts module has a rewarded advert to show now.
bool IsRewardedAdAvailable();

}  // namespace MorvaneNamespace
