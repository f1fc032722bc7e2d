// skater: the game. In a window when a display is present; otherwise (or
// with --headless) a headless session on the virtual clock.
#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/skater/data_folder_check.h"
#include "app/skater/headless_session.h"
#include "app/skater/save_command.h"
#include "app/skater/session_options.h"
#include "app/skater/window_module.h"
#include "engine/core/scene_read_ahead.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"

namespace {

// Exit codes (also in the README): done; could not run or play as asked;
// the command line was wrong.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// A whole number in [low, high], refused in words that say what is wanted.
CLI::Validator WholeNumber(long long low, long long high, std::string wanted) {
    return CLI::Validator(
        [low, high, wanted](std::string& value) -> std::string {
            long long number = 0;
            const char* end = value.data() + value.size();
            const auto [ptr, ec] = std::from_chars(value.data(), end, number);
            if (ec == std::errc() && ptr == end && number >= low && number <= high) return {};
            return "wants " + wanted + ", not \"" + value + "\"";
        },
        "");
}

}  // namespace

int main(int argc, char** argv) {
    // `skater save ...` works on save files and never starts a session.
    if (argc > 1 && std::string_view(argv[1]) == "save") {
        return RunSaveCommand(std::vector<std::string>(argv + 2, argv + argc));
    }
    CLI::App app{"Skater: ride a closed track, steer with a finger."};
    app.set_version_flag("--version", SKATER_VERSION);
    app.footer("Save files: skater save show FILE | skater save reset FILE (skater save --help)");
    SessionOptions options;
    app.add_flag("--headless", options.headless, "Run without a window or sound");
    app.add_flag("--autoplay", options.autoplay, "Let the built-in bot play");
    app.add_flag("--human", options.human,
                 "With --autoplay: the bot plays like a decent person (reaction delay, steering noise; seeded)");
    app.add_flag("--realtime", options.realtime, "Pace a headless session to the wall clock");
    app.add_option("--levels", options.levels, "Stop after this many level attempts")
        ->check(WholeNumber(1, INT32_MAX, "a whole number of attempts, 1 or more"));
    app.add_option("--seed", options.seed, "Seed of the shared random generator")
        ->check(WholeNumber(0, UINT32_MAX, "a whole number from 0 to 4294967295"));
    app.add_option("--frames", options.frames, "Frames to run (then exit)")
        ->check(WholeNumber(0, INT32_MAX, "a whole number of frames, 0 or more"));
    app.add_option("--data-dir", options.dataDir, "Folder for preferences and save files");
    app.add_option("--screenshot", options.screenshot, "Write a PNG after --frames frames, then exit");
    app.add_option("--record", options.record, "Write the session's input events to this file (JSON lines)");
    std::string windowSize;
    app.add_option("--window-size", windowSize, "Window size in pixels, WIDTHxHEIGHT (540x960 by default)")
        ->check([](const std::string& value) {
            int w = 0, h = 0;
            char x = 0, extra = 0;
            const bool ok = std::sscanf(value.c_str(), "%d%c%d%c", &w, &x, &h, &extra) == 3 && x == 'x' && w >= 64 &&
                            h >= 64 && w <= 8192 && h <= 8192;
            return ok ? std::string() : "expected WIDTHxHEIGHT, each 64 to 8192";
        });
    app.add_option("--replay", options.replay, "Play the input events recorded in this file")->check(CLI::ExistingFile);
    app.add_flag("--tour", options.tour, "Play Skater Tour: the game's levels with shop, gallery and every menu");
    app.add_flag("--demo-adverts", options.demoAdverts, "In the tour, show a labelled stand-in card for each advert")
        ->needs(app.get_option("--tour"));
    app.footer(app.get_footer() +
               "\nExit codes: 0 done; 1 the game could not run or play as asked; 2 the command line was wrong.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);  // prints help, the version or the problem
        return code == 0 ? kExitDone : kExitUsage;
    }
    options.levelsGiven = app.count("--levels") > 0;
    options.seedGiven = app.count("--seed") > 0;
    if (!windowSize.empty()) std::sscanf(windowSize.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight);

    if (!options.dataDir.empty()) {
        engine::DataFolder::SetPath(options.dataDir);
        engine::Preferences::Reopen();
    }
    if (!options.screenshot.empty() && options.headless) {
        std::fprintf(stderr, "skater: --screenshot draws a window's picture; it cannot be used with --headless\n");
        return kExitUsage;
    }
    if (!options.headless && !HasDisplay()) {
        if (!options.screenshot.empty()) {
            std::fprintf(stderr, "skater: --screenshot needs a display and none was found (try xvfb-run)\n");
            return kExitFailed;
        }
        std::puts("skater: no display found, running headless");
        options.headless = true;
    }
    // One rule for the window and the headless game: progress that cannot
    // be saved is not played for.
    if (const std::string problem = DataFolderProblem(); !problem.empty()) {
        std::fprintf(stderr, "skater: %s\n", problem.c_str());
        return kExitFailed;
    }
    // The game scene is the largest file the game reads: read it on a
    // worker beside the startup scene, not after it.
    engine::ReadSceneAhead("scenes/Game.json");
    if (!options.headless) {
        if (const std::optional<int> code = RunWindowedSessionFromModule(options)) return *code;
    }
    return RunHeadlessSession(options);
}
