/*
 * Each entry, repeated ones included, restarts the timer of every car still referenced.
 */
#include "game/track/car_move_trigger.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(CarMoveTrigger);

void CarMoveTrigger::OnTriggerEnter(engine::Collider& /*other*/) {
    for (const auto& car : _cars)
        if (car) car->ILikeThatMoveItMoveIt();
}
