#pragma once
// Where sound goes. The audio system keeps the playback clock of every
// voice itself (so playback is the same with or without a sound device);
// once a frame it hands the backend the list of voices that should be
// sounding, and the backend makes them heard. Backends are chosen by name
// at start: "silent" is built in, the platform layer registers "sdl".
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

class AudioClip;

struct VoiceState {
    uint64_t key = 0;         // one playback; a new Play gets a new key
    const AudioClip* clip = nullptr;
    double frame = 0.0;       // position in clip frames by the engine's clock
    uint32_t seekSerial = 0;  // changes when the position jumps; resync then
    float pitch = 1.0f;
    float gainLeft = 1.0f;    // final gains: volume, listener volume, distance, pan
    float gainRight = 1.0f;
    bool loop = false;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;
    // The voices that should sound now, once a frame. A key missing from
    // the list stops (or, for a paused source, is resubmitted later at its
    // position). The clips stay alive for the duration of the call only;
    // a backend that keeps playing between calls copies what it needs.
    virtual void Submit(std::span<const VoiceState> voices) = 0;
};

// Plays nothing. The clocks still run, so isPlaying and time behave as
// with a device; used headless and in tests.
class SilentAudioBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "silent"; }
    void Submit(std::span<const VoiceState> voices) override { lastVoiceCount_ = static_cast<int>(voices.size()); }
    int lastVoiceCount() const { return lastVoiceCount_; }

private:
    int lastVoiceCount_ = 0;
};

namespace AudioBackends {
// Makes a backend, or returns null with the reason in `error` (no device).
using Factory = std::function<std::unique_ptr<AudioBackend>(std::string* error)>;
// Adds a named backend; returns false when the name is taken.
bool Register(std::string name, Factory factory);
// "silent" always succeeds; an unknown name fails with a message.
std::unique_ptr<AudioBackend> Create(std::string_view name, std::string* error);
}  // namespace AudioBackends

}  // namespace engine
