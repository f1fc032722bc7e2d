// skater in a browser: the game on the page's canvas, with touch, the
// mouse, Web Audio and saves kept in IndexedDB. The page (web/index.html)
// turns its query into the words parsed here and shows what the game
// reports through Module.skaterShow* hooks.
//
// Start-up waits for the data folder to load from IndexedDB; then the
// session runs one frame per animation frame of the browser: on the wall
// clock for a player (paused while the page is hidden), on the virtual
// clock for the bot, so ?autoplay plays as the headless game does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/skater/headless_session.h"
#include "app/web/browser_options.h"
#include "app/web/probe.h"
#include "engine/audio/audio_system.h"
#include "engine/core/runtime.h"
#include "engine/platform/web_audio.h"
#include "engine/platform/web_canvas.h"
#include "engine/platform/web_input.h"
#include "engine/platform/web_storage.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/render_service.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"

namespace {

constexpr const char* kDataFolder = "/data";
constexpr float kMaxPixelRatio = 2.0f;  // beyond this a phone pays for pixels nobody sees
constexpr double kMaxFrameSeconds = 0.25;
// The bot's clock runs at the game's pace: a slow browser steps it more
// than once per drawn frame, up to this many, to keep up.
constexpr int kMaxBotStepsPerFrame = 8;
// ?fast: the bot steps for this long in each animation frame, drawing the last step.
constexpr double kFastStepMs = 25.0;

// What the page shows in words (no WebGL 2, the game cannot start) and the
// one notice that progress will not be kept.
EM_JS(void, skater_show_problem, (const char* text), {
    const message = UTF8ToString(text);
    if (Module['skaterShowProblem']) Module['skaterShowProblem'](message);
});
EM_JS(void, skater_show_notice, (const char* text), {
    const message = UTF8ToString(text);
    if (Module['skaterShowNotice']) Module['skaterShowNotice'](message);
});
// phase: 0 before the level is loaded, 1 on its menu, 2 riding.
EM_JS(void, skater_frame_drawn, (double workMs, int phase), {
    if (Module['skaterFrameDrawn']) Module['skaterFrameDrawn'](workMs, phase);
});

struct BrowserGame {
    BrowserOptions options;
    std::unique_ptr<engine::WebCanvas> canvas;
    std::unique_ptr<engine::FrameRenderer> renderer;
    std::unique_ptr<HeadlessSession> session;
    std::unique_ptr<engine::WebInput> input;
    engine::RenderService* render = nullptr;
    engine::Runtime* runtime = nullptr;
    double lastFrameMs = 0.0;
    double botClockSeconds = 0.0;  // wall time the bot has not stepped yet
    bool over = false;
};

BrowserGame* g_game = nullptr;

void Fail(const std::string& message) {
    std::fprintf(stderr, "skater: %s\n", message.c_str());
    skater_show_problem(message.c_str());
}

void ApplyCanvasSize(BrowserGame& game) {
    const int w = game.canvas->width(), h = game.canvas->height();
    game.runtime->input().SetScreenSize(w, h);
    game.runtime->input().SetSafeArea(game.canvas->SafeArea());
    game.render->SetSize(w, h);
}

void Frame() {
    BrowserGame& game = *g_game;
    const double now = emscripten_get_now();
    if (game.input->hidden()) return;  // paused (a browser rarely calls while hidden)
    if (game.canvas->UpdateSize()) ApplyCanvasSize(game);
    const double elapsed = std::clamp((now - game.lastFrameMs) / 1000.0, 0.0, kMaxFrameSeconds);
    game.lastFrameMs = now;

    bool goesOn = true;
    if (!game.options.session.autoplay) {
        goesOn = game.session->Step(elapsed);
    } else if (game.options.fast) {
        // Steps undrawn until the time is up, then one drawn step.
        game.render->SetEnabled(false);
        while (goesOn && emscripten_get_now() - now < kFastStepMs) goesOn = game.session->Step();
        game.render->SetEnabled(true);
        if (goesOn) goesOn = game.session->Step();
    } else {
        game.botClockSeconds += elapsed;
        const int due = static_cast<int>(game.botClockSeconds / HeadlessSession::kFrameSeconds);
        const int steps = std::min(due, kMaxBotStepsPerFrame);
        game.botClockSeconds = due > steps ? 0.0 : game.botClockSeconds - steps * HeadlessSession::kFrameSeconds;
        for (int i = 0; i < steps && goesOn; ++i) {
            game.render->SetEnabled(i == steps - 1);  // only the last step of the frame is drawn
            goesOn = game.session->Step();
        }
        game.render->SetEnabled(true);
    }
    game.input->BeginFrame();  // after the frame: the events until the next one are its input
    game.renderer->Present(game.canvas->width(), game.canvas->height());
    const int phase = RiderIsRiding() ? 2 : game.runtime->activeScene().buildIndex >= 1 ? 1 : 0;
    skater_frame_drawn(emscripten_get_now() - now, phase);
    if (goesOn) return;

    emscripten_cancel_main_loop();
    game.over = true;
    if (!game.session->error().empty()) {
        Fail(game.session->error());
        return;
    }
    int completed = 0;
    for (const AttemptReport& a : game.session->attempts()) completed += a.completed ? 1 : 0;
    std::printf("summary: %zu attempts, %d completed\n", game.session->attempts().size(), completed);
}

void StorageReady(bool persistent, const std::string& reason) {
    BrowserGame& game = *g_game;
    if (!persistent) {
        const std::string notice = "Progress will not be kept after this page is closed: the browser refused storage (" +
                                   reason + ").";
        std::printf("skater: %s\n", notice.c_str());
        skater_show_notice(notice.c_str());
    }
    engine::DataFolder::SetPath(kDataFolder);
    engine::Preferences::Reopen();

    game.renderer = std::make_unique<engine::FrameRenderer>();
    if (!game.renderer->Init()) {
        Fail("the game cannot draw here: " + game.renderer->error());
        return;
    }
    engine::WebAudio::Register();
    engine::AudioSystem::SetPreferredBackend("webaudio");

    SessionOptions options = game.options.session;
    if (!options.autoplay) options.levels = INT_MAX;  // a player plays on
    // The bot taps where the interface is on this screen.
    options.width = game.canvas->width();
    options.height = game.canvas->height();
    game.session = std::make_unique<HeadlessSession>(options);
    // Errors go to the console; a damaged save or a missing asset must not stop a person's game.
    game.session->stopOnEngineError = false;
    game.session->onRuntime = [&game](engine::Runtime& runtime) {
        game.runtime = &runtime;
        game.render = &engine::RenderService::Install(runtime, *game.renderer);
        game.input = std::make_unique<engine::WebInput>(*game.canvas, runtime.input());
        game.input->SetIgnorePointers(game.options.session.autoplay);  // a person's taps would fight the bot
        // Hidden: nothing sounds, and the clock takes up again where it was.
        game.input->onVisibility = [&game](bool hidden) {
            engine::WebAudio::SetMuted(hidden);
            if (!hidden) game.lastFrameMs = emscripten_get_now();
        };
        ApplyCanvasSize(game);
    };
    game.session->onAttempt = [](const AttemptReport& attempt) {
        std::printf("%s\n", HeadlessSession::Describe(attempt).c_str());
    };
    if (!game.session->Start()) {
        Fail(game.session->error().empty() ? "the game could not start" : game.session->error());
        return;
    }
    game.lastFrameMs = emscripten_get_now();
    emscripten_set_main_loop(Frame, 0, false);
}

}  // namespace

int main(int argc, char** argv) {
    g_game = new BrowserGame();  // lives as long as the page
    g_game->options = ParseBrowserOptions(std::vector<std::string>(argv + 1, argv + argc));
    for (const std::string& problem : g_game->options.problems) std::printf("skater: %s\n", problem.c_str());
    g_game->canvas = std::make_unique<engine::WebCanvas>("#canvas", kMaxPixelRatio);
    if (!g_game->canvas->isOpen()) {
        Fail(g_game->canvas->error());
        return 0;
    }
    engine::WebStorage::Mount(kDataFolder, StorageReady);
    return 0;
}
