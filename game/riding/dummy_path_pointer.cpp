/*
 * Registers the spline marker with the engine; its behaviour is all inline.
 */
#include "game/riding/dummy_path_pointer.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(DummyPathPointer);
