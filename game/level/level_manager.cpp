#include "game/level/level_manager.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/level/game_manager.h"

ENGINE_REGISTER_COMPONENT(LevelManager);

void LevelManager::LevelFailed() {
    SetIsContinue(false);
    if (GameManager* level = GameManager::Instance())
        level->GameState(false);
    else
        engine::Log::Warning("LevelManager: no level (GameManager) to stop after the failure", this);
}
