/*
 * Registers the coin placement settings as a component and runs nothing else.
 */
#include "game/track/coin_placer.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(CoinPlacer);
