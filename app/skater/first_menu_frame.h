#pragma once
// Start-up measurement: with SKATER_REPORT_FIRST_FRAME set (to anything
// but "0" or nothing), the session prints one line to stderr after the
// first frame whose drawing included the main menu, with the time since
// the process began and a monotonic stamp another process can subtract
// from its own exec time. bench/startup_bench reads it. Nothing is printed
// (and nothing is installed) otherwise.
//
// The menu is looked at in the frame's Render hook, as the picture is
// drawn: a scene loaded at the end of a frame is only drawn by the next.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "engine/core/runtime.h"
#include "engine/core/runtime_service.h"
#include "engine/platform/process_clock.h"
#include "engine/ui/canvas_group.h"
#include "game/level/level_manager.h"

class FirstMenuFrameReport final : public engine::RuntimeService {
public:
    // The report, installed in `runtime`, when the environment asks for it.
    // `drawing` says whether this frame's picture is shown (a window's
    // frames before it opened are not); without it, every frame counts.
    static FirstMenuFrameReport* InstallIfAsked(engine::Runtime& runtime, std::function<bool()> drawing = {}) {
        const char* value = std::getenv("SKATER_REPORT_FIRST_FRAME");
        if (!value || !*value || std::strcmp(value, "0") == 0) return nullptr;
        FirstMenuFrameReport& report = runtime.Service<FirstMenuFrameReport>();
        report.drawing_ = std::move(drawing);
        return &report;
    }

    void Render() override {
        if (drawing_ && !drawing_()) return;
        if (!reported_ && MenuShows()) menuDrawn_ = true;
    }

    // Call once the frame is finished (in a window: swapped); `mode` names
    // the session ("window", "headless").
    void AfterFrame(const char* mode) {
        if (reported_ || !menuDrawn_) return;
        reported_ = true;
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

    std::function<bool()> drawing_;
    bool menuDrawn_ = false;
    bool reported_ = false;
};
