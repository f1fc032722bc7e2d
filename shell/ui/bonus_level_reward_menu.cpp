// The bonus-level reward menu: a base coin reward that a rewarded advert
// multiplies, either by where a swinging stick stands over the multiplier
// bar (RotatingStick) or by a fixed multiplier (PredefinedMultiplier).
// Declining moves on to the level-completed menu at once; a paid advert
// credits the shop's coin balance, flies the coins to the counter and
// moves on 1.5 s later. Whichever way out comes first is the only one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/integer_text.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"
#include "shell/services/audio_module.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/level_end_menus.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

constexpr const char* kStickAdvert = "rewarded_bonus1";
constexpr const char* kFixedAdvert = "rewarded_bonus2";
// Seconds both continue buttons stay locked after the menu opens.
constexpr float kContinueLockSeconds = 1.5f;
constexpr float kLeaveDelayAfterReward = 1.5f;
constexpr int kRewardCoinsFlown = 30;
constexpr float kRewardCoinsSpread = 75.0f;

void PlayPositiveClick() {
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(AudioModule::ButtonState::Positive);
}

// Missing buttons are skipped, so callers can pass the result of get() unchecked.
void SetInteractable(engine::Button* button, bool value) {
    if (button) button->SetInteractable(value);
}

void ShowAmount(engine::Text* label, long long amount) {
    if (label) IntegerText::SetText(*label, amount);
}

