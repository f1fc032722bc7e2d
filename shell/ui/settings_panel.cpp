// The main menu's settings panel: a button slides it in and out, and two
// switches turn vibration and sound on and off. Each switch's own image is
// tinted full white while on and a translucent grey while off; the switches
// themselves belong to the haptics library and the audio module, which
// keep them across runs.
#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/color.h"
#include "engine/services/haptics.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "shell/core/morvane.h"
#include "shell/services/audio_module.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

namespace {

constexpr const char* kSettingsPanelShow = "SettingsPanelShow";
constexpr const char* kSettingsPanelHide = "SettingsPanelHide";
constexpr float kSwitchOffTint = 0.785f;

void TintSwitch(engine::Image* image, bool on) {
    if (!image) return;
    const float v = on ? 1.0f : kSwitchOffTint;
    image->SetColor(engine::Color{v, v, v, v});
}

void PlayClick(AudioModule::ButtonState state) {
    if (AudioModule* audio = Morvane::Audio()) audio->PlayButtonClickAudio(state);
}

}  // namespace

void UIModule::WireSettingsPanel() {
    if (engine::Button* button = settingsButton.get()) {
        if (!settingsPanel)
            engine::Log::Warning("Unassigned settings panel in UIModule! The settings button cannot open it.", this);
        button->onClick().Subscribe([this] {
            settingsPanelVisible = !settingsPanelVisible;
            if (engine::Animation* panel = settingsPanel.get())
                panel->Play(settingsPanelVisible ? kSettingsPanelShow : kSettingsPanelHide);
            PlayClick(AudioModule::ButtonState::Neutral);
        });
    }
    if (engine::Button* button = settingsVibrationButton.get()) {
        settingsVibrationImage = button->gameObject()->GetComponent<engine::Image>();
        TintSwitch(settingsVibrationImage.get(), engine::Haptics::VibrationEnabled());
        button->onClick().Subscribe([this] {
            engine::Haptics::SetVibrationEnabled(!engine::Haptics::VibrationEnabled());
            const bool on = engine::Haptics::VibrationEnabled();
            TintSwitch(settingsVibrationImage.get(), on);
            PlayClick(on ? AudioModule::ButtonState::Positive : AudioModule::ButtonState::Negative);
        });
    }
    if (engine::Button* button = settingsSoundButton.get()) {
        settingsSoundImage = button->gameObject()->GetComponent<engine::Image>();
        AudioModule* audio = Morvane::Audio();
        TintSwitch(settingsSoundImage.get(), audio ? audio->AudioEnabled() : true);
        button->onClick().Subscribe([this] {
            AudioModule* audio = Morvane::Audio();
            if (!audio) return;
            audio->SetAudioEnabled(!audio->AudioEnabled());
            TintSwitch(settingsSoundImage.get(), audio->AudioEnabled());
            // After the change: silent when sound was just switched off.
            audio->PlayButtonClickAudio(AudioModule::ButtonState::Positive);
        });
    }
}

void UIModule::CloseSettingsPanelAtOnce() {
    settingsPanelVisible = false;
    engine::Animation* panel = settingsPanel.get();
    if (!panel) return;
    panel->Play(kSettingsPanelHide);
    if (engine::AnimationState* state = panel->GetState(kSettingsPanelHide)) state->SetNormalizedTime(1.0f);
}

}  // namespace MorvaneNamespace
