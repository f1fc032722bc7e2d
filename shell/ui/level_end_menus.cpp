// Authored fields and button wiring of the level-failed, level-completed
// and bonus-reward menus, and the helpers they share.
#include "shell/ui/level_end_menus.h"

#include <exception>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/guarded_call.h"
#include "shell/core/morvane.h"
#include "shell/core/pointer_event_listener.h"
#include "shell/services/ads_module.h"
#include "shell/services/analytics_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

// The module is looked up on each call, so the same key can give another value later. The value is
// passed on unchecked; a caller that needs a range tests it itself, as CountdownSeconds does for
// the fail timer.
float RemoteFloat(std::string_view key, float defaultValue) {
    const AnalyticsModule* analytics = Morvane::Analytics();
    return analytics ? analytics->GetRemoteFloatValue(key, defaultValue) : defaultValue;
}

// The default decides what happens without analytics: OnLevelFailedContinueClicked passes false,
// so the interstitial is then not skipped.
bool RemoteBool(std::string_view key, bool defaultValue) {
    const AnalyticsModule* analytics = Morvane::Analytics();
    return analytics ? analytics->GetRemoteBoolValue(key, defaultValue) : defaultValue;
}

// The guard matters to callers with work left to do: LevelFailedRetryRewardCallback still has to
// skip an interstitial after this returns.
void RaiseIfHandled(ButtonClickDelegate& hostEvent, const engine::Object* context) {
    if (hostEvent.empty()) return;
    CallGuarded("A level button handler", context, [&] { hostEvent.Invoke(); });
}

void SkipNextInterstitialAd() {
    if (AdsModule* ads = Morvane::Ads()) ads->SkipNextInterstitialAd();
}

// No adverts module counts as no advert, since && stops before the null pointer is used. The
// rewarded retry asks this before it stops the countdown, so a tap with no advert ready leaves the
// countdown running.
bool IsRewardedAdAvailable() {
    AdsModule* ads = Morvane::Ads();
    return ads && ads->IsRewardedAdAvailable();
}

// Each string is the name a field is declared under and is separate from the C++ member, so
// renaming one does not rename the other. The run of parentheses is one chained expression: each
// pair goes to the result of the call before it.
void UIModule::DeclareLevelEndMenuFields(engine::Fields<UIModule>& f) {
    f("levelFailedRestartOnlyModeAnim", &UIModule::levelFailedRestartOnlyModeAnim)(
        "levelFailedAllowSkipModeAnim", &UIModule::levelFailedAllowSkipModeAnim)(
        "levelFailedRestartButton", &UIModule::levelFailedRestartButton)(
        "levelFailedRestartButtonRewarded", &UIModule::levelFailedRestartButtonRewarded)(
        "levelFailedContinueButton", &UIModule::levelFailedContinueButton)(
        "levelFailedCountdown", &UIModule::levelFailedCountdown)(
        "levelFailedCountdownOutline", &UIModule::levelFailedCountdownOutline);
    // levelCompletedNextLevelButton is declared with the next-unlock panel,
    // which locks it while the panel fills.
    f("levelCompletedRestartButton", &UIModule::levelCompletedRestartButton)(
        "levelCompletedText", &UIModule::levelCompletedText);
    f("bonusLevelRewardV1", &UIModule::bonusLevelRewardV1)("bonusLevelRewardV2", &UIModule::bonusLevelRewardV2)(
        "bonusLevelRewardV1Amount", &UIModule::bonusLevelRewardV1Amount)(
        "bonusLevelRewardV2Amount", &UIModule::bonusLevelRewardV2Amount)(
        "bonusLevelRewardV2ClaimText", &UIModule::bonusLevelRewardV2ClaimText)(
        "bonusLevelRewardV1AdButton", &UIModule::bonusLevelRewardV1AdButton)(
        "bonusLevelRewardV2AdButton", &UIModule::bonusLevelRewardV2AdButton)(
        "bonusLevelRewardV1ContinueButton", &UIModule::bonusLevelRewardV1ContinueButton)(
        "bonusLevelRewardV2ContinueButton", &UIModule::bonusLevelRewardV2ContinueButton)(
        "bonusLevelRewardBarStick", &UIModule::bonusLevelRewardBarStick)(
        "bonusLevelRewardBarStickAngles", &UIModule::bonusLevelRewardBarStickAngles)(
        "m_bonusLevelRewardAmount", &UIModule::m_bonusLevelRewardAmount)(
        "m_bonusLevelRewardV2Multiplier", &UIModule::m_bonusLevelRewardV2Multiplier);
}

// The handlers capture the module by plain pointer, so it must be alive whenever one of these
// buttons fires. Unassigned buttons are skipped. Nothing here checks for earlier wiring, so this
// is meant to run once per module.
void UIModule::WireLevelEndMenuButtons() {
    if (engine::Button* button = levelFailedRestartButton.get())
        button->onClick().Subscribe([this] { OnLevelFailedRestartClicked(); });
    // The countdown moves on through here too: at zero LevelFailedAdvancedAnimationRoutine invokes
    // this same onClick, so without the subscription an expired countdown would do nothing.
    if (engine::Button* button = levelFailedContinueButton.get())
        button->onClick().Subscribe([this] { OnLevelFailedContinueClicked(); });
    // The tap only requests the advert; the restart is raised later, by
    // LevelFailedRetryRewardCallback, once the reward is given.
    if (engine::Button* button = levelFailedRestartButtonRewarded.get())
        button->onClick().Subscribe([this] { OnLevelFailedRestartRewardedClicked(); });

    if (engine::Button* button = levelCompletedRestartButton.get())
        button->onClick().Subscribe([this] { OnLevelCompletedRestartClicked(); });
    if (engine::Button* button = levelCompletedNextLevelButton.get())
        button->onClick().Subscribe([this] { OnLevelCompletedNextLevelClicked(); });

    // The stick's advert button reacts on touch-down, so the stick stops
    // where the finger caught it; its button only lends its look and lock.
    if (PointerEventListener* listener = bonusLevelRewardV1AdButton.get()) {
        // Taken from the listener's own game object and kept for later. No onClick is subscribed
        // on it here, so one touch is not handled twice.
        bonusLevelRewardV1AdDummyButton = listener->gameObject()->GetComponent<engine::Button>();
        listener->PointerDown.Subscribe([this](engine::PointerEventData&) { OnBonusLevelRewardV1AdPointerDown(); });
    }
    if (engine::Button* button = bonusLevelRewardV2AdButton.get())
        button->onClick().Subscribe([this] { OnBonusLevelRewardV2AdClicked(); });
    if (engine::Button* button = bonusLevelRewardV1ContinueButton.get())
        button->onClick().Subscribe([this] { OnBonusLevelRewardV1ContinueClicked(); });
    if (engine::Button* button = bonusLevelRewardV2ContinueButton.get())
        button->onClick().Subscribe([this] { OnBonusLevelRewardV2ContinueClicked(); });
}

}  // namespace MorvaneNamespace
