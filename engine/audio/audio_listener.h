#pragma once
// The ears of the scene, usually on the camera: 3D sources are heard from
// its position and orientation. The global volume scales every source; it
// belongs to the running runtime and starts at 1.
#include "engine/core/component.h"

namespace engine {

class AudioListener final : public Component {
    ENGINE_COMPONENT(AudioListener)
public:
    static float volume();
    // Clamped to 0..1; a value that is not a number is refused with an error.
    static void SetVolume(float volume);

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace engine
