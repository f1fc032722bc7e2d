#include "engine/platform/audio_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/log.h"
#include "engine/platform/voice_tracker.h"

namespace engine {

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr int kBufferFrames = 1024;
constexpr size_t kReservedVoices = 64;

using Samples = std::shared_ptr<const std::vector<int16_t>>;

class SdlAudioBackend final : public AudioBackend {
public:
    // Opening the device can take a tenth of a second or more (sound
    // servers are asked in turn, and giving up waits for SDL's device
    // watcher to stop), so it runs on a thread of its own and the first
    // frames need not wait for it. Voices are followed from the start and
    // sound once the device is open. A device that cannot be opened leaves
    // the backend silent, said once in the log.
    static std::unique_ptr<AudioBackend> Open(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = std::string("SDL audio: ") + SDL_GetError();
            return nullptr;
        }
        std::unique_ptr<SdlAudioBackend> backend(new SdlAudioBackend());
        backend->opener_ = std::thread([self = backend.get()] { self->OpenDevice(); });
        return backend;
    }

    ~SdlAudioBackend() override {
        if (!settled_) Settle();
        if (!open_) return;
        Mix_HookMusic(nullptr, nullptr);  // waits out a running callback
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::string_view name() const override { return "sdl"; }

    void Submit(std::span<const VoiceState> voices) override {
        if (!settled_ && opened_.load(std::memory_order_acquire)) Settle();
        std::lock_guard<std::mutex> lock(mutex_);
        tracker_.Track(
            voices, [this](const AudioClip& clip) { return SamplesOf(clip); },
            [](const Samples& kept, const AudioClip&) { return kept->data(); });
        ForgetDeadClips();
    }

private:
    SdlAudioBackend() : tracker_(kReservedVoices) {
        scratch_.resize(static_cast<size_t>(kBufferFrames) * kDeviceChannels);
    }

    // On the opener thread; the game thread reads open_ and error_ only
    // once `opened_` says this is done.
    void OpenDevice() {
        // No format changes allowed: SDL converts to the device, so the
        // callback always sees 16-bit stereo at kDeviceRate.
        if (Mix_OpenAudioDevice(kDeviceRate, AUDIO_S16SYS, kDeviceChannels, kBufferFrames, nullptr, 0) == 0) {
            open_ = true;
        } else {
            error_ = std::string("SDL_mixer: ") + Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        opened_.store(true, std::memory_order_release);
    }

    // On the game thread, once the opener is done: start the device's
    // callback, or say why there is no sound.
    void Settle() {
        if (opener_.joinable()) opener_.join();
        settled_ = true;
        if (open_) Mix_HookMusic(&SdlAudioBackend::Fill, this);
        else Log::Info("Sound stays silent: audio backend \"sdl\" failed to start: " + error_);
    }

    // The device thread must never read a clip the game may free, so each
    // clip is copied once, on first use.
    Samples SamplesOf(const AudioClip& clip) {
        const ObjectId id = clip.id();
        const uint64_t key = (static_cast<uint64_t>(id.index) << 32) | id.generation;
        auto it = clips_.find(key);
        if (it == clips_.end()) {
            auto data = std::make_shared<const std::vector<int16_t>>(clip.data().begin(), clip.data().end());
            it = clips_.emplace(key, ClipCopy{id, std::move(data)}).first;
        }
        return it->second.samples;
    }

    void ForgetDeadClips() {
        for (auto it = clips_.begin(); it != clips_.end();)
            it = Object::IsAlive(it->second.id) ? std::next(it) : clips_.erase(it);
    }

    static void Fill(void* self, Uint8* stream, int bytes) {
        static_cast<SdlAudioBackend*>(self)->Mix(reinterpret_cast<int16_t*>(stream), bytes / 2);
    }

    void Mix(int16_t* out, int samples) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (samples > 0) {
            const int chunk = std::min(samples, static_cast<int>(scratch_.size()));
            std::fill(scratch_.begin(), scratch_.begin() + chunk, 0.0f);
            MixVoices(tracker_.voices(), scratch_.data(), chunk / kDeviceChannels, kDeviceRate);
            FloatToInt16(scratch_.data(), out, chunk);
            out += chunk;
            samples -= chunk;
        }
    }

    struct ClipCopy {
        ObjectId id;
        Samples samples;
    };

    std::thread opener_;
    std::atomic<bool> opened_{false};  // the opener is done: open_ and error_ are set
    bool open_ = false;
    bool settled_ = false;
    std::string error_;
    std::mutex mutex_;  // between the game thread's Submit and the device thread
    VoiceTracker<Samples> tracker_;  // each voice keeps its samples alive while the device reads them
    std::vector<float> scratch_;
    std::map<uint64_t, ClipCopy> clips_;
};

}  // namespace

void RegisterSdlAudioBackend() {
    AudioBackends::Register("sdl", [](std::string* error) { return SdlAudioBackend::Open(error); });
}

namespace {
[[maybe_unused]] const bool kSdlAudioRegistered = (RegisterSdlAudioBackend(), true);
}

}  // namespace engine
