/*
 * Plays the engine's voices through one OpenAL source fed by a small ring of buffers. Each Submit
 * brings the tracked voices up to date, takes back the buffers already played, mixes new sound
 * into them and queues them again. Everything depends on Submit being called often enough: when
 * the queue runs dry the source stops, and a later Submit starts it again.
 */
#include "engine/platform/web_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/platform/voice_tracker.h"

namespace engine::WebAudio {

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;  // 23 ms
constexpr int kQueuedBuffers = 5;    // about 0.1 s ahead of the speaker
// Only room set aside in advance; more voices than this make the tracker's lists grow.
constexpr size_t kReservedVoices = 64;

// Kept outside the backend so that a mute set before one is opened still holds: Submit applies it
// every frame.
bool g_muted = false;

// Browsers keep a new audio context suspended until the page gets a
// gesture; resume it on the first ones that count.
EM_JS(void, skater_unlock_audio_on_gesture, (), {
    const resume = () => {
        const ctx = (typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx : null;
        if (ctx && ctx.state !== 'running') ctx.resume().catch(() => {});
    };
    ['touchend', 'mouseup', 'keydown'].forEach((name) => document.addEventListener(name, resume, {capture: true, passive: true}));
});

class WebAudioBackend final : public AudioBackend {
public:
    // On failure returns null and writes the reason through error, which must not be null. The
    // context is made current before the constructor runs, because the constructor creates OpenAL
    // objects in it.
    static std::unique_ptr<AudioBackend> Open(std::string* error) {
        ALCdevice* device = alcOpenDevice(nullptr);
        if (!device) {
            *error = "Web Audio is not available in this browser";
            return nullptr;
        }
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (!context) {
            alcCloseDevice(device);
            *error = "Web Audio could not start";
            return nullptr;
        }
        alcMakeContextCurrent(context);
        skater_unlock_audio_on_gesture();
        return std::unique_ptr<AudioBackend>(new WebAudioBackend(device, context));
    }

    // The order matters: OpenAL refuses to delete buffers still attached to a source, so the
    // source goes first. The context is released as current before it is destroyed, and the device
    // closes last.
    ~WebAudioBackend() override {
        alSourceStop(source_);
        alDeleteSources(1, &source_);
        alDeleteBuffers(kQueuedBuffers, buffers_.data());
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    std::string_view name() const override { return "webaudio"; }

    void Submit(std::span<const VoiceState> voices) override {
        // No other thread reads the clips: the mixer reads them during this call.
        tracker_.Track(
            voices, [](const AudioClip&) { return NothingKept{}; },
            [](NothingKept, const AudioClip& clip) { return clip.data().data(); });
        // Muting changes only the output gain, so voices keep advancing and come back at the right
        // place.
        alListenerf(AL_GAIN, g_muted ? 0.0f : 1.0f);
        // Refill what the speaker has played; the clips are alive for this call.
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(source_, 1, &buffer);
            free_.push_back(buffer);
        }
        // On the first call all five buffers are free, so the whole queue is filled at once.
        // Taking them from the back is harmless, since play order follows the order of queueing.
        while (!free_.empty()) {
            const ALuint buffer = free_.back();
            free_.pop_back();
            // The scratch buffer is shared by all refills, so the previous mix is wiped first.
            std::fill(mixed_.begin(), mixed_.end(), 0.0f);
            MixVoices(tracker_.voices(), mixed_.data(), kBufferFrames, kRate);
            FloatToInt16(mixed_.data(), samples_.data(), static_cast<int>(samples_.size()));
            // OpenAL copies the data, so samples_ can be reused for the next buffer. Its size is
            // 1024 frames times 2 channels times 2 bytes, or 4096 bytes.
            alBufferData(buffer, AL_FORMAT_STEREO16, samples_.data(),
                         static_cast<ALsizei>(samples_.size() * sizeof(int16_t)), kRate);
            alSourceQueueBuffers(source_, 1, &buffer);
        }
        ALint state = 0;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(source_);  // first start, or caught up after a stall
    }

private:
    struct NothingKept {};

    WebAudioBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context), tracker_(kReservedVoices) {
        alGenSources(1, &source_);
        alGenBuffers(kQueuedBuffers, buffers_.data());
        free_.assign(buffers_.begin(), buffers_.end());
        mixed_.resize(static_cast<size_t>(kBufferFrames) * 2);
        samples_.resize(mixed_.size());
    }

    ALCdevice* device_;
    ALCcontext* context_;
    ALuint source_ = 0;
    std::array<ALuint, kQueuedBuffers> buffers_{};
    // Buffers not in the source's queue; Submit leaves this empty.
    std::vector<ALuint> free_;
    VoiceTracker<NothingKept> tracker_;
    std::vector<float> mixed_;
    std::vector<int16_t> samples_;
};

}  // namespace

void Register() {
    // The device is opened when this function is called, not at registration.
    AudioBackends::Register("webaudio", [](std::string* error) { return WebAudioBackend::Open(error); });
}

void SetMuted(bool muted) {
    g_muted = muted;
    // At once: no frame may come to submit while the page is hidden.
    if (alcGetCurrentContext()) alListenerf(AL_GAIN, muted ? 0.0f : 1.0f);
}

}  // namespace engine::WebAudio
