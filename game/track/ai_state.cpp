/*
 * Passes the running flag to the assigned skater; without one, setting it does nothing beyond
 * Awake's warning.
 */
#include "game/track/ai_state.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(AIState);

void AIState::Awake() {
    if (!_controller) engine::Log::Warning("Unassigned skater in AI State!", gameObject());
}

void AIState::SetIsGameRunnig(bool value) {
    if (_controller) _controller->SetIsGameRunnig(value);
}
