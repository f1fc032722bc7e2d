/*
 * Ties the component to the runtime's AudioSystem, which holds the global volume. The static
 * volume functions need no listener in the scene, only a current runtime; without one, reading
 * gives 1 and setting is refused.
 */
#include "engine/audio/audio_listener.h"

#include "engine/audio/audio_system.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(AudioListener);

float AudioListener::volume() {
    if (!Runtime::HasCurrent()) return 1.0f;
    return Runtime::Current().Service<AudioSystem>().listenerVolume();
}

void AudioListener::SetVolume(float volume) {
    if (!Runtime::HasCurrent()) {
        Log::Error("AudioListener volume set with no runtime running; ignored");
        return;
    }
    Runtime::Current().Service<AudioSystem>().SetListenerVolume(volume);
}

void AudioListener::Awake() { Runtime::Current().Service<AudioSystem>().Register(*this); }

void AudioListener::OnDestroy() {
    // Looks the system up and tests for null, so destruction goes on when there is none to
    // unregister from.
    if (AudioSystem* audio = Runtime::Current().FindService<AudioSystem>()) audio->Unregister(*this);
}

}  // namespace engine
