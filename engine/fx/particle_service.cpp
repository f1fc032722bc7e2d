/*
 * Holds the registered particle systems and steps each one in Render with scaled or unscaled time,
 * as it asks. Without a render registry a frame counts as drawn.
 */
#include "engine/fx/particle_service.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/fx/particle_system.h"
#include "engine/graphics/render_registry.h"

namespace engine {

void ParticleService::Add(ParticleSystem* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) systems_.push_back(system);
}

void ParticleService::Remove(ParticleSystem* system) {
    for (ParticleSystem*& p : systems_)
        if (p == system) {
            // Nulled instead of erased, so the other entries keep their index until Render sweeps.
            // Adding the system again meanwhile appends a new entry.
            p = nullptr;
            removed_ = true;
        }
}

void ParticleService::Render() {
    if (removed_) {
        systems_.erase(std::remove(systems_.begin(), systems_.end(), nullptr), systems_.end());
        removed_ = false;
    }
    const Runtime& runtime = Runtime::Current();
    const TimeState& time = runtime.time();
    const RenderRegistry* registry = runtime.FindService<RenderRegistry>();
    const bool drawn = !registry || registry->drawn();
    for (size_t i = 0; i < systems_.size(); ++i) {
        ParticleSystem* p = systems_[i];
        if (!p) continue;
        p->Step(p->usesUnscaledTime() ? time.unscaledDeltaTime : time.deltaTime, drawn);
    }
}

}  // namespace engine
