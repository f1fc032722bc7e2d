/*
 * On start, looks up the animator on this object once and gives it a random phase and speed;
 * without one it logs a warning and stops there.
 */
#include "shell/core/animator_start_time_randomizer.h"

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(AnimatorStartTimeRandomizer);

void AnimatorStartTimeRandomizer::Start() {
    auto* animator = GetComponent<engine::Animator>();
    if (!animator) {
        engine::Log::Warning("Unassigned animator in Animator Start Time Randomizer!", gameObject());
        return;
    }
    constexpr int kCurrentState = 0;
    constexpr int kAllLayers = -1;
    animator->Play(kCurrentState, kAllLayers, engine::Random::value());
    // With the default bounds of 1 and 1 the result is 1, so speeds differ only once a range is
    // set.
    animator->SetSpeed(engine::Random::Range(speedMin, speedMax));
}

}  // namespace MorvaneNamespace
