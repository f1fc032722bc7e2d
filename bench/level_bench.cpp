// Whole levels played headless by the autopilot, as the app runs them:
//   BM_FiveLevels       the headless command's run (5 levels, seed 7):
//                       simulated seconds per wall second for the whole run
//                       and per level, played by the bot and replayed from
//                       its recording (the game's own frame cost), in
//                       interleaved pairs; the bot's planning is the
//                       difference; and the wall time of each level's
//                       load (the frame that loads the game scene);
//                       ahead:0 builds every level in place (no
//                       background worker) for comparison
//   BM_WholeLevel       simulated seconds per wall second over the longest
//                       level, start menu to end screen
//   BM_BotPlanning      the bot's own cost on that level: its planning per
//                       riding frame (mean and worst) and over the attempt,
//                       and on the frame the run starts, when it surveys
//   BM_WarmLevelFrames  allocations per warm frame of a running level
//                       (frames after the run's first two seconds; must be 0)
//   BM_ManyAttempts     resident memory after 10 and after 200 attempts in
//                       one process (must not grow): the highest over ten
//                       attempts from each point, since it rises and falls
//                       with the level being played; and the heap in use,
//                       which page reuse does not blur
//   BM_SceneLoad        one load of the game scene: the first in a fresh
//                       runtime (reading and preparing the file included)
//                       and a reload of the same file, as each attempt
//                       does (the old scene's teardown included)
//   BM_ReadGameScene    reading the game scene's text alone, nothing built:
//                       preparing it as the first load does (inactive
//                       levels left as checked text), then reading every
//                       level's children as its first activation does,
//                       and freeing it all
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/skater/autopilot_input.h"
#include "app/skater/headless_session.h"
#include "engine/core/assets.h"
#include "engine/core/background_worker.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/time.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "shell/core/morvane.h"
#include "tests/support/allocation_counter.h"

namespace {

// The index of the level with the longest track in the shipped game scene.
int LongestLevel() {
    static const int longest = [] {
        const auto text = engine::Assets::ReadText("scenes/Game.json");
        if (!text) return 0;
        const nlohmann::json scene = nlohmann::json::parse(*text, nullptr, false);
        if (!scene.is_object()) return 0;
        int best = 0, index = 0;
        double bestLength = 0.0;
        for (const auto& object : scene.value("objects", nlohmann::json::array())) {
            if (!object.value("id", std::string()).starts_with("level")) continue;
            for (const auto& child : object.value("children", nlohmann::json::array())) {
                if (child.value("name", std::string()) != "Track") continue;
                nlohmann::json points = nlohmann::json::array();
                for (const auto& c : child.value("components", nlohmann::json::array()))
                    if (c.value("type", std::string()) == "SplineComponent") points = c.value("_controlPoints", points);
                double length = 0.0;
                for (size_t i = 0; i < points.size(); ++i) {
                    const auto& a = points[i];
                    const auto& b = points[(i + 1) % points.size()];
                    length += std::hypot(b[0].get<double>() - a[0].get<double>(), b[2].get<double>() - a[2].get<double>());
                }
                if (length > bestLength) bestLength = length, best = index;
            }
            ++index;
        }
        return best;
    }();
    return longest;
}

// A fresh player in a folder of its own, about to play `level`.
void FreshData(const char* name, int level = 0) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "skater-level-bench" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    engine::DataFolder::SetPath(folder);
    engine::Preferences::Reopen();
    if (level > 0) {
        engine::Preferences::SetInt("LEVEL_NO", level);
        engine::Preferences::Save();
    }
}

SessionOptions Bot(int levels) {
    SessionOptions o;
    o.headless = o.autoplay = true;
    o.levels = levels;
    o.seed = 7;
    return o;
}

double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

double HeapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

bool Running() {
    const LevelManager* level = LevelManager::Instance();
    const GameManager* game = GameManager::Instance();
    const PlayerState* state = game ? game->playerState() : nullptr;
    return level && level->IsContinue() && state && state->IsGameRunnig();
}

void BM_WholeLevel(benchmark::State& state) {
    double simulated = 0.0, wall = 0.0;
    for (auto _ : state) {
        FreshData("whole", LongestLevel());
        HeadlessSession session(Bot(1));
        if (!session.Start()) state.SkipWithError(session.error().c_str());
        const auto start = std::chrono::steady_clock::now();
        while (session.Step()) {
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        simulated += static_cast<double>(session.frame()) * HeadlessSession::kFrameSeconds;
        if (!session.error().empty()) state.SkipWithError(session.error().c_str());
    }
    state.counters["simulated_s_per_wall_s"] = wall > 0.0 ? simulated / wall : 0.0;
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["level"] = LongestLevel() + 1;
}
BENCHMARK(BM_WholeLevel)->Iterations(3)->Unit(benchmark::kMillisecond);

// Wall time of each attempt (from the previous attempt's end) and of the
// whole session, with the frames each took; and of each frame that loaded
// a scene (the end of that frame included), in order.
struct TimedRun {
    std::vector<double> loadWall;
    std::vector<double> attemptWall;
    std::vector<long long> attemptFrames;
    double wall = 0.0;
    long long frames = 0;
    bool ok = true;
};

TimedRun PlayTimed(SessionOptions options) {
    TimedRun run;
    HeadlessSession session(options);
    auto last = std::chrono::steady_clock::now();
    long long lastFrame = 0;
    session.onAttempt = [&](const AttemptReport&) {
        const auto now = std::chrono::steady_clock::now();
        run.attemptWall.push_back(std::chrono::duration<double>(now - last).count());
        run.attemptFrames.push_back(session.frame() - lastFrame);
        last = now;
        lastFrame = session.frame();
    };
    const auto start = std::chrono::steady_clock::now();
    last = start;
    run.ok = session.Start();
    for (bool stepping = run.ok; stepping;) {
        const int scene = engine::Runtime::Current().activeScene().handle;
        const auto before = std::chrono::steady_clock::now();
        stepping = session.Step();
        if (stepping && engine::Runtime::Current().activeScene().handle != scene)
            run.loadWall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.frames = session.frame();
    run.ok = run.ok && session.error().empty();
    return run;
}

void BM_FiveLevels(benchmark::State& state) {
    // Argument 0: no background worker, every level built in place.
    engine::BackgroundWorker::SetMode(state.range(0) ? engine::BackgroundWorker::Mode::kAuto
                                                     : engine::BackgroundWorker::Mode::kNever);
    const std::string recording =
        (std::filesystem::temp_directory_path() / "skater-level-bench-five.jsonl").string();
    double botWall = 0.0, gameWall = 0.0, simulated = 0.0;
    std::vector<double> botLevel(5, 0.0), gameLevel(5, 0.0), levelSimulated(5, 0.0), levelLoad(5, 0.0);
    for (auto _ : state) {
        // Bot first (it writes the recording), then its replay, pair after pair.
        FreshData("five");
        SessionOptions bot = Bot(5);
        bot.record = recording;
        const TimedRun played = PlayTimed(bot);
        FreshData("five");
        SessionOptions replay;
        replay.headless = true;
        replay.levels = 5;
        replay.replay = recording;
        const TimedRun replayed = PlayTimed(replay);
        if (!played.ok || !replayed.ok || played.frames != replayed.frames ||
            played.attemptWall.size() != replayed.attemptWall.size()) {
            state.SkipWithError("the replay did not follow the bot's run");
            break;
        }
        botWall += played.wall;
        gameWall += replayed.wall;
        simulated += static_cast<double>(played.frames) * HeadlessSession::kFrameSeconds;
        // The game scene's loads, one per attempt (the start-up scene loads in Start).
        for (size_t i = 0; i < played.loadWall.size() && i < 5; ++i) levelLoad[i] += played.loadWall[i];
        for (size_t i = 0; i < played.attemptWall.size() && i < 5; ++i) {
            botLevel[i] += played.attemptWall[i];
            gameLevel[i] += replayed.attemptWall[i];
            levelSimulated[i] += static_cast<double>(played.attemptFrames[i]) * HeadlessSession::kFrameSeconds;
        }
    }
    std::filesystem::remove(recording);
    const double runs = static_cast<double>(state.iterations());
    state.counters["simulated_s"] = simulated / runs;
    state.counters["with_bot_sim_per_wall"] = botWall > 0.0 ? simulated / botWall : 0.0;
    state.counters["game_only_sim_per_wall"] = gameWall > 0.0 ? simulated / gameWall : 0.0;
    state.counters["bot_planning_ms"] = (botWall - gameWall) / runs * 1000.0;
    state.counters["game_frames_ms"] = gameWall / runs * 1000.0;
    for (size_t i = 0; i < 5; ++i) {
        const std::string level = "level" + std::to_string(i + 1);
        state.counters[level + "_with_bot"] = botLevel[i] > 0.0 ? levelSimulated[i] / botLevel[i] : 0.0;
        state.counters[level + "_game_only"] = gameLevel[i] > 0.0 ? levelSimulated[i] / gameLevel[i] : 0.0;
        state.counters[level + "_load_ms"] = levelLoad[i] / runs * 1000.0;
    }
    engine::BackgroundWorker::SetMode(engine::BackgroundWorker::Mode::kAuto);
}
BENCHMARK(BM_FiveLevels)->ArgName("ahead")->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BotPlanning(benchmark::State& state) {
    double riding = 0.0, worst = 0.0, startFrame = 0.0, attempt = 0.0;
    long long ridingFrames = 0;
    for (auto _ : state) {
        FreshData("planning", LongestLevel());
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
        engine::Random::InitState(7);
        engine::Runtime runtime;
        runtime.input().SetScreenSize(1080, 1920);
        MorvaneNamespace::Morvane::Initialize();
        if (!runtime.LoadSceneNow(0)) {
            state.SkipWithError("the first scene could not be loaded");
            return;
        }
        AutopilotInput bot(7);
        bool wasRunning = false;
        double start = 0.0, sum = 0.0, most = 0.0;
        long long count = 0;
        for (long long frame = 0; frame < 60LL * 60 * 10; ++frame) {
            const bool running = Running();
            const auto before = std::chrono::steady_clock::now();
            bot.Feed(frame, 1080, 1920, runtime.input());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            if (running && !wasRunning) {
                // The frame the bot first sees the run under way is its survey.
                start = seconds;
                sum = most = 0.0;
                count = 0;
            } else if (running) {
                sum += seconds;
                most = std::max(most, seconds);
                ++count;
            }
            wasRunning = running;
            const LevelManager* level = LevelManager::Instance();
            if (level && level->outcome() != LevelManager::Outcome::Playing) break;
            runtime.Tick(HeadlessSession::kFrameSeconds);
        }
        startFrame += start;
        riding += sum;
        worst = std::max(worst, most);
        ridingFrames += count;
        attempt += start + sum;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_mean_us"] = ridingFrames ? 1e6 * riding / static_cast<double>(ridingFrames) : -1.0;
    state.counters["frame_worst_us"] = 1e6 * worst;
    state.counters["start_frame_us"] = 1e6 * startFrame / n;
    state.counters["attempt_ms"] = 1e3 * attempt / n;
    state.counters["riding_frames"] = static_cast<double>(ridingFrames) / n;
}
BENCHMARK(BM_BotPlanning)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_WarmLevelFrames(benchmark::State& state) {
    long long warmFrames = 0, warmAllocations = 0;
    for (auto _ : state) {
        FreshData("warm");
        HeadlessSession session(Bot(1));
        if (!session.Start()) state.SkipWithError(session.error().c_str());
        double runStart = -1.0;
        for (;;) {
            const bool warm = runStart >= 0.0 && engine::Time::time() - runStart > 2.0 && Running();
            const long long before = testing_support::AllocationCount();
            if (!session.Step()) break;
            if (warm && Running()) {
                ++warmFrames;
                warmAllocations += testing_support::AllocationCount() - before;
            }
            if (runStart < 0.0 && Running()) runStart = engine::Time::time();
        }
    }
    state.counters["warm_frames"] = static_cast<double>(warmFrames);
    state.counters["allocations_per_warm_frame"] =
        warmFrames ? static_cast<double>(warmAllocations) / static_cast<double>(warmFrames) : -1.0;
}
BENCHMARK(BM_WarmLevelFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ManyAttempts(benchmark::State& state) {
    double rss10 = 0.0, rss200 = 0.0, heap10 = 0.0, heap200 = 0.0;
    for (auto _ : state) {
        FreshData("many");
        HeadlessSession session(Bot(200));
        session.onAttempt = [&](const AttemptReport& a) {
            if (a.attempt >= 10 && a.attempt < 20) {
                rss10 = std::max(rss10, ResidentMegabytes());
                heap10 = std::max(heap10, HeapMegabytes());
            }
            if (a.attempt > 190 && a.attempt <= 200) {
                rss200 = std::max(rss200, ResidentMegabytes());
                heap200 = std::max(heap200, HeapMegabytes());
            }
        };
        if (!session.Start()) state.SkipWithError(session.error().c_str());
        while (session.Step()) {
        }
        if (!session.error().empty()) state.SkipWithError(session.error().c_str());
    }
    state.counters["rss_mb_after_10"] = rss10;
    state.counters["rss_mb_after_200"] = rss200;
    state.counters["rss_growth_mb"] = rss200 - rss10;
    state.counters["heap_mb_after_10"] = heap10;
    state.counters["heap_mb_after_200"] = heap200;
    state.counters["heap_growth_mb"] = heap200 - heap10;
}
BENCHMARK(BM_ManyAttempts)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SceneLoad(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kReloads = 20;
    double first = 0.0, reload = 0.0;
    for (auto _ : state) {
        FreshData("load");
        SessionOptions menu;
        menu.headless = true;
        HeadlessSession session(menu);
        if (!session.Start()) state.SkipWithError(session.error().c_str());
        engine::Runtime& runtime = engine::Runtime::Current();
        const auto start = Clock::now();
        if (!runtime.LoadSceneNow("Game")) state.SkipWithError("the game scene did not load");
        first += std::chrono::duration<double>(Clock::now() - start).count();
        session.Step();
        const auto again = Clock::now();
        for (int i = 0; i < kReloads; ++i) runtime.LoadSceneNow("Game");
        reload += std::chrono::duration<double>(Clock::now() - again).count() / kReloads;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_load_ms"] = first / n * 1e3;
    state.counters["reload_ms"] = reload / n * 1e3;
}
BENCHMARK(BM_SceneLoad)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReadGameScene(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto text = engine::Assets::ReadText("scenes/Game.json");
    if (!text) return state.SkipWithError("no game scene");
    double prepare = 0.0, children = 0.0, release = 0.0;
    size_t levels = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto scene = std::make_unique<const engine::PreparedScene>(*text);
        const auto prepared = Clock::now();
        levels = 0;
        for (const engine::Json& entry : scene->description()["objects"])
            if (scene->Skipped(entry)) levels += scene->ChildrenOf(entry)->size() > 0;
        const auto read = Clock::now();
        scene.reset();
        release += std::chrono::duration<double>(Clock::now() - read).count();
        children += std::chrono::duration<double>(read - prepared).count();
        prepare += std::chrono::duration<double>(prepared - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["prepare_ms"] = prepare / n * 1e3;
    state.counters["level_children_ms"] = children / n * 1e3;
    state.counters["release_ms"] = release / n * 1e3;
    state.counters["levels"] = static_cast<double>(levels);
}
BENCHMARK(BM_ReadGameScene)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
