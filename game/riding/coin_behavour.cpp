/*
 * Registers the coin component with the engine; its behaviour is all inline.
 */
#include "game/riding/coin_behavour.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(CoinBehavour);
