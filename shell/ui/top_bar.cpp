// The in-game top bar's restart and skip buttons. Both ask the host; an
// accepted tap locks the pair until the element is shown again, and a skip
// unlocks them by itself 2 s of real time later.
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "shell/ui/guarded_click.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

void UIModule::WireTopBarButtons() {
    if (engine::Button* restart = topRestartLevelButton.get()) {
        restart->onClick().Subscribe([this] {
            engine::Button* clicked = topRestartLevelButton.get();
            if (!clicked) return;
            const GuardedClick click{std::nullopt, AudioModule::ButtonState::Neutral};
            click.Raise(*this, *clicked, RestartLevelButtonClicked, {topSkipLevelButton.get()});
        });
    }
    if (engine::Button* skip = topSkipLevelButton.get()) {
        skip->onClick().Subscribe([this] {
            engine::Button* clicked = topSkipLevelButton.get();
            if (!clicked) return;
            const GuardedClick click{std::nullopt, AudioModule::ButtonState::Positive};
            if (click.Raise(*this, *clicked, SkipLevelButtonClicked, {topRestartLevelButton.get()}))
                StartCoroutine(ReEnableTopButtonsRoutine());
        });
    }
}

void UIModule::OnTopRestartButtonShown() {
    if (engine::Button* button = topRestartLevelButton.get()) button->SetInteractable(true);
}

void UIModule::OnTopSkipLevelButtonShown() {
    if (engine::Button* button = topSkipLevelButton.get()) button->SetInteractable(true);
}

}  // namespace MorvaneNamespace
