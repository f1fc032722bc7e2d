/*
 * Gathers the sounding voices of the registered sources into one reused list per frame and submits
 * that list to whichever backend is installed. AfterRoutines settles on a listener first, then
 * advances a source before collecting its voices, so gain and position belong to the same frame.
 * Sources and listeners are held as raw pointers, so they must unregister before they are
 * destroyed.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {

namespace {
constexpr size_t kInitialVoices = 64;
std::string& Preferred() {
    static std::string name = "silent";
    return name;
}
}  // namespace

void AudioSystem::SetPreferredBackend(std::string name) { Preferred() = std::move(name); }
const std::string& AudioSystem::PreferredBackend() { return Preferred(); }

AudioSystem::AudioSystem() {
    sources_.reserve(kInitialVoices);
    voices_.reserve(kInitialVoices);
    // backend_ is still null here, and AfterRoutines uses it unchecked, so a failed start must
    // install the silent one.
    if (!UseBackend(Preferred())) backend_ = std::make_unique<SilentAudioBackend>();
}

AudioSystem::~AudioSystem() {
    // Let the device fall quiet before the clips go away.
    voices_.clear();
    if (backend_) backend_->Submit({});
}

bool AudioSystem::UseBackend(std::string_view name) {
    std::string error;
    std::unique_ptr<AudioBackend> backend = AudioBackends::Create(name, &error);
    if (!backend) {
        Log::Info("Sound stays " + std::string(backend_ ? backend_->name() : "silent") + ": " + error);
        return false;
    }
    UseBackend(std::move(backend));
    return true;
}

void AudioSystem::UseBackend(std::unique_ptr<AudioBackend> backend) {
    if (!backend) return;
    // The outgoing backend gets an empty list before it is destroyed; the new one receives voices
    // at the next AfterRoutines.
    if (backend_) backend_->Submit({});
    backend_ = std::move(backend);
}

void AudioSystem::SetListenerVolume(float volume) {
    // std::clamp would let NaN through, because comparisons with it are false.
    if (std::isnan(volume)) {
        Log::Error("AudioListener volume must be a number");
        return;
    }
    listenerVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

const AudioListener* AudioSystem::activeListener() const {
    for (const AudioListener* l : listeners_)
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

void AudioSystem::AfterRoutines(const TimeState& time) {
    const AudioListener* listener = activeListener();
    voices_.clear();
    for (AudioSource* source : sources_) {
        source->Advance(time.unscaledDeltaTime, time.frameCount);
        if (!source->isPlaying()) continue;
        // Each source adds at most its main voice and its one-shots.
        const size_t room = 1 + AudioSource::kMaxOneShots;
        const size_t before = voices_.size();
        // Opens nine slots, lets the source fill some and cuts off the rest: 12 voices become 21,
        // then 14 if two were added. The write pointer is taken after the resize, which may move
        // the storage.
        voices_.resize(before + room);
        const int added = source->CollectVoices(voices_.data() + before, static_cast<int>(room), listener, listenerVolume_);
        voices_.resize(before + static_cast<size_t>(added));
    }
    backend_->Submit(voices_);
}

void AudioSystem::Register(AudioSource& source) {
    if (std::find(sources_.begin(), sources_.end(), &source) != sources_.end()) return;
    sources_.push_back(&source);
    // Room for every voice of every source, so a frame never grows the list.
    voices_.reserve(sources_.size() * (1 + AudioSource::kMaxOneShots));
}
void AudioSystem::Unregister(AudioSource& source) { std::erase(sources_, &source); }
void AudioSystem::Register(AudioListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) listeners_.push_back(&listener);
}
void AudioSystem::Unregister(AudioListener& listener) { std::erase(listeners_, &listener); }

}  // namespace engine
