#pragma once
// The shop's calls into the rest of the shell: click sounds, haptics and
// the interface module's celebration. The celebration is the interface's
// (the next-unlock panel and the bonus rewards use it too); until the
// interface offers it, the shop's purchases simply do without.
#include <string_view>

#include "engine/services/haptics.h"
#include "shell/core/morvane.h"
#include "shell/services/audio_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace::shop_calls {

inline void PlayClick(AudioModule::ButtonState state) {
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(state);
}

inline void Haptic(engine::HapticTypes type) { engine::Haptics::Haptic(type); }

template <class UI = UIModule>
void PlayCelebrationParticles() {
    UI* ui = Morvane::UI();
    if constexpr (requires(UI& u) { u.PlayCelebrationParticles(); }) {
        if (ui) ui->PlayCelebrationParticles();
    } else {
        (void)ui;
    }
}

}  // namespace MorvaneNamespace::shop_calls
