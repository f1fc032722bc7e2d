// The next-unlock panel: shows the free item the player earns step by step,
// fills its bar by one step with a percentage label, and when the step
// completes the item plays its unlocked clip, celebrates and offers to
// equip it. The bar fills on game time (it stands still while the game is
// paused); the pause before it starts is real time.
#include <algorithm>

#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/integer_text.h"
#include "shell/core/morvane.h"
#include "shell/services/audio_module.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

// One step of progress takes about 1.65 s of game time.
constexpr float kFillPerSecond = 0.6049607f;
constexpr float kPauseBeforeFill = 1.0f;

void SetObjectActive(const engine::Component* component, bool active) {
    if (component) component->gameObject()->SetActive(active);
}

}  // namespace

// A set handle does not prove a running fill: ShowNextUnlockRoutine clears it on its last line,
// but a routine stopped earlier would leave it set, so the scheduler is asked as well.
bool UIModule::IsNextUnlockFilling() const {
    return nextUnlockRoutine && engine::Runtime::Current().routines().IsRunning(nextUnlockRoutine);
}

// ShowNextUnlockRoutine locks on entry and unlocks just before it ends, so a new early exit there
// has to unlock too, or the player could not move on.
void UIModule::LockLevelCompletedNextLevelButton(bool locked) {
    if (engine::Button* next = levelCompletedNextLevelButton.get()) next->SetInteractable(!locked);
}

void UIModule::WireNextUnlockEquipButton() {
    engine::Button* equip = nextUnlockEquipButton.get();
    if (!equip) return;
    equip->onClick().Subscribe([this] {
        // Locked at the first tap so that a second one does not equip the item again;
        // ShowNextUnlockRoutine unlocks it when an item is earned.
        if (engine::Button* button = nextUnlockEquipButton.get()) button->SetInteractable(false);
        ShopModule* shop = Morvane::Shop();
        if (shop && nextUnlock) shop->EquipCustomizationItem(*nextUnlock, shop->AutoSaveFreeUnlockProgress());
        if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(AudioModule::ButtonState::Positive);
    });
}

// Progress may lie between two steps: 1.5 of 4 gives a fill of 0.375, and the cast drops the
// fraction, so the label reads 37%.
void UIModule::SetNextUnlockDisplay(float progress, int total) {
    // No steps at all counts as complete rather than dividing by zero.
    const float fill = total > 0 ? progress / static_cast<float>(total) : 1.0f;
    engine::Image* bar = nextUnlockProgress.get();
    if (bar) bar->SetFillAmount(fill);
    // The label follows the bar's own value when there is a bar; without one the clamp keeps the
    // text within 0% and 100%.
    const float shown = bar ? bar->fillAmount() : std::clamp(fill, 0.0f, 1.0f);
    if (engine::Text* label = nextUnlockProgressText.get())
        IntegerText::SetText(*label, static_cast<int>(shown * 100.0f), {}, "%");
}

// For callers that do not wait. A call during a fill is dropped, while awaiting
// PlayNextUnlockAnimationRoutine waits for that fill to end.
void UIModule::PlayNextUnlockAnimation(int unlockProgressCurrent, int unlockProgressTotal) {
    if (IsNextUnlockFilling()) return;
    StartCoroutine(PlayNextUnlockAnimationRoutine(unlockProgressCurrent, unlockProgressTotal));
}

engine::Routine UIModule::PlayNextUnlockAnimationRoutine(int unlockProgressCurrent, int unlockProgressTotal) {
    // Joins the running fill and returns without asking the shop, which would otherwise be told to
    // advance another step.
    if (IsNextUnlockFilling()) {
        co_await nextUnlockRoutine;
        co_return;
    }
    ShopModule* shop = Morvane::Shop();
    nextUnlock = shop ? shop->GetNextFreeCustomizationItem(true, unlockProgressCurrent,
                                                                    unlockProgressTotal)
                      : nullptr;
    // Without a shop or an item there is nothing to fill, and leaving here means the next-level
    // button is not locked.
    if (!nextUnlock) {
        Hide(UIElementType::NextUnlockPanel);
        co_return;
    }
    Show(UIElementType::NextUnlockPanel);
    nextUnlockRoutine = StartCoroutine(ShowNextUnlockRoutine(unlockProgressCurrent, unlockProgressTotal));
    co_await nextUnlockRoutine;
}

engine::Routine UIModule::ShowNextUnlockRoutine(int unlockProgressCurrent, int unlockProgressTotal) {
    const int total = unlockProgressTotal;
    LockLevelCompletedNextLevelButton(true);

    // Undoes what an earlier earned run leaves behind: a hidden label and padlock, and the
    // unlocked clip and equip button on show.
    SetObjectActive(nextUnlockProgressText.get(), true);
    SetObjectActive(nextUnlockUnlockedAnim.get(), false);
    SetObjectActive(nextUnlockEquipButton.get(), false);
    if (engine::GameObject* padlock = nextUnlockLockIcon.get()) padlock->SetActive(true);

    float u = static_cast<float>(unlockProgressCurrent);
    // The cap keeps a finished item from passing its total. With 2 of 5 the bar runs from 40% to
    // 60%; with 5 of 5 next is also 5, so the loop is skipped and the earned branch follows
    // without a pause.
    const int next = std::min(unlockProgressCurrent + 1, total);
    if (engine::Image* icon = nextUnlockIcon.get(); icon && nextUnlock) icon->SetSprite(nextUnlock->Icon().name);

    SetNextUnlockDisplay(u, total);
    if (u >= static_cast<float>(total)) {
        SetObjectActive(nextUnlockProgressText.get(), false);
    } else {
        co_await BetterWaitForSeconds::WaitRealtime(kPauseBeforeFill);
    }
    while (u < static_cast<float>(next)) {
        SetNextUnlockDisplay(u, total);
        co_await engine::NextFrame{};
        u += kFillPerSecond * engine::Time::deltaTime();
    }
    // The loop ends with u at or past next, a value it does not draw; this puts the bar exactly on
    // the step.
    SetNextUnlockDisplay(static_cast<float>(next), total);

    if (next >= total) {
        // Earned.
        if (engine::Image* bar = nextUnlockProgress.get()) bar->SetFillAmount(1.0f);
        SetObjectActive(nextUnlockProgressText.get(), false);
        if (engine::Animation* unlocked = nextUnlockUnlockedAnim.get()) {
            unlocked->gameObject()->SetActive(true);
            unlocked->Play();
        }
        PlayCelebrationParticles();
        if (engine::GameObject* padlock = nextUnlockLockIcon.get()) padlock->SetActive(false);
        if (engine::Button* equip = nextUnlockEquipButton.get()) {
            equip->SetInteractable(true);
            equip->gameObject()->SetActive(true);
        }
    }
    LockLevelCompletedNextLevelButton(false);
    // Cleared last, once the next-level button is free again; from here IsNextUnlockFilling lets a
    // new fill start.
    nextUnlockRoutine = {};
}

}  // namespace MorvaneNamespace
