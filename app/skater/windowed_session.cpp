#include "app/skater/windowed_session.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/skater/autopilot_input.h"
#include "engine/audio/audio_system.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/window.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/png_file.h"
#include "engine/render/render_service.h"
#include "engine/storage/data_folder.h"
#include "shell/core/morvane.h"
#include "tour/bot/tour_bot.h"
#include "tour/host/demo_adverts.h"
#include "tour/host/tour_data_folder.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDefaultScreenshotFrames = 60;

std::string ScreenshotName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "screenshot-%Y%m%d-%H%M%S.png", &local);
    return name;
}

bool SavePicture(const engine::FrameRenderer& renderer, const std::filesystem::path& path) {
    std::vector<uint8_t> pixels;
    renderer.ReadPixels(pixels);
    std::string error;
    if (!engine::WritePng(path, renderer.width(), renderer.height(), pixels, &error)) {
        std::fprintf(stderr, "skater: the screenshot was not saved: %s\n", error.c_str());
        return false;
    }
    std::printf("skater: screenshot saved to %s\n", path.string().c_str());
    return true;
}

// Screen size, input scaling and picture size follow the drawable area.
void ApplyWindowSize(const engine::Window& window, engine::SdlInput& input, engine::Runtime& runtime,
                     engine::RenderService& render) {
    int logicalWidth = 0, logicalHeight = 0;
    SDL_GetWindowSize(window.native(), &logicalWidth, &logicalHeight);
    const int width = window.drawableWidth(), height = window.drawableHeight();
    input.SetWindowSize(width, height, logicalWidth, logicalHeight);
    // The safe area follows the screen size: a desktop window has no notch.
    runtime.input().SetScreenSize(width, height);
    render.SetSize(width, height);
}

// While the bot plays, a person's pointer would fight it: only window and
// keyboard events reach the game.
bool IsPointerEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return true;
        default: return false;
    }
}

}  // namespace

std::optional<int> RunWindowedSession(const SessionOptions& options) {
    const bool screenshotRun = !options.screenshot.empty();
    engine::WindowOptions windowOptions;
    windowOptions.title = options.tour ? "Skater Tour" : "Skater";
    windowOptions.hidden = screenshotRun;
    if (options.windowWidth > 0 && options.windowHeight > 0) {
        windowOptions.width = options.windowWidth;
        windowOptions.height = options.windowHeight;
    }
    engine::Window window(windowOptions);
    if (!window.isOpen()) {
        std::printf("skater: no window (%s), running headless\n", window.error().c_str());
        return std::nullopt;
    }
    engine::FrameRenderer renderer;
    if (!renderer.Init()) {
        std::printf("skater: the window cannot draw (%s), running headless\n", renderer.error().c_str());
        return std::nullopt;
    }

    // A screenshot run is about the picture: it stays silent so it never
    // waits on (or plays through) a sound device.
    if (!screenshotRun) engine::AudioSystem::SetPreferredBackend("sdl");
    engine::Random::InitState(options.seed);
    engine::Runtime runtime;
    engine::RenderService& render = engine::RenderService::Install(runtime, renderer);
    engine::SdlInput input;
    ApplyWindowSize(window, input, runtime, render);

    if (runtime.buildList().empty()) {
        std::fprintf(stderr, "skater: no scenes in the build list (assets/build.json)\n");
        return 1;
    }
    if (options.tour) tour::UseTourDataFolder();
    MorvaneNamespace::Morvane::Initialize();
    if (options.tour && options.demoAdverts) tour::DemoAdverts::Create();
    if (!(options.tour ? runtime.LoadSceneNow(tour::kTourScene) : runtime.LoadSceneNow(0))) {
        std::fprintf(stderr, "skater: the first scene could not be loaded\n");
        return 1;
    }

    std::optional<AutopilotInput> bot;
    std::optional<BotInput<tour::TourBot>> tourBot;
    if (options.autoplay && options.tour) tourBot.emplace(options.seed);
    else if (options.autoplay)
        bot.emplace(options.seed, options.human ? AutopilotStyle::Human() : AutopilotStyle::Strong());
    const bool botPlays = bot || tourBot;

    const int frames = options.frames > 0 ? options.frames : (screenshotRun ? kDefaultScreenshotFrames : 0);
    auto last = std::chrono::steady_clock::now();
    auto next = last;
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        engine::WindowRequests requests;
        input.BeginFrame();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (botPlays && IsPointerEvent(event)) continue;
            input.Handle(event, runtime.input(), requests);
        }
        if (requests.quit) break;
        if (requests.resized) ApplyWindowSize(window, input, runtime, render);
        if (bot) bot->Feed(frame, render.width(), render.height(), runtime.input());
        if (tourBot) tourBot->Feed(frame, render.width(), render.height(), runtime.input());

        // Screenshots run on the virtual clock so the picture is the same
        // every time; play runs on the wall clock.
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = screenshotRun ? kFrameSeconds : std::chrono::duration<double>(now - last).count();
        last = now;
        runtime.Tick(elapsed);

        if (requests.screenshot) SavePicture(renderer, engine::DataFolder::Path() / ScreenshotName());
        renderer.Present(window.drawableWidth(), window.drawableHeight());
        window.SwapBuffers();
        if (!screenshotRun && !window.vsync()) {
            // No vertical sync to pace us: hold 60 frames a second.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(kFrameSeconds));
            if (next < now) next = now;
            std::this_thread::sleep_until(next);
        }
    }
    if (screenshotRun) return SavePicture(renderer, options.screenshot) ? 0 : 1;
    return 0;
}
