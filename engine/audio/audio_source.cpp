/*
 * Keeps the playback clocks of a source, in clip frames: one main voice for its clip and a set of
 * one-shot slots. Play and PlayOneShot start a voice with a fresh key and the current frame count,
 * Advance moves the clocks and ends finished voices, and CollectVoices turns the rest into
 * VoiceState entries with volume, distance and pan applied. One-shots share the pitch, pause flag
 * and gains of the source. Awake brings authored values into range before it registers the source,
 * and the setters keep them there.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_system.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioSource);

namespace {

// NaN is caught first because std::clamp would pass it through. The setters give the current value
// as the fallback, so setting NaN changes nothing.
float Clamped(float value, float lo, float hi, float fallback) {
    return std::isnan(value) ? fallback : std::clamp(value, lo, hi);
}

AudioSystem& System() { return Runtime::Current().Service<AudioSystem>(); }

}  // namespace

void AudioSource::SetClip(AudioClip* clip) {
    // Setting the same clip again leaves playback alone. Another clip stops and rewinds the main
    // voice, while one-shots play on.
    if (clip_.get() == clip) return;
    clip_ = clip;
    playing_ = false;
    frame_ = 0.0;
}

void AudioSource::SetVolume(float volume) { volume_ = Clamped(volume, 0.0f, 1.0f, volume_); }
void AudioSource::SetPitch(float pitch) { pitch_ = Clamped(pitch, 0.0f, 3.0f, pitch_); }
void AudioSource::SetSpatialBlend(float blend) { spatialBlend_ = Clamped(blend, 0.0f, 1.0f, spatialBlend_); }
void AudioSource::SetMinDistance(float d) {
    minDistance_ = Clamped(d, 0.0f, 1e9f, minDistance_);
    // Raises the maximum with the minimum so that it never falls below it: with a maximum of 500,
    // a minimum of 600 makes both 600.
    maxDistance_ = std::max(maxDistance_, minDistance_);
}
void AudioSource::SetMaxDistance(float d) { maxDistance_ = std::max(Clamped(d, 0.0f, 1e9f, maxDistance_), minDistance_); }
void AudioSource::SetPriority(int p) { priority_ = std::clamp(p, 0, 256); }

void AudioSource::Sanitize() {
    // Authored values arrive unchecked from scene files.
    volume_ = Clamped(volume_, 0.0f, 1.0f, 1.0f);
    pitch_ = Clamped(pitch_, 0.0f, 3.0f, 1.0f);
    spatialBlend_ = Clamped(spatialBlend_, 0.0f, 1.0f, 0.0f);
    minDistance_ = Clamped(minDistance_, 0.0f, 1e9f, 1.0f);
    // Needs minDistance_ already in range, so it has to follow the line above.
    maxDistance_ = std::max(Clamped(maxDistance_, 0.0f, 1e9f, 500.0f), minDistance_);
    priority_ = std::clamp(priority_, 0, 256);
    if (rolloffMode_ != AudioRolloffMode::Logarithmic && rolloffMode_ != AudioRolloffMode::Linear)
        rolloffMode_ = AudioRolloffMode::Logarithmic;
}

void AudioSource::Awake() {
    Sanitize();
    System().Register(*this);
}

void AudioSource::OnEnable() {
    // Starts the voice here instead of calling Play, so a source with no clip stays silent without
    // a warning.
    if (playOnAwake_ && clip_) {
        paused_ = false;
        playing_ = true;
        frame_ = 0.0;
        key_ = System().NextVoiceKey();
        startFrame_ = Runtime::Current().time().frameCount;
    }
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    if (AudioSystem* audio = Runtime::Current().FindService<AudioSystem>()) audio->Unregister(*this);
}

void AudioSource::Play() {
    if (!clip_) {
        Log::Warning("AudioSource on \"" + std::string(gameObject()->name()) + "\" has no clip to play", this);
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("Cannot play a disabled AudioSource on \"" + std::string(gameObject()->name()) + "\"", this);
        return;
    }
    // Restarts from the beginning even if the clip is already playing. Clearing the pause flag
    // also lets paused one-shots go on.
    paused_ = false;
    playing_ = true;
    frame_ = 0.0;
    key_ = System().NextVoiceKey();
    startFrame_ = Runtime::Current().time().frameCount;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    frame_ = 0.0;
    for (OneShot& shot : oneShots_) shot = OneShot{};
}

void AudioSource::Pause() {
    // An idle source is not paused, since the flag would then hold back a later one-shot:
    // PlayOneShot does not clear it.
    if (isPlaying()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale) {
    if (!clip) {
        Log::Warning("PlayOneShot on \"" + std::string(gameObject()->name()) + "\" was given no clip", this);
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warning("Cannot play a disabled AudioSource on \"" + std::string(gameObject()->name()) + "\"", this);
        return;
    }
    // A free slot, else the one-shot closest to its end gives way.
    OneShot* slot = nullptr;
    // Starts below any possible progress, so the first occupied slot already counts as a
    // candidate. A shot at frame 300 of 400 (0.75) gives way before one at 500 of 1000 (0.5).
    double mostDone = -1.0;
    for (OneShot& shot : oneShots_) {
        AudioClip* c = shot.clip.get();
        if (!c) {
            slot = &shot;
            break;
        }
        const double done = c->samples() > 0 ? shot.frame / static_cast<double>(c->samples()) : 1.0;
        if (done > mostDone) {
            mostDone = done;
            slot = &shot;
        }
    }
    slot->clip = clip;
    slot->frame = 0.0;
    // Unlike the source volume, the scale may exceed 1, up to 1000; NaN counts as 1.
    slot->volumeScale = Clamped(volumeScale, 0.0f, 1e3f, 1.0f);
    slot->key = System().NextVoiceKey();
    slot->startFrame = Runtime::Current().time().frameCount;
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    if (playing_ && clip_) return true;
    for (const OneShot& shot : oneShots_)
        if (shot.clip) return true;
    return false;
}

float AudioSource::time() const {
    const AudioClip* c = clip_.get();
    return c ? static_cast<float>(frame_ / c->frequency()) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
    const AudioClip* c = clip_.get();
    if (!c) {
        Log::Warning("AudioSource on \"" + std::string(gameObject()->name()) + "\" has no clip to seek in", this);
        return;
    }
    if (std::isnan(seconds)) {
        Log::Error("AudioSource time must be a number", this);
        return;
    }
    // Seeking past the end lands on the last frame instead of finishing the clip: 99 for a clip of
    // 100 frames, and 0 for an empty one.
    const double last = std::max<double>(0.0, static_cast<double>(c->samples()) - 1.0);
    frame_ = std::clamp(static_cast<double>(seconds) * c->frequency(), 0.0, last);
    // The key stays the same because this is still the same playback; the changed serial tells the
    // backend that the position jumped.
    ++seekSerial_;
}

void AudioSource::Advance(float unscaledDeltaTime, long long frameCount) {
    if (paused_) return;
    // Pitch scales the elapsed time for all voices: 0.1 seconds at pitch 2 moves a 44100 Hz clip
    // by 8820 frames.
    const double seconds = static_cast<double>(unscaledDeltaTime) * pitch_;
    if (playing_) {
        const AudioClip* c = clip_.get();
        if (!c) {
            playing_ = false;
            frame_ = 0.0;
        } else if (startFrame_ != frameCount) {
            // A voice started this frame begins counting on the next one.
            frame_ += seconds * c->frequency();
            const double frames = static_cast<double>(c->samples());
            if (frame_ >= frames) {
                // An empty clip ends even when looping, because fmod by zero would turn the
                // position into NaN. Otherwise the overshoot is kept, so loops don't drift.
                if (loop_ && frames > 0.0) {
                    frame_ = std::fmod(frame_, frames);
                } else {
                    playing_ = false;
                    frame_ = 0.0;
                }
            }
        }
    }
    for (OneShot& shot : oneShots_) {
        const AudioClip* c = shot.clip.get();
        if (!c) {
            // A key without a clip is left from a playback whose clip is gone; the reset makes the
            // slot plainly empty.
            if (shot.key) shot = OneShot{};
            continue;
        }
        if (shot.startFrame == frameCount) continue;
        shot.frame += seconds * c->frequency();
        if (shot.frame >= static_cast<double>(c->samples())) shot = OneShot{};
    }
}

// Full gain up to the minimum distance. Linear then falls to 0 at the maximum: with 10 and 20,
// distance 15 gives 0.5. Logarithmic divides the minimum by the distance and stops falling at the
// maximum: with 1 and 500, distance 4 gives 0.25, and anything beyond 500 stays at 0.002.
float AudioSource::DistanceGain(float distance) const {
    if (distance <= minDistance_) return 1.0f;
    if (rolloffMode_ == AudioRolloffMode::Linear) {
        if (distance >= maxDistance_ || maxDistance_ <= minDistance_) return 0.0f;
        return 1.0f - (distance - minDistance_) / (maxDistance_ - minDistance_);
    }
    return minDistance_ / std::min(distance, maxDistance_);
}

int AudioSource::CollectVoices(VoiceState* out, int capacity, const AudioListener* listener,
                               float listenerVolume) const {
    // A muted source still hands over its voices, with gain 0, so they carry on at the right
    // position when it is unmuted.
    float gain = mute_ ? 0.0f : volume_ * listenerVolume;
    float pan = 0.0f;
    if (spatialBlend_ > 0.0f) {
        Vector3 ears = Vector3::zero();
        Vector3 right = Vector3::right();
        if (listener) {
            ears = listener->transform()->position();
            right = listener->transform()->right();
        }
        const Vector3 offset = transform()->position() - ears;
        const float distance = offset.magnitude();
        // Blends between no distance effect and the full one: a distance gain of 0.2 at blend 0.5
        // gives 0.6.
        gain *= 1.0f + (DistanceGain(distance) - 1.0f) * spatialBlend_;
        // A source almost at the ears has no usable direction, and dividing by its distance could
        // blow up, so it stays centred.
        if (distance > 1e-4f) pan = Vector3::Dot(offset / distance, right) * spatialBlend_;
    }
    // Panning only turns down the far side and never boosts the near one: pan 0.5 gives 0.5 on the
    // left and 1 on the right.
    const float left = gain * std::min(1.0f, 1.0f - pan);
    const float rightGain = gain * std::min(1.0f, 1.0f + pan);

    int count = 0;
    // The main voice goes first, so one-shots are the ones dropped when capacity runs out. The
    // pause flag is not looked at here.
    if (playing_ && clip_ && count < capacity) {
        out[count++] = VoiceState{key_, clip_.get(), frame_, seekSerial_, pitch_, left, rightGain, loop_};
    }
    for (const OneShot& shot : oneShots_) {
        if (!shot.clip || count >= capacity) continue;
        // The seek serial is a constant 0 because SetTime moves only the main voice.
        out[count++] = VoiceState{shot.key, shot.clip.get(), shot.frame, 0, pitch_, left * shot.volumeScale,
                                  rightGain * shot.volumeScale, false};
    }
    return count;
}

}  // namespace engine
