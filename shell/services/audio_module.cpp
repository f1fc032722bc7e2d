/*
 * Plays clips on pooled audio sources and switches all sound on or off through the listener
 * volume. Play2DClip and Play3DClip both go through PlayClip, which fetches a source, sets it up
 * and starts it; for a one-shot it also starts a WaitForClipAnimation job, which later hands the
 * source back through Pool. The pool is created in Awake, so before that the play calls return
 * null. The player's choice is cached in audioEnabled and kept in the preferences.
 */
#include "shell/services/audio_module.h"

#include "engine/audio/audio_listener.h"
#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/storage/preferences.h"
#include "shell/core/animation_system.h"
#include "shell/core/morvane.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(AudioModule);

AudioModule::AudioModule() = default;

void AudioModule::Awake() {
    audioSources.emplace(
        3,
        [] {
            engine::GameObject* object = engine::GameObject::Create("ReusableAudioSource");
            auto* source = object->AddComponent<engine::AudioSource>();
            // Play-on-awake and rolloff are set once here because PlayClip never touches them;
            // clip, loop and spatial blend are set again on each play.
            source->SetPlayOnAwake(false);
            source->SetRolloffMode(engine::AudioRolloffMode::Linear);
            return engine::Ref<engine::AudioSource>(source);
        },
        nullptr, [](const engine::Ref<engine::AudioSource>& source) { source->SetVolume(1.0f); });
    // Applies the stored choice at startup; otherwise the listener would keep its own volume until
    // SetAudioEnabled is called.
    engine::AudioListener::SetVolume(AudioEnabled() ? 1.0f : 0.0f);
}

bool AudioModule::AudioEnabled() {
    // The preference is read on the first call only. A missing key counts as 1, so sound starts
    // on, and a stored value other than 1 means off.
    if (!audioEnabled) audioEnabled = engine::Preferences::GetInt(AUDIO_ENABLED_KEY, 1) == 1;
    return *audioEnabled;
}

void AudioModule::SetAudioEnabled(bool value) {
    audioEnabled = value;
    engine::AudioListener::SetVolume(value ? 1.0f : 0.0f);
    engine::Preferences::SetInt(AUDIO_ENABLED_KEY, value ? 1 : 0);
    engine::Preferences::Save();
}

engine::AudioSource* AudioModule::PlayClip(engine::AudioClip* clip, bool isLooping, float spatialBlend,
                                           const engine::Vector3* position) {
    if (!clip) return nullptr;
    engine::AudioSource* source = FetchAudioSource();
    if (!source) return nullptr;
    source->SetClip(clip);
    source->SetLoop(isLooping);
    source->SetSpatialBlend(spatialBlend);
    // Without a position the source stays where its last use put it, which makes no difference to
    // a 2D clip with a blend of 0.
    if (position) source->transform()->SetLocalPosition(*position);
    source->Play();
    // Must come after SetClip, since the job takes its delay from the source's clip. A loop has no
    // end to wait for, so it gets no job.
    if (!isLooping) AnimationSystem<WaitForClipAnimation>::NewAnimation()->Initialize(source);
    return source;
}

engine::AudioSource* AudioModule::Play2DClip(engine::AudioClip* clip, bool isLooping) {
    return PlayClip(clip, isLooping, 0.0f, nullptr);
}

engine::AudioSource* AudioModule::Play3DClip(engine::AudioClip* clip, engine::Vector3 position, bool isLooping) {
    return PlayClip(clip, isLooping, 1.0f, &position);
}

void AudioModule::PlayButtonClickAudio(ButtonState buttonState) {
    // With sound off, other clips still run at listener volume 0, but a click is skipped outright
    // and takes no source from the pool.
    if (!AudioEnabled()) return;
    engine::AudioClip* chosen = nullptr;
    switch (buttonState) {
        case ButtonState::Neutral: chosen = neutralButtonClick.get(); break;
        case ButtonState::Positive: chosen = positiveButtonClick.get(); break;
        case ButtonState::Negative: chosen = negativeButtonClick.get(); break;
        default: return;
    }
    // An unassigned click clip arrives as null, and PlayClip returns before it fetches a source.
    Play2DClip(chosen, false);
}

engine::AudioSource* AudioModule::FetchAudioSource() { return audioSources ? audioSources->Pop().get() : nullptr; }

void AudioModule::Pool(engine::AudioSource* audioSource) {
    if (audioSources) audioSources->Push(audioSource);
}

void AudioModule::WaitForClipAnimation::Initialize(engine::AudioSource* source) {
    audioSource = source;
    delay = source && source->clip() ? source->clip()->length() : 0.0f;
    t = 0.0f;
}

bool AudioModule::WaitForClipAnimation::Execute(float deltaTime) {
    t += deltaTime;
    // True means the clip still has time left. With a length of 0.5 and steps of 0.2, t goes 0.2,
    // 0.4, 0.6, and the third call pools the source and returns false.
    if (delay > t) return true;
    if (AudioModule* audio = Morvane::Audio()) audio->Pool(audioSource.get());
    return false;
}

bool AudioModule::WaitForClipAnimation::CheckAnimatedObject(const engine::Object* animatedObject) const {
    return audioSource.get() == animatedObject;
}

bool AudioModule::WaitForClipAnimation::IsValid() const { return audioSource != nullptr; }

void AudioModule::WaitForClipAnimation::Clear() { audioSource = nullptr; }

}  // namespace MorvaneNamespace
