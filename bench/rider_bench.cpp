// One rider running laps of the test track: the cost of a simulated
// second (60 frames, 50 physics steps), drawn (argument 1: everything the
// picture needs is worked out) and headless (0: nothing draws), and the
// allocations of a warm frame.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/graphics/render_registry.h"
#include "game/level/game_manager.h"
#include "game/riding/player_controller.h"
#include "tests/support/allocation_counter.h"

namespace {

nlohmann::json LapScene() {
    return nlohmann::json::parse(R"({"objects": [
        {"name": "Level", "components": [
            {"type": "GameManager", "_camera": {"ref": "rider/FollowCamera"}, "_playerState": {"ref": "level"}},
            {"type": "PlayerState", "_controller": {"ref": "rider/Player"}}],
         "id": "level",
         "children": [{"name": "Track", "template": "TestTrack"}]},
        {"name": "Rider", "id": "rider", "template": "Rider"}]})");
}

struct RidingLaps {
    engine::Runtime runtime;
    PlayerController* rider = nullptr;

    bool Build(bool drawn = true) {
        runtime.Service<engine::RenderRegistry>().SetDrawn(drawn);
        engine::LoadResult built =
            engine::SceneLoader::BuildScene(runtime, LapScene(), "rider_bench", runtime.activeScene().handle);
        if (!built.ok()) return false;
        for (engine::GameObject* root : built.roots) runtime.Activate(*root);
        runtime.Tick(1.0 / 60.0);
        rider = engine::GameObject::Find("Player")->GetComponent<PlayerController>();
        GameManager::Instance()->GameStart();
        for (int i = 0; i < 120; ++i) runtime.Tick(1.0 / 60.0);  // warm
        return rider && rider->IsGameRunnig() && !rider->isFail();
    }
};

void BM_RiderSimulatedSecond(benchmark::State& state) {
    RidingLaps laps;
    if (!laps.Build(state.range(0) != 0)) {
        state.SkipWithError("the rider scene did not build or the rider is not running");
        return;
    }
    long long seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) laps.runtime.Tick(1.0 / 60.0);
        ++seconds;
    }
    if (laps.rider->isFail()) state.SkipWithError("the rider fell off the track");
    state.counters["simulated_s_per_wall_s"] =
        benchmark::Counter(static_cast<double>(seconds), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RiderSimulatedSecond)->ArgName("drawn")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RiderWarmFrameAllocations(benchmark::State& state) {
    RidingLaps laps;
    if (!laps.Build()) {
        state.SkipWithError("the rider scene did not build or the rider is not running");
        return;
    }
    long long frames = 0;
    const long long before = testing_support::AllocationCount();
    for (auto _ : state) {
        laps.runtime.Tick(1.0 / 60.0);
        ++frames;
    }
    const long long allocations = testing_support::AllocationCount() - before;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    if (allocations != 0) state.SkipWithError("a warm running frame allocated");
}
BENCHMARK(BM_RiderWarmFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace
