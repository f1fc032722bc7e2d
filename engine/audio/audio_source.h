#pragma once
// Plays clips from a scene object. One main voice (clip, Play, Pause,
// Stop, loop, time) plus fire-and-forget one-shots (PlayOneShot) that mix
// over it with the source's pitch and position. Playback advances on
// unscaled time, scaled by pitch, so sound carries on while the game is
// paused by a time scale of 0.
//
// Spatial blend 0 is plain 2D; 1 is fully 3D: the gain falls with the
// distance to the active AudioListener (linearly or logarithmically
// between minDistance and maxDistance) and the sound pans to the side it
// comes from. A disabled or deactivated source stops.
#include <array>
#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"

namespace engine {

class AudioListener;
struct VoiceState;

enum class AudioRolloffMode : int32_t { Logarithmic = 0, Linear = 1 };

class AudioSource final : public Component {
    ENGINE_COMPONENT(AudioSource)
public:
    static constexpr int kMaxOneShots = 8;

    AudioClip* clip() const { return clip_.get(); }
    // Changing the clip stops the main voice.
    void SetClip(AudioClip* clip);
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool on) { playOnAwake_ = on; }
    bool loop() const { return loop_; }
    void SetLoop(bool on) { loop_ = on; }
    bool mute() const { return mute_; }
    void SetMute(bool on) { mute_ = on; }
    float volume() const { return volume_; }
    void SetVolume(float volume);             // clamped to 0..1
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);               // clamped to 0..3; 0 holds the position
    float spatialBlend() const { return spatialBlend_; }
    void SetSpatialBlend(float blend);        // 0 = 2D .. 1 = 3D
    AudioRolloffMode rolloffMode() const { return rolloffMode_; }
    void SetRolloffMode(AudioRolloffMode mode) { rolloffMode_ = mode; }
    float minDistance() const { return minDistance_; }
    void SetMinDistance(float d);
    float maxDistance() const { return maxDistance_; }
    void SetMaxDistance(float d);
    int priority() const { return priority_; }
    void SetPriority(int p);                  // 0 (highest) .. 256

    // Starts the clip from the beginning (or restarts it). Logs and does
    // nothing when there is no clip or the source is not active.
    void Play();
    void Stop();   // the main voice and every one-shot
    void Pause();  // holds the main voice and the one-shots
    void UnPause();
    // Plays `clip` once over whatever is playing, scaled by volumeScale.
    void PlayOneShot(AudioClip* clip, float volumeScale = 1.0f);

    // True while the main voice or a one-shot sounds (paused counts as not
    // playing).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Main voice position in seconds; 0 when stopped.
    float time() const;
    // Seeks the main voice; clamped into the clip.
    void SetTime(float seconds);

    // Scene-file fields; a clip is named ("_clip": "CoinPickup"), the
    // rolloff mode is 0 (logarithmic) or 1 (linear).
    static void DeclareFields(Fields<AudioSource>& f) {
        f("_clip", &AudioSource::clip_)("_playOnAwake", &AudioSource::playOnAwake_)("_loop", &AudioSource::loop_);
        f("_mute", &AudioSource::mute_)("_volume", &AudioSource::volume_)("_pitch", &AudioSource::pitch_);
        f("_spatialBlend", &AudioSource::spatialBlend_)("_rolloffMode", &AudioSource::rolloffMode_);
        f("_minDistance", &AudioSource::minDistance_)("_maxDistance", &AudioSource::maxDistance_);
        f("_priority", &AudioSource::priority_);
    }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioSystem;

    struct OneShot {
        Ref<AudioClip> clip;
        double frame = 0.0;
        float volumeScale = 1.0f;
        uint64_t key = 0;
        long long startFrame = 0;
    };

    // Called by the audio system once a frame.
    void Advance(float unscaledDeltaTime, long long frameCount);
    // Appends the sounding voices; returns how many were added.
    int CollectVoices(VoiceState* out, int capacity, const AudioListener* listener, float listenerVolume) const;
    float DistanceGain(float distance) const;
    void Sanitize();

    Ref<AudioClip> clip_;
    bool playOnAwake_ = true;
    bool loop_ = false;
    bool mute_ = false;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    float spatialBlend_ = 0.0f;
    AudioRolloffMode rolloffMode_ = AudioRolloffMode::Logarithmic;
    float minDistance_ = 1.0f;
    float maxDistance_ = 500.0f;
    int priority_ = 128;

    bool playing_ = false;
    bool paused_ = false;
    double frame_ = 0.0;
    uint64_t key_ = 0;
    uint32_t seekSerial_ = 0;
    long long startFrame_ = 0;
    std::array<OneShot, kMaxOneShots> oneShots_{};
};

}  // namespace engine
