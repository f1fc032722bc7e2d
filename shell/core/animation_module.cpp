/*
 * Keeps a list of job systems and drives them once a frame. A system arrives through Register,
 * either directly or by way of a waiting list that AdoptWaitingSystems later hands over. The list
 * holds plain pointers that the module does not own, so a system must outlive its entry or be
 * unregistered first.
 */
#include "shell/core/animation_module.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "shell/core/morvane.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(AnimationModule);

namespace {
// Job systems a runtime made before its hub published a scheduler.
struct WaitingSystems final : engine::RuntimeService {
    std::vector<IAnimationSystem*> systems;
};
}  // namespace

AnimationModule::AnimationModule() { animationSystems.reserve(8); }

void AnimationModule::Register(IAnimationSystem* system) {
    if (AnimationModule* module = Morvane::Animation()) {
        module->RegisterAnimationSystem(system);
    } else if (system && engine::Runtime::HasCurrent()) {
        // The waiting list lives in the current runtime, so systems made under one runtime are not
        // handed to a module of another.
        engine::Runtime::Current().Service<WaitingSystems>().systems.push_back(system);
    }
}

void AnimationModule::AdoptWaitingSystems() {
    WaitingSystems* waiting = engine::Runtime::HasCurrent() ? engine::Runtime::Current().FindService<WaitingSystems>() : nullptr;
    if (!waiting) return;
    for (IAnimationSystem* system : waiting->systems) RegisterAnimationSystem(system);
    // Emptied after the handover, so a module published later does not take the same systems
    // again.
    waiting->systems.clear();
}

void AnimationModule::RegisterAnimationSystem(IAnimationSystem* system) {
    // A system listed twice would execute twice per frame and run its jobs at double speed.
    if (!system || std::find(animationSystems.begin(), animationSystems.end(), system) != animationSystems.end()) return;
    animationSystems.push_back(system);
}

void AnimationModule::UnregisterAnimationSystem(IAnimationSystem* system) {
    if (!system) return;
    auto it = std::find(animationSystems.begin(), animationSystems.end(), system);
    if (it != animationSystems.end()) animationSystems.erase(it);
}

void AnimationModule::Clear(bool invalidAnimationsOnly) {
    for (int i = static_cast<int>(animationSystems.size()) - 1; i >= 0; --i)
        animationSystems[static_cast<size_t>(i)]->Clear(invalidAnimationsOnly, true);
}

void AnimationModule::OnEnable() {
    if (!POOL_INVALID_ANIMATIONS_ON_SCENE_CHANGE) return;
    sceneChanged_ = engine::SceneManager::activeSceneChanged().Subscribe(
        [this](const engine::Scene&, const engine::Scene&) { Clear(true); });
}

void AnimationModule::OnDisable() {
    if (sceneChanged_) engine::SceneManager::activeSceneChanged().Unsubscribe(sceneChanged_);
    sceneChanged_ = 0;
}

void AnimationModule::Update() {
    const float d = engine::Time::unscaledDeltaTime();
    if (d <= 0.0f) return;
    for (int i = static_cast<int>(animationSystems.size()) - 1; i >= 0; --i) {
        // The index is checked again because running a system may unregister others. If the last
        // of three removes two, slot 1 no longer exists and is skipped, and slot 0 still runs.
        if (i < static_cast<int>(animationSystems.size())) animationSystems[static_cast<size_t>(i)]->Execute(d);
    }
}

}  // namespace MorvaneNamespace
