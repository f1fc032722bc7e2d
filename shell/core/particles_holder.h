#pragma once
// Several particle systems played, fed, stopped and asked as one group
// (never their child systems).
#include <vector>

#include "engine/core/component.h"
#include "engine/fx/particle_system.h"

namespace MorvaneNamespace {

class ParticlesHolder final : public engine::Component {
    ENGINE_COMPONENT(ParticlesHolder)
public:
    int Length() const { return static_cast<int>(particles.size()); }
    engine::ParticleSystem* Item(int index) const { return particles[static_cast<size_t>(index)].get(); }
    // True while any system still emits or shows live particles.
    bool IsPlaying() const;
    void Play();
    void Emit(int count);
    void Stop(bool clearParticles);

    // For groups built in code; scenes author the list.
    void SetParticles(std::vector<engine::Ref<engine::ParticleSystem>> systems) { particles = std::move(systems); }

    static void DeclareFields(engine::Fields<ParticlesHolder>& f) { f("particles", &ParticlesHolder::particles); }

private:
    std::vector<engine::Ref<engine::ParticleSystem>> particles;
};

}  // namespace MorvaneNamespace
