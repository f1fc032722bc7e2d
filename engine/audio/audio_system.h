#pragma once
// The runtime's sound service: it owns the backend, advances every audio
// source once a frame on unscaled time and hands the backend the voices
// that should sound. Reached with Runtime::Current().Service<AudioSystem>().
//
// The backend is chosen when the service starts: the preferred one
// (SetPreferredBackend, e.g. "sdl" for a windowed run), or "silent" when
// none is preferred or the preferred one cannot start (logged).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/core/runtime_service.h"

namespace engine {

class AudioListener;
class AudioSource;

class AudioSystem final : public RuntimeService {
public:
    AudioSystem();
    ~AudioSystem() override;

    // Backend name used by services created from now on.
    static void SetPreferredBackend(std::string name);
    static const std::string& PreferredBackend();

    // Switches backend now; false (logged, current one kept) when it fails.
    bool UseBackend(std::string_view name);
    void UseBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }

    float listenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float volume);
    // The listener 3D sources are heard from: the first active one.
    const AudioListener* activeListener() const;

    // Voices handed to the backend last frame.
    int voiceCount() const { return static_cast<int>(voices_.size()); }

    void AfterRoutines(const TimeState& time) override;

    void Register(AudioSource& source);
    void Unregister(AudioSource& source);
    void Register(AudioListener& listener);
    void Unregister(AudioListener& listener);
    uint64_t NextVoiceKey() { return ++lastVoiceKey_; }

private:
    std::unique_ptr<AudioBackend> backend_;
    std::vector<AudioSource*> sources_;
    std::vector<AudioListener*> listeners_;
    std::vector<VoiceState> voices_;
    float listenerVolume_ = 1.0f;
    uint64_t lastVoiceKey_ = 0;
};

}  // namespace engine
