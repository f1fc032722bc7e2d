#include "app/web/probe.h"

#include <emscripten/emscripten.h>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/ui/rect_transform.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"

namespace {
PlayerController* Rider() {
    GameManager* game = GameManager::Instance();
    PlayerState* state = game ? game->playerState() : nullptr;
    return state ? state->Controller() : nullptr;
}
}  // namespace

bool RiderIsRiding() {
    PlayerController* rider = Rider();
    return rider && rider->IsGameRunnig();
}

extern "C" {

// out[0] the rider is riding (0/1), out[1] its sideways offset, out[2] the
// level number the menu shows, out[3] the coin total, out[4] the game
// clock in seconds. 0 while no level is loaded.
EMSCRIPTEN_KEEPALIVE int skater_probe(double* out) {
    LevelManager* level = LevelManager::Instance();
    if (!level) return 0;
    PlayerController* rider = Rider();
    out[0] = RiderIsRiding() ? 1.0 : 0.0;
    out[1] = rider ? rider->xOffset() : 0.0;
    out[2] = static_cast<double>(level->currentLevel()) + 1.0;
    out[3] = static_cast<double>(level->CurrentCoin());
    out[4] = engine::Time::time();
    return 1;
}

// The screen rectangle (canvas pixels from the bottom left: x, y, width,
// height) of the active interface object called `name`; 0 when there is none.
EMSCRIPTEN_KEEPALIVE int skater_object_rect(const char* name, double* out) {
    for (const auto& object : engine::Runtime::Current().objects()) {
        if (object->name() != name || !object->activeInHierarchy()) continue;
        const auto* rect = object->GetComponent<engine::RectTransform>();
        if (!rect) continue;
        const engine::Rect r = rect->screenRect();
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.width;
        out[3] = r.height;
        return 1;
    }
    return 0;
}
}
