#pragma once
// Start-up measurement: with SKATER_REPORT_FIRST_FRAME set (to anything
// but "0" or nothing), the session prints one line to stderr at the first
// frame in which the main menu is drawn, with the time since the process
// began and a monotonic stamp another process can subtract from its own
// exec time. bench/startup_bench reads it. Nothing is printed otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/process_clock.h"
#include "engine/ui/canvas_group.h"
#include "game/level/level_manager.h"

class FirstMenuFrameReport {
public:
    FirstMenuFrameReport() {
        const char* value = std::getenv("SKATER_REPORT_FIRST_FRAME");
        pending_ = value && *value && std::strcmp(value, "0") != 0;
    }

    // Call once a frame has been drawn (and, in a window, swapped);
    // `mode` names the session ("window", "headless").
    void AfterFrame(const char* mode) {
        if (!pending_ || !MenuShows()) return;
        pending_ = false;
        const double stamp = engine::MonotonicSeconds();
        const std::optional<double> elapsed = engine::SecondsSinceProcessStart();
        std::fprintf(stderr, "skater: first main-menu frame (%s): %.1f ms after process start; monotonic %.6f s\n",
                     mode, elapsed ? *elapsed * 1000.0 : -1.0, stamp);
        std::fflush(stderr);
    }

private:
    static bool MenuShows() {
        const LevelManager* level = LevelManager::Instance();
        const engine::CanvasGroup* menu = level ? level->mainMenuCanvas() : nullptr;
        return menu && menu->isActiveAndEnabled() && menu->alpha() > 0.0f;
    }

    bool pending_ = false;
};
