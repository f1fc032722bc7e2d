/*
 * Passes each group call on to the listed particle systems in list order, skipping empty
 * references so one unset slot does not stop the others.
 */
#include "shell/core/particles_holder.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(ParticlesHolder);

bool ParticlesHolder::IsPlaying() const {
    // Answers at the first live system; an empty list gives false.
    for (const auto& p : particles)
        if (p && p->IsAlive(false)) return true;
    return false;
}

void ParticlesHolder::Play() {
    for (const auto& p : particles)
        if (p) p->Play(false);
}

void ParticlesHolder::Emit(int count) {
    for (const auto& p : particles)
        if (p) p->Emit(count);
}

void ParticlesHolder::Stop(bool clearParticles) {
    for (const auto& p : particles)
        if (p)
            p->Stop(false, clearParticles ? engine::ParticleSystemStopBehavior::StopEmittingAndClear
                                          : engine::ParticleSystemStopBehavior::StopEmitting);
}

}  // namespace MorvaneNamespace
