#pragma once
// The frame job scheduler: advances every job system once a frame with the
// unscaled frame time, so interface work runs while the game is paused. At
// a scene change the jobs whose objects died are dropped.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/scene.h"
#include "shell/core/i_animation_job.h"

namespace MorvaneNamespace {

class AnimationModule : public engine::Component {
    ENGINE_COMPONENT(AnimationModule)
public:
    AnimationModule();
    void RegisterAnimationSystem(IAnimationSystem* system);
    void UnregisterAnimationSystem(IAnimationSystem* system);
    // Clears every system, completing each valid job.
    void Clear(bool invalidAnimationsOnly = false);

    // Registers a new job system with the module published as
    // Morvane::Animation(); a system made before any module is published
    // waits, and the first module published takes it (AdoptWaitingSystems).
    static void Register(IAnimationSystem* system);
    // Registers the systems made while no module was published.
    void AdoptWaitingSystems();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    static constexpr bool POOL_INVALID_ANIMATIONS_ON_SCENE_CHANGE = true;
    std::vector<IAnimationSystem*> animationSystems;
    engine::Event<const engine::Scene&, const engine::Scene&>::Token sceneChanged_ = 0;
};

}  // namespace MorvaneNamespace
