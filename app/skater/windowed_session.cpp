#include "app/skater/windowed_session.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/skater/autopilot_input.h"
#include "app/skater/first_menu_frame.h"
#include "app/skater/input_script.h"
#include "engine/audio/audio_system.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/window.h"
#include "engine/platform/window_opener.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/png_file.h"
#include "engine/render/program_binary_cache.h"
#include "engine/render/render_service.h"
#include "engine/storage/data_folder.h"
#include "game/level/level_manager.h"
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

// Counts the level attempts as the game ends them.
class AttemptCounter {
public:
    // True once `limit` attempts have ended and the last one's end screen
    // (with its progress saved) shows.
    bool Done(int limit) {
        LevelManager* level = LevelManager::Instance();
        if (level != level_.get()) {
            level_ = level;
            counted_ = false;
        }
        if (!level) return false;
        if (!counted_ && level->outcome() != LevelManager::Outcome::Playing) {
            counted_ = true;
            ++attempts_;
        }
        return counted_ && attempts_ >= limit && level->IsEndScreenShown();
    }

private:
    engine::Ref<LevelManager> level_;
    bool counted_ = false;
    int attempts_ = 0;
};

// The pointer as the game saw it in the frame just run, as recorded events.
void RecordFrame(long long frame, const engine::InputState& input, bool& wasHeld, engine::Vector2& last,
                 InputRecorder& recorder) {
    const engine::Vector2 at = input.mousePosition();
    auto write = [&](InputEvent::Kind kind) { recorder.Write({frame, kind, at.x, at.y}); };
    if (input.GetMouseButtonUp() && wasHeld) write(InputEvent::Kind::Up);
    if (input.GetMouseButtonDown()) write(InputEvent::Kind::Down);
    else if (input.GetMouseButton() && at != last) write(InputEvent::Kind::Move);
    if (input.GetMouseButtonUp() && !wasHeld) write(InputEvent::Kind::Up);
    wasHeld = input.GetMouseButton();
    last = at;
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
    // Linked shaders are kept as the driver's binaries beside the saves (a
    // derived cache: refused and rebuilt when stale or damaged).
    engine::ProgramBinaryCache::SetFolder(engine::DataFolder::Path() / "program-cache");
    // The window, its context and the renderer's shaders are made on a
    // thread of their own while the game starts and loads its first
    // scenes: the first frame runs undrawn beside it, and the second, the
    // first drawn, waits for the window.
    std::optional<engine::WindowOpener> opening;  // goes last: the window outlives what draws in it
    engine::FrameRenderer renderer;
    const auto prepare = [&renderer](engine::Window& window, std::string* error) {
        if (!renderer.Init()) {
            *error = renderer.error();
            return false;
        }
        renderer.Prepare(window.drawableWidth(), window.drawableHeight());
        return true;
    };
    // Beside them, helper windows compile the driver's code for the states
    // the first frame draws in (PipelineWarmup).
    engine::WindowOpener& opener =
        opening.emplace(windowOptions, prepare, engine::PipelineWarmup::WorkersForThisMachine());
    // However the session ends, the opening thread is done and the context
    // is current here before the renderer lets go of what it made.
    struct FinishOpening {
        engine::WindowOpener& opener;
        ~FinishOpening() { opener.Finish(); }
    } finishOpening{opener};
    const auto noWindow = [&](const char* what, const std::string& why) -> std::optional<int> {
        if (screenshotRun) {
            std::fprintf(stderr, "skater: %s (%s), so no screenshot\n", what, why.c_str());
            return 1;
        }
        std::printf("skater: %s (%s), running headless\n", what, why.c_str());
        return std::nullopt;
    };
    if (!opener.started()) return noWindow("no window", opener.error());

    // A replay plays the recording's input, seed and level count; it and a
    // recording step the clock by whole frames, as the headless game does.
    InputScript script;
    if (!options.replay.empty()) {
        std::string problem;
        if (!ReadInputScript(options.replay, script, problem)) {
            std::fprintf(stderr, "skater: cannot replay: %s\n", problem.c_str());
            return 1;
        }
        for (const std::string& note : ReplayNotes(script.header, options))
            std::fprintf(stderr, "skater: %s\n", note.c_str());
    }
    const bool replaying = !options.replay.empty();
    const uint32_t seed = replaying ? script.header.seed : options.seed;
    const int levels = replaying ? script.header.levels : (options.levelsGiven ? options.levels : 0);
    const bool fixedClock = screenshotRun || replaying || !options.record.empty();

    // A screenshot run is about the picture: it stays silent so it never
    // waits on (or plays through) a sound device.
    if (!screenshotRun) engine::AudioSystem::SetPreferredBackend("sdl");
    engine::Random::InitState(seed);
    engine::Runtime runtime;
    engine::RenderService& render = engine::RenderService::Install(runtime, renderer);
    engine::SdlInput input;
    // Until the window is there: the size it is asked for, and no drawing.
    runtime.input().SetScreenSize(windowOptions.width, windowOptions.height);
    render.SetSize(windowOptions.width, windowOptions.height);
    render.SetEnabled(false);
    engine::Window* window = nullptr;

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
    if (options.autoplay && !replaying && options.tour) tourBot.emplace(seed);
    else if (options.autoplay && !replaying)
        bot.emplace(seed, options.human ? AutopilotStyle::Human() : AutopilotStyle::Strong());
    const bool botPlays = bot || tourBot;
    InputRecorder recorder;
    // Saved progress is read before the first frame can change it; the
    // screen size once the window says it.
    InputScriptHeader recordHeader{seed, levels, 0, 0};
    if (!options.record.empty() && !options.tour) ReadSavedProgress(recordHeader);
    size_t scriptNext = 0;
    bool recordedHeld = false;
    engine::Vector2 recordedAt{};
    AttemptCounter attempts;
    FirstMenuFrameReport* firstMenuFrame =
        FirstMenuFrameReport::InstallIfAsked(runtime, [&render] { return render.enabled(); });

    const int frames = options.frames > 0 ? options.frames : (screenshotRun ? kDefaultScreenshotFrames : 0);
    // The first drawn frame: the second, or the only one.
    const int firstDrawnFrame = frames == 1 ? 0 : 1;
    auto last = std::chrono::steady_clock::now();
    auto next = last;
    for (int frame = 0; frames == 0 || frame < frames; ++frame) {
        if (frame == firstDrawnFrame) {
            switch (opener.Finish()) {
                case engine::WindowOpener::Outcome::NoWindow: return noWindow("no window", opener.error());
                case engine::WindowOpener::Outcome::CannotDraw:
                    return noWindow("the window cannot draw", opener.error());
                case engine::WindowOpener::Outcome::Ready: break;
            }
            window = &opener.window();
            ApplyWindowSize(*window, input, runtime, render);
            render.SetEnabled(true);
            if (!options.record.empty()) {
                recordHeader.width = render.width();
                recordHeader.height = render.height();
                std::string problem;
                if (!recorder.Open(options.record, recordHeader, problem)) {
                    std::fprintf(stderr, "skater: cannot record: %s\n", problem.c_str());
                    return 1;
                }
            }
        }
        engine::WindowRequests requests;
        input.BeginFrame();
        SDL_Event event;
        while (window && SDL_PollEvent(&event)) {
            if ((botPlays || replaying) && IsPointerEvent(event)) continue;
            input.Handle(event, runtime.input(), requests);
        }
        if (requests.quit) break;
        if (requests.resized) ApplyWindowSize(*window, input, runtime, render);
        if (bot) bot->Feed(frame, render.width(), render.height(), runtime.input());
        if (tourBot) tourBot->Feed(frame, render.width(), render.height(), runtime.input());
        // Recorded positions are in the recording's screen pixels.
        while (scriptNext < script.events.size() && script.events[scriptNext].frame <= frame) {
            InputEvent due = script.events[scriptNext++];
            due.x *= static_cast<float>(render.width()) / static_cast<float>(script.header.width);
            due.y *= static_cast<float>(render.height()) / static_cast<float>(script.header.height);
            due.ApplyTo(runtime.input());
        }

        // Screenshots, recordings and replays run on the virtual clock so
        // they come out the same every time; play runs on the wall clock.
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = fixedClock ? kFrameSeconds : std::chrono::duration<double>(now - last).count();
        last = now;
        runtime.Tick(elapsed);
        if (recorder.isOpen()) RecordFrame(frame, runtime.input(), recordedHeld, recordedAt, recorder);
        if (levels > 0 && attempts.Done(levels)) break;
        if (!window) continue;  // the undrawn first frame goes by unpaced

        if (requests.screenshot) SavePicture(renderer, engine::DataFolder::Path() / ScreenshotName());
        renderer.Present(window->drawableWidth(), window->drawableHeight());
        window->SwapBuffers();
        if (frame == firstDrawnFrame) opener.FirstFrameShown();
        if (firstMenuFrame) firstMenuFrame->AfterFrame("window");
        if (!screenshotRun && (fixedClock || !window->vsync())) {
            // No vertical sync to pace us, or whole frames that must not
            // outrun the wall clock: hold 60 frames a second.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(kFrameSeconds));
            if (next < now) next = now;
            std::this_thread::sleep_until(next);
        }
    }
    if (screenshotRun) return SavePicture(renderer, options.screenshot) ? 0 : 1;
    return 0;
}

extern "C" __attribute__((visibility("default"))) bool SkaterRunWindowedSession(const SessionOptions* options,
                                                                                  int* exitCode) {
    const std::optional<int> code = RunWindowedSession(*options);
    if (code) *exitCode = *code;
    return code.has_value();
}
