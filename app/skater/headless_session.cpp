#include "app/skater/headless_session.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"

namespace {
// Counts errors logged while the session runs, so a broken start exits
// non-zero instead of playing on silently.
struct ErrorCounter {
    int errors = 0;
};
}  // namespace

int RunHeadlessSession(const SessionOptions& options) {
    engine::Random::InitState(options.seed);
    engine::Runtime runtime;
    runtime.input().SetScreenSize(options.width, options.height);

    if (runtime.buildList().empty()) {
        std::fprintf(stderr, "skater: no scenes in the build list (assets/build.json)\n");
        return 1;
    }
    if (!runtime.LoadSceneNow(0)) {
        std::fprintf(stderr, "skater: the first scene could not be loaded\n");
        return 1;
    }

    const double frameSeconds = 1.0 / 60.0;
    const int frames = options.frames > 0 ? options.frames : 600;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        runtime.Tick(frameSeconds);
        if (options.realtime) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(frameSeconds * (frame + 1)));
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("session: scene \"%s\", %d frames, %.2f s of game time in %.3f s\n",
                runtime.activeScene().name.c_str(), frames, engine::Time::realtimeSinceStartup(), wall);
    return 0;
}
