// The level-failed menu. RestartOnly offers a restart; AllowSkip adds a
// countdown that moves on to the next level by itself, a continue button
// that does so at once and a retry paid by a rewarded advert. The menu
// asks the host and reacts to its answer; it never restarts or skips the
// level itself.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"
#include "shell/services/audio_module.h"
#include "shell/ui/guarded_click.h"
#include "shell/ui/level_end_menus.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

constexpr const char* kAppearAdvancedState = "LevelFailedPanelAppearAdvancedVariant";
constexpr const char* kRetryAdvert = "level_fail_v2_retry";
// The outline runs this far ahead of the countdown.
constexpr float kOutlineLead = 0.015f;
// Buttons the appear animation has not yet faded in do not react.
constexpr float kVisibleAlpha = 0.1f;

bool MissingOrInteractable(const engine::Button* button) { return !button || button->interactable(); }

void SetInteractable(engine::Button* button, bool value) {
    if (button) button->SetInteractable(value);
}

// The countdown's length; a value that cannot be a duration falls back to
// the default instead of leaving the menu counting forever.
float CountdownSeconds(const engine::Object* context) {
    const float seconds = RemoteFloat(LevelEndRemoteSettings::kFailTimer, LevelEndRemoteSettings::kFailTimerDefault);
    if (std::isfinite(seconds) && seconds >= 0.0f) return seconds;
    engine::Log::Warning("Remote setting \"fail_v2_timer\" is not a duration; the level-failed countdown uses " +
                             std::to_string(LevelEndRemoteSettings::kFailTimerDefault) + " s",
                         context);
    return LevelEndRemoteSettings::kFailTimerDefault;
}

}  // namespace

void UIModule::SetLevelFailedMenuType(LevelFailedMenu value) {
    m_levelFailedMenuType = value;
    if (engine::Animation* panel = levelFailedRestartOnlyModeAnim.get()) {
        panel->gameObject()->SetActive(value == LevelFailedMenu::RestartOnly);
    } else {
        engine::Log::Error("UIModule: levelFailedRestartOnlyModeAnim is not assigned", this);
    }
    if (engine::Animator* panel = levelFailedAllowSkipModeAnim.get()) {
        panel->gameObject()->SetActive(value == LevelFailedMenu::AllowSkip);
    } else {
        engine::Log::Error("UIModule: levelFailedAllowSkipModeAnim is not assigned", this);
    }
}

void UIModule::OnLevelFailedMenuShown() {
    SetInteractable(levelFailedRestartButton.get(), true);
    SetInteractable(levelFailedRestartButtonRewarded.get(), true);
    SetInteractable(levelFailedContinueButton.get(), true);
    switch (m_levelFailedMenuType) {
        case LevelFailedMenu::RestartOnly:
            if (engine::Animation* panel = levelFailedRestartOnlyModeAnim.get()) panel->Play();
            break;
        case LevelFailedMenu::AllowSkip:
            // The menu's own buttons replace the top bar's; their elements
            // stay logically shown.
            if (engine::Button* button = topRestartLevelButton.get()) button->gameObject()->SetActive(false);
            if (engine::Button* button = topSkipLevelButton.get()) button->gameObject()->SetActive(false);
            // Showing the menu again starts the countdown over rather than
            // running two at once.
            StopLevelFailedCountdown();
            levelFailedAdvancedRoutine = StartCoroutine(LevelFailedAdvancedAnimationRoutine());
            break;
    }
}

void UIModule::OnLevelFailedMenuHidden() { StopLevelFailedCountdown(); }

void UIModule::StopLevelFailedCountdown() {
    if (levelFailedAdvancedRoutine) StopCoroutine(levelFailedAdvancedRoutine);
    levelFailedAdvancedRoutine = {};
}

bool UIModule::IsLevelFailedCountdownRunning() const {
    return levelFailedAdvancedRoutine && engine::Runtime::Current().routines().IsRunning(levelFailedAdvancedRoutine);
}

