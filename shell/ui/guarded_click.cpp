/*
 * Puts a level button's click to the host and acts on the answer: the tests that need no host come
 * first, and locking and sound wait for a yes.
 */
#include "shell/ui/guarded_click.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "shell/core/guarded_call.h"
#include "shell/core/morvane.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

// The answer starts as false and changes only when Invoke returns, so a handler that throws reads
// as a refusal.
bool AskHost(ButtonClickDelegate& hostEvent, const engine::Object* context) {
    bool accepted = false;
    CallGuarded("A level button handler", context, [&] { accepted = hostEvent.Invoke(); });
    return accepted;
}

}  // namespace

bool GuardedClick::Raise(const UIModule& module, engine::Button& clicked, ButtonClickDelegate& hostEvent,
                         std::initializer_list<engine::Button*> lockOnAcceptance) const {
    // With no menu set, the visibility test is skipped.
    if (menu && !module.IsVisible(*menu)) return false;
    if (!clicked.interactable()) return false;
    if (!AskHost(hostEvent, &clicked)) return false;
    clicked.SetInteractable(false);
    for (engine::Button* sibling : lockOnAcceptance)
        if (sibling) sibling->SetInteractable(false);
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(sound);
    return true;
}

}  // namespace MorvaneNamespace