// The coin flight and the counter take an int; a reward beyond it is
// still credited in full to the shop.
int ClampToInt(int64_t value) {
    // A reward of 3,000,000,000 becomes 2,147,483,647 here.
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Starts at the highest multiplier, the number of limits plus 2, and takes one off for each limit
// the stick has passed. The walk stops at the first limit that still holds the stick, so the
// limits must be in ascending order. With limits {10, 30, 50}, 5 degrees pays x5; 340 degrees
// wraps to -20, passes only the first limit and pays x4; 60 degrees passes all three and pays x2.
// An empty list pays x2.
int UIModule::BonusLevelRewardStickMultiplier(float zDegrees, std::span<const float> angles) {
    // Into [-180, 180]; a stick angle that is not a number stands beyond
    // every limit.
    const float z = std::isfinite(zDegrees) ? std::remainder(zDegrees, 360.0f) : std::numeric_limits<float>::infinity();
    const float magnitude = std::fabs(z);
    int multiplier = static_cast<int>(angles.size()) + 2;
    for (float limit : angles) {
        // The limit itself is inside: a stick standing exactly on it keeps the higher multiplier.
        if (limit >= magnitude) break;
        --multiplier;
    }
    return multiplier;
}

// Switches on the panel of the chosen type and switches off the other. The panels are handled
// separately, so a missing one is logged and the other is still set.
void UIModule::SetBonusLevelRewardMenuType(BonusLevelRewardMenu value) {
    m_bonusLevelRewardMenuType = value;
    if (engine::GameObject* panel = bonusLevelRewardV1.get()) {
        panel->SetActive(value == BonusLevelRewardMenu::RotatingStick);
    } else {
        engine::Log::Error("UIModule: bonusLevelRewardV1 is not assigned", this);
    }
    if (engine::GameObject* panel = bonusLevelRewardV2.get()) {
        panel->SetActive(value == BonusLevelRewardMenu::PredefinedMultiplier);
    } else {
        engine::Log::Error("UIModule: bonusLevelRewardV2 is not assigned", this);
    }
}

// Keeps the base amount that both reward callbacks multiply, and writes it to both labels
// whichever panel is in use.
void UIModule::SetBonusLevelRewardAmount(int value) {
    m_bonusLevelRewardAmount = value;
    ShowAmount(bonusLevelRewardV1Amount.get(), value);
    ShowAmount(bonusLevelRewardV2Amount.get(), value);
}

// The stored value is also what BonusLevelRewardFixedRewardCallback pays, so the caption and the
// payment agree.
void UIModule::SetBonusLevelRewardV2Multiplier(int value) {
    m_bonusLevelRewardV2Multiplier = value;
    if (engine::Text* caption = bonusLevelRewardV2ClaimText.get()) {
        IntegerText::SetText(*caption, value, "x", " CLAIM");
    } else {
        engine::Log::Error("UIModule: bonusLevelRewardV2ClaimText is not assigned", this);
    }
}

// Undoes what the last showing left behind: locked advert buttons, a label that shows the
// multiplied reward, a frozen stick and the flag that closes every way out. Then it starts the
// lock on the continue buttons.
void UIModule::OnBonusLevelRewardMenuShown() {
    SetInteractable(bonusLevelRewardV1AdDummyButton.get(), true);
    SetInteractable(bonusLevelRewardV2AdButton.get(), true);
    ShowAmount(bonusLevelRewardV1Amount.get(), m_bonusLevelRewardAmount);
    ShowAmount(bonusLevelRewardV2Amount.get(), m_bonusLevelRewardAmount);
    if (engine::Animator* stick = bonusLevelRewardBarStick.get()) {
        stick->SetEnabled(true);
        float speed = RemoteFloat(LevelEndRemoteSettings::kBonusStickSpeed, LevelEndRemoteSettings::kBonusStickSpeedDefault);
        if (!std::isfinite(speed)) {
            engine::Log::Warning("Remote setting \"bonus_stick_speed\" is not a number; the stick swings at speed 1", this);
            speed = LevelEndRemoteSettings::kBonusStickSpeedDefault;
        }
        stick->SetSpeed(speed);
    }
    // Both continue handlers, both advert handlers and both reward callbacks return early while
    // this is set, so it must be cleared on each showing.
    bonusLevelRewardGiven = false;
    // Opening the menu again starts the lock over.
    if (bonusLevelRewardContinueRoutine) StopCoroutine(bonusLevelRewardContinueRoutine);
    // The handle is kept so that the next opening can stop this wait. Otherwise a menu opened
    // again after 1 s would have its continue buttons unlocked by the old routine 0.5 s later.
    bonusLevelRewardContinueRoutine = StartCoroutine(EnableBonusLevelRewardContinueButtonsRoutine());
}

engine::Routine UIModule::EnableBonusLevelRewardContinueButtonsRoutine() {
    SetInteractable(bonusLevelRewardV1ContinueButton.get(), false);
    SetInteractable(bonusLevelRewardV2ContinueButton.get(), false);
    co_await BetterWaitForSeconds::WaitRealtime(kContinueLockSeconds);
    // The routine has nothing left to wait for, so its handle is dropped and a later opening does
    // not try to stop it.
    bonusLevelRewardContinueRoutine = {};
    // A way out taken during the wait keeps the continue buttons locked.
    if (bonusLevelRewardGiven) co_return;
    SetInteractable(bonusLevelRewardV1ContinueButton.get(), true);
    SetInteractable(bonusLevelRewardV2ContinueButton.get(), true);
}

// The click sounds even when a way out was already taken, but then does nothing more. Otherwise
// both buttons of this panel are locked and the stick stops before the menu changes.
void UIModule::OnBonusLevelRewardV1ContinueClicked() {
    PlayPositiveClick();
    if (bonusLevelRewardGiven) return;
    SetInteractable(bonusLevelRewardV1ContinueButton.get(), false);
    SetInteractable(bonusLevelRewardV1AdDummyButton.get(), false);
    if (engine::Animator* stick = bonusLevelRewardBarStick.get()) stick->SetEnabled(false);
    DeclineBonusLevelReward();
}

// The same steps as for the first panel, without a stick to stop.
void UIModule::OnBonusLevelRewardV2ContinueClicked() {
    PlayPositiveClick();
    if (bonusLevelRewardGiven) return;
    SetInteractable(bonusLevelRewardV2ContinueButton.get(), false);
    SetInteractable(bonusLevelRewardV2AdButton.get(), false);
    DeclineBonusLevelReward();
}

// Both callers have already checked that no way out was taken. Setting the flag here also shuts
// out an advert that pays late, as its callback returns without giving anything. The next
// interstitial is skipped only when the remote setting says so; by default it is not.
void UIModule::DeclineBonusLevelReward() {
    Hide(UIElementType::BonusLevelRewardMenu);
    Show(UIElementType::LevelCompletedMenu);
    bonusLevelRewardGiven = true;
    if (RemoteBool(LevelEndRemoteSettings::kBonusContinueSkipInterstitial, false)) SkipNextInterstitialAd();
}

// The button's own state is tested by hand: a locked button returns before the click sound, while
// a missing one does not block the advert.
void UIModule::OnBonusLevelRewardV1AdPointerDown() {
    engine::Button* dummy = bonusLevelRewardV1AdDummyButton.get();
    if (dummy && !dummy->interactable()) return;
    PlayPositiveClick();
    // Checked before anything is locked, so a press with no advert ready leaves the button usable
    // and the stick swinging.
    if (bonusLevelRewardGiven || !IsRewardedAdAvailable()) return;
    SetInteractable(dummy, false);
    // The stick freezes where the finger caught it; that is what the advert pays.
    if (engine::Animator* stick = bonusLevelRewardBarStick.get()) stick->SetEnabled(false);
    // The advert answers later, when this module may be gone. The callback therefore holds a Ref
    // and looks the module up again instead of capturing this.
    const engine::Ref<UIModule> self(this);
    if (AdsModule* ads = Morvane::Ads()) {
        ads->ShowRewardedAd(
            [self](const AdsModule::RewardedAdReward&) {
                if (UIModule* module = self.get()) module->BonusLevelRewardStickRewardCallback();
            },
            kStickAdvert);
    }
}

// Nothing is locked here. The flag is set only once a reward is given, so an advert that ends
// without one leaves the menu as it was.
void UIModule::OnBonusLevelRewardV2AdClicked() {
    PlayPositiveClick();
    if (bonusLevelRewardGiven || !IsRewardedAdAvailable()) return;
    const engine::Ref<UIModule> self(this);
    if (AdsModule* ads = Morvane::Ads()) {
        ads->ShowRewardedAd(
            [self](const AdsModule::RewardedAdReward&) {
                if (UIModule* module = self.get()) module->BonusLevelRewardFixedRewardCallback();
            },
            kFixedAdvert);
    }
}

// Reads the stick's angle only now, when the advert pays. That gives the caught position because
// the pointer-down handler disabled the animator before it asked for the advert.
void UIModule::BonusLevelRewardStickRewardCallback() {
    if (bonusLevelRewardGiven) return;
    int multiplier = 2;
    if (const engine::Animator* stick = bonusLevelRewardBarStick.get()) {
        multiplier = BonusLevelRewardStickMultiplier(stick->transform()->localEulerAngles().z,
                                                     bonusLevelRewardBarStickAngles);
    } else {
        engine::Log::Error("UIModule: bonusLevelRewardBarStick is not assigned; the reward pays the lowest multiplier",
                           this);
    }
    // One factor is widened before multiplying, so the product is worked out in 64 bits: 5 x
    // 1,000,000,000 would not fit an int.
    GiveBonusLevelReward(static_cast<int64_t>(multiplier) * m_bonusLevelRewardAmount,
                         bonusLevelRewardV1ContinueButton.get(), bonusLevelRewardV1Amount.get());
}

void UIModule::BonusLevelRewardFixedRewardCallback() {
    if (bonusLevelRewardGiven) return;
    GiveBonusLevelReward(static_cast<int64_t>(m_bonusLevelRewardAmount) * m_bonusLevelRewardV2Multiplier,
                         bonusLevelRewardV2ContinueButton.get(), bonusLevelRewardV2Amount.get());
}

// Pays the reward and leaves the menu; shared by both panels, which pass their own continue button
// and label. Either may be null.
void UIModule::GiveBonusLevelReward(int64_t reward, engine::Button* continueButton, engine::Text* amountLabel) {
    SetInteractable(continueButton, false);
    ShowAmount(amountLabel, static_cast<long long>(reward));
    // The shop gets the full 64-bit reward here, before any coin flies, so the credit does not
    // wait for the flight.
    if (ShopModule* shop = Morvane::Shop()) shop->IncrementCoins(reward, true);
    SkipNextInterstitialAd();
    // The coins fly from the amount the player was just paid.
    engine::Vector2 from = engine::Vector2::zero();
    const engine::Component* origin = amountLabel;
    // Without a label the coins start at the menu itself, and without that at the screen's zero
    // point.
    if (!origin)
        if (const UIElement* menu = Find(UIElementType::BonusLevelRewardMenu)) origin = menu->NavigationHandler();
    if (origin) {
        const engine::Vector3 p = origin->transform()->position();
        from = {p.x, p.y};
    }
    SpawnCollectedCoins(from, kRewardCoinsFlown, ClampToInt(reward), 1.0f, kRewardCoinsSpread);
    PlayCelebrationParticles();
    // Hide and Show get the same delay, so the menus change over together and the coins have time
    // to fly first.
    Hide(UIElementType::BonusLevelRewardMenu, UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kLeaveDelayAfterReward);
    Show(UIElementType::LevelCompletedMenu, UI_ELEMENTS_DEFAULT_TOGGLE_DURATION, kLeaveDelayAfterReward);
    // From here on a second reward or a decline returns early, and the routine that unlocks the
    // continue buttons ends without doing so.
    bonusLevelRewardGiven = true;
}

}  // namespace MorvaneNamespace
