#pragma once
// What the command line asked of a session.
#include <cstdint>
#include <string>

struct SessionOptions {
    bool headless = false;
    bool autoplay = false;
    bool human = false;  // the bot plays like a decent person rather than a perfect one
    bool realtime = false;
    int levels = 5;
    uint32_t seed = 1;
    bool levelsGiven = false;  // --levels was on the command line
    bool seedGiven = false;    // --seed was on the command line
    int frames = 0;  // 0: until the session ends by itself
    int width = 1080;
    int height = 1920;
    // The window's logical size; 0 × 0: the window's default (portrait).
    int windowWidth = 0;
    int windowHeight = 0;
    std::string dataDir;
    std::string screenshot;
    std::string record;  // write the session's input here (JSON lines)
    std::string replay;  // play this recorded input instead of a player
    bool tour = false;         // Skater Tour: the shell's host over the game's levels
    bool demoAdverts = false;  // the tour shows a labelled stand-in card for each advert
};
