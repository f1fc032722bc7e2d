// The level-completed menu. ShowButtons waits for a replay or next-level
// tap; ShowTextThenFadeOut shows its text and asks for the next level a
// second later; DirectFadeOut asks at once, inside the show.
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/services/audio_module.h"
#include "shell/ui/guarded_click.h"
#include "shell/ui/level_end_menus.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {
constexpr float kTextShownSeconds = 1.0f;
}

// Keeps the type for OnLevelCompletedMenuShown and the routine it starts, and fits the menu to it.
// The text is off only for DirectFadeOut, the buttons are on only for ShowButtons. A missing part
// is logged and the others are still set.
void UIModule::SetLevelCompleteMenuType(LevelCompleteMenu value) {
    m_levelCompleteMenuType = value;
    if (engine::Text* text = levelCompletedText.get()) {
        text->SetEnabled(value != LevelCompleteMenu::DirectFadeOut);
    } else {
        engine::Log::Error("UIModule: levelCompletedText is not assigned", this);
    }
    const bool buttons = value == LevelCompleteMenu::ShowButtons;
    if (engine::Button* button = levelCompletedRestartButton.get()) {
        button->gameObject()->SetActive(buttons);
    } else {
        engine::Log::Error("UIModule: levelCompletedRestartButton is not assigned", this);
    }
    if (engine::Button* button = levelCompletedNextLevelButton.get()) {
        button->gameObject()->SetActive(buttons);
    } else {
        engine::Log::Error("UIModule: levelCompletedNextLevelButton is not assigned", this);
    }
}

// An accepted click leaves both menu buttons locked, so each showing has to unlock them.
void UIModule::OnLevelCompletedMenuShown() {
    if (engine::Button* button = levelCompletedRestartButton.get()) button->SetInteractable(true);
    if (engine::Button* button = levelCompletedNextLevelButton.get()) button->SetInteractable(true);
    // The top-bar buttons are locked as well as hidden, so the finished level cannot be restarted
    // or skipped from there.
    if (engine::Button* button = topRestartLevelButton.get()) {
        button->SetInteractable(false);
        Hide(UIElementType::TopRestartButton);
    }
    if (engine::Button* button = topSkipLevelButton.get()) {
        button->SetInteractable(false);
        Hide(UIElementType::TopSkipLevelButton);
    }
    if (m_levelCompleteMenuType != LevelCompleteMenu::ShowButtons) StartCoroutine(ContinueToNextLevelRoutine());
}

// Only ShowTextThenFadeOut waits. DirectFadeOut never reaches the co_await and goes straight on to
// the event.
engine::Routine UIModule::ContinueToNextLevelRoutine() {
    if (m_levelCompleteMenuType == LevelCompleteMenu::ShowTextThenFadeOut)
        co_await BetterWaitForSeconds::WaitRealtime(kTextShownSeconds);
    // The answer is not used here: unlike a tap, this request locks no button and plays no sound.
    RaiseIfHandled(NextLevelButtonClicked, this);
}

// An accepted restart locks the next-level button too, so the host cannot be asked for both.
void UIModule::OnLevelCompletedRestartClicked() {
    engine::Button* clicked = levelCompletedRestartButton.get();
    if (!clicked) return;
    const GuardedClick click{UIElementType::LevelCompletedMenu, AudioModule::ButtonState::Neutral};
    click.Raise(*this, *clicked, RestartLevelButtonClicked, {levelCompletedNextLevelButton.get()});
}

// The mirror of the restart click: acceptance locks the restart button, and the sound is the
// positive one.
void UIModule::OnLevelCompletedNextLevelClicked() {
    engine::Button* clicked = levelCompletedNextLevelButton.get();
    if (!clicked) return;
    const GuardedClick click{UIElementType::LevelCompletedMenu, AudioModule::ButtonState::Positive};
    click.Raise(*this, *clicked, NextLevelButtonClicked, {levelCompletedRestartButton.get()});
}

}  // namespace MorvaneNamespace
