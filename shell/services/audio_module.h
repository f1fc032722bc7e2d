#pragma once
// The shell's sound service (Morvane::Audio()): the player's sound switch,
// applied as the listener volume, and clips played on pooled sources. A
// one-shot's source returns to the pool by itself once the clip's length
// has passed.
#include <optional>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/math/vector3.h"
#include "shell/core/i_animation_job.h"
#include "shell/core/simple_pool.h"

namespace MorvaneNamespace {

class AudioModule : public engine::Component {
    ENGINE_COMPONENT(AudioModule)
public:
    enum class ButtonState : int32_t { Neutral = 0, Positive = 1, Negative = 2 };

    // Returns a one-shot's source to the pool when its clip has had time
    // to finish. Runs on real time.
    class WaitForClipAnimation final : public IAnimationJob {
    public:
        void Initialize(engine::AudioSource* source);
        bool Execute(float deltaTime) override;
        bool CheckAnimatedObject(const engine::Object* animatedObject) const override;
        bool IsValid() const override;
        void Clear() override;

    private:
        engine::Ref<engine::AudioSource> audioSource;
        float delay = 0.0f;
        float t = 0.0f;
    };

    AudioModule();

    bool AudioEnabled();
    void SetAudioEnabled(bool value);

    // None when clip is missing. A looping clip's source stays the
    // caller's until it is handed back with Pool.
    engine::AudioSource* Play2DClip(engine::AudioClip* clip, bool isLooping);
    engine::AudioSource* Play3DClip(engine::AudioClip* clip, engine::Vector3 position, bool isLooping);
    void PlayButtonClickAudio(ButtonState buttonState);
    engine::AudioSource* FetchAudioSource();
    void Pool(engine::AudioSource* audioSource);

    int PooledSourceCount() const { return audioSources ? audioSources->Count() : 0; }

    static void DeclareFields(engine::Fields<AudioModule>& f) {
        f("neutralButtonClick", &AudioModule::neutralButtonClick)("positiveButtonClick",
                                                                    &AudioModule::positiveButtonClick)(
            "negativeButtonClick", &AudioModule::negativeButtonClick);
    }

protected:
    void Awake() override;

private:
    static constexpr const char* AUDIO_ENABLED_KEY = "AudioEnabled";
    engine::AudioSource* PlayClip(engine::AudioClip* clip, bool isLooping, float spatialBlend,
                                  const engine::Vector3* position);

    engine::Ref<engine::AudioClip> neutralButtonClick;
    engine::Ref<engine::AudioClip> positiveButtonClick;
    engine::Ref<engine::AudioClip> negativeButtonClick;
    std::optional<SimplePool<engine::Ref<engine::AudioSource>>> audioSources;
    std::optional<bool> audioEnabled;
};

}  // namespace MorvaneNamespace
