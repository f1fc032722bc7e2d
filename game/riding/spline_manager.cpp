/*
 * Registers the track holder, whose accessors tolerate an unassigned spline.
 */
#include "game/riding/spline_manager.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(SplineManager);