engine::Routine UIModule::LevelFailedAdvancedAnimationRoutine() {
    engine::Image* countdown = levelFailedCountdown.get();
    engine::Image* outline = levelFailedCountdownOutline.get();
    if (countdown) countdown->SetFillAmount(1.0f);
    if (outline) outline->SetFillAmount(1.0f);

    if (engine::Animator* panel = levelFailedAllowSkipModeAnim.get()) {
        panel->Play(kAppearAdvancedState, 0, 0.0f);
        co_await BetterWaitForSeconds::WaitRealtime(panel->GetCurrentAnimatorStateInfo(0).length);
    }

    const float seconds = CountdownSeconds(this);
    const float rate = seconds > 0.0f ? 1.0f / seconds : std::numeric_limits<float>::infinity();
    float fill = 1.0f;
    for (;;) {
        if (fill <= 0.0f) {
            levelFailedAdvancedRoutine = {};
            // Exactly as a tap: the continue handler keeps all its guards.
            if (engine::Button* button = levelFailedContinueButton.get()) button->onClick().Invoke();
            co_return;
        }
        // Frozen while either button is locked (an accepted tap, an advert).
        if (MissingOrInteractable(levelFailedRestartButtonRewarded.get()) &&
            MissingOrInteractable(levelFailedContinueButton.get())) {
            const float step = rate * engine::Time::unscaledDeltaTime();
            fill = std::isfinite(step) ? std::max(0.0f, fill - step) : 0.0f;
            if (engine::Image* image = levelFailedCountdown.get()) image->SetFillAmount(fill);
            if (engine::Image* image = levelFailedCountdownOutline.get())
                image->SetFillAmount(std::min(1.0f, fill + kOutlineLead));
        }
        co_await engine::NextFrame{};
    }
}

void UIModule::OnLevelFailedRestartClicked() {
    engine::Button* clicked = levelFailedRestartButton.get();
    if (!clicked) return;
    const GuardedClick click{UIElementType::LevelFailedMenu, AudioModule::ButtonState::Neutral};
    click.Raise(*this, *clicked, RestartLevelButtonClicked, {topRestartLevelButton.get(), topSkipLevelButton.get()});
}

void UIModule::OnLevelFailedContinueClicked() {
    engine::Button* clicked = levelFailedContinueButton.get();
    if (!clicked) return;
    const engine::Text* label = clicked->gameObject()->GetComponent<engine::Text>();
    if (!label || label->color().a <= kVisibleAlpha) return;
    const GuardedClick click{UIElementType::LevelFailedMenu, AudioModule::ButtonState::Neutral};
    if (!click.Raise(*this, *clicked, NextLevelButtonClicked,
                     {levelFailedRestartButtonRewarded.get(), topRestartLevelButton.get(), topSkipLevelButton.get()}))
        return;
    StopLevelFailedCountdown();
    if (RemoteBool(LevelEndRemoteSettings::kFailSkipInterstitial, false)) SkipNextInterstitialAd();
}

void UIModule::OnLevelFailedRestartRewardedClicked() {
    engine::Button* clicked = levelFailedRestartButtonRewarded.get();
    if (!clicked) return;
    if (!IsVisible(UIElementType::LevelFailedMenu) || !clicked->interactable()) return;
    if (!IsRewardedAdAvailable()) return;
    const engine::Image* image = clicked->gameObject()->GetComponent<engine::Image>();
    if (!image || image->color().a <= kVisibleAlpha) return;
    StopLevelFailedCountdown();
    const engine::Ref<UIModule> self(this);
    if (AdsModule* ads = Morvane::Ads()) {
        ads->ShowRewardedAd(
            [self](const AdsModule::RewardedAdReward&) {
                if (UIModule* module = self.get()) module->LevelFailedRetryRewardCallback();
            },
            kRetryAdvert);
    }
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(AudioModule::ButtonState::Neutral);
}

void UIModule::LevelFailedRetryRewardCallback() {
    SetInteractable(levelFailedContinueButton.get(), false);
    SetInteractable(topRestartLevelButton.get(), false);
    SetInteractable(topSkipLevelButton.get(), false);
    RaiseIfHandled(RestartLevelButtonClicked, this);
    SkipNextInterstitialAd();
}

}  // namespace MorvaneNamespace
