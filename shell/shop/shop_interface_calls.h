#pragma once
// The shop's calls into the rest of the shell: click sounds, haptics and
// the interface module's celebration (shared with the next-unlock panel and
// the bonus rewards).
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

inline void PlayCelebrationParticles() {
    if (UIModule* ui = Morvane::UI()) ui->PlayCelebrationParticles();
}

}  // namespace MorvaneNamespace::shop_calls
