#pragma once
// What the game's end-to-end tests ask of a session: a headless one that
// the built-in bot plays.
#include <cstdint>

#include "app/skater/session_options.h"

namespace game_test {

inline SessionOptions BotSession(int levels, uint32_t seed, bool human = false) {
    SessionOptions options;
    options.headless = options.autoplay = true;
    options.human = human;
    options.levels = levels;
    options.seed = seed;
    return options;
}

}  // namespace game_test
