/*
 * Registers the contact relay with the engine; its behaviour is all inline.
 */
#include "game/riding/physics_detection.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(PhysicsDetection);
