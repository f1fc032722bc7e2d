/*
 * Registers the component; its authored values are read through inline accessors.
 */
#include "game/riding/skill_trigger.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(SkillTrigger);
