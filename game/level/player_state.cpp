/*
 * Passes the running flag between the level and its PlayerController and keeps no copy, so the two
 * cannot disagree. Without a controller, reading gives false and writing logs an error and changes
 * nothing.
 */
#include "game/level/player_state.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "game/riding/player_controller.h"

ENGINE_REGISTER_COMPONENT(PlayerState);

void PlayerState::DeclareFields(engine::Fields<PlayerState>& f) { f("_controller", &PlayerState::_controller); }

bool PlayerState::IsGameRunnig() const { return _controller && _controller->IsGameRunnig(); }

void PlayerState::SetIsGameRunnig(bool value) {
    if (PlayerController* controller = _controller.get())
        controller->SetIsGameRunnig(value);
    else
        engine::Log::Error("PlayerState on \"" + std::string(gameObject()->name()) + "\" has no rider (_controller)",
                           this);
}

// Loads scene 0, unlike the end-screen buttons of LevelManager, which reload build index 1.
void PlayerState::Restart() { engine::Runtime::Current().LoadScene(0); }
