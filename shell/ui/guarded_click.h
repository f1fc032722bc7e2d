#pragma once
// The click of a level button: the interface never carries a level action
// out itself, it asks the host through one of the module's button events
// and reacts only to the host's answer.
//
// A click counts only while the button's menu is visible (top-bar buttons
// have no menu) and the button is interactable. When the host accepts, the
// clicked button and its listed siblings are locked, so a second tap cannot
// repeat the action, and the click sound plays. A refusal, or no handler at
// all, leaves everything as it was and plays nothing.
#include <initializer_list>
#include <optional>

#include "shell/services/audio_module.h"
#include "shell/ui/button_click_delegate.h"
#include "shell/ui/ui_element_type.h"

namespace engine {
class Button;
}

namespace MorvaneNamespace {

class UIModule;

struct GuardedClick {
    // The element that must be visible for the click to count; none for
    // buttons that live outside a menu.
    std::optional<UIElementType> menu;
    AudioModule::ButtonState sound = AudioModule::ButtonState::Neutral;

    // True when the host accepted. `lockOnAcceptance` lists the siblings
    // locked with the clicked button; missing (null) ones are skipped. A
    // handler that throws is logged and counts as a refusal.
    bool Raise(const UIModule& module, engine::Button& clicked, ButtonClickDelegate& hostEvent,
               std::initializer_list<engine::Button*> lockOnAcceptance) const;
};

}  // namespace MorvaneNamespace
