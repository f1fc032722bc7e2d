// The celebration: a particle group switched on and played, which switches
// itself off again once every particle has died, and is cleared at once
// when a level closes.
#include "engine/core/game_object.h"
#include "shell/core/animation_system.h"
#include "shell/core/particles_holder.h"
#include "shell/ui/ui_module.h"

namespace MorvaneNamespace {

void UIModule::PlayCelebrationParticles() {
    ParticlesHolder* particles = celebrationParticles.get();
    if (!particles) return;
    // The job ends as soon as it finds the group not playing, so Play has to follow within this
    // same call. The root is switched on first, so the particles start on an active object.
    AnimationSystem<DeactivateOnParticlesStopJob>::NewAnimation()->Initialize(celebrationParticlesRoot.get(),
                                                                             particles);
    if (engine::GameObject* root = celebrationParticlesRoot.get()) root->SetActive(true);
    particles->Play();
}

// Does not wait for the job: the group is stopped and the root switched off at once.
void UIModule::ClearCelebrationParticles() {
    ParticlesHolder* particles = celebrationParticles.get();
    if (!particles) return;
    particles->Stop(true);
    if (engine::GameObject* root = celebrationParticlesRoot.get()) root->SetActive(false);
}

// --- DeactivateOnParticlesStopJob -------------------------------------------

void UIModule::DeactivateOnParticlesStopJob::Initialize(engine::GameObject* deactivated, ParticlesHolder* group) {
    target = deactivated;
    particles = group;
}

// Returns true while the group plays. A group that has gone counts as finished, so the target is
// still switched off.
bool UIModule::DeactivateOnParticlesStopJob::Execute(float /*deltaTime*/) {
    ParticlesHolder* group = particles.get();
    if (group && group->IsPlaying()) return true;
    if (engine::GameObject* object = target.get()) object->SetActive(false);
    return false;
}

// Null never matches, or a job with an empty target would answer to it.
bool UIModule::DeactivateOnParticlesStopJob::CheckAnimatedObject(const engine::Object* animatedObject) const {
    return animatedObject && target.get() == animatedObject;
}

// A job given no root or no group is invalid from the start.
bool UIModule::DeactivateOnParticlesStopJob::IsValid() const { return target != nullptr && particles != nullptr; }

void UIModule::DeactivateOnParticlesStopJob::Clear() {
    target = nullptr;
    particles = nullptr;
}

}  // namespace MorvaneNamespace
