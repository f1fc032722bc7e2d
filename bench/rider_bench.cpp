// One rider running laps of the test track: the cost of a simulated
// second (60 frames, 50 physics steps), drawn (argument 1: everything the
// picture needs is worked out) and headless (0: nothing draws), and the
// allocations of a warm frame; and the rider's ground rays, cast as the
// game casts them (argument 0) and through Bullet's whole broadphase (1).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/graphics/render_registry.h"
#include "engine/path/spline_path.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "game/level/game_manager.h"
#include "game/riding/player_controller.h"
#include "tests/support/allocation_counter.h"

namespace {

// References in the scene are an object's id, with a path below it where one is needed: "level" is
// the Level object itself, "rider/Player" lies under the object whose id is "rider". The ids and
// the references have to change together.
nlohmann::json LapScene() {
    return nlohmann::json::parse(R"({"objects": [
        {"name": "Level", "components": [
            {"type": "GameManager", "_camera": {"ref": "rider/FollowCamera"}, "_playerState": {"ref": "level"}},
            {"type": "PlayerState", "_controller": {"ref": "rider/Player"}}],
         "id": "level",
         "children": [{"name": "Track", "template": "TestTrack"}]},
        {"name": "Rider", "id": "rider", "template": "Rider"}]})");
}

// Owns the runtime, so each benchmark rides in a world of its own. `rider` points into that world:
// use it only after Build has returned true and while this struct lives.
struct RidingLaps {
    engine::Runtime runtime;
    PlayerController* rider = nullptr;

    bool Build(bool drawn = true) {
        // Set before the scene exists, so that building, activation and the warm-up all run in the
        // chosen mode.
        runtime.Service<engine::RenderRegistry>().SetDrawn(drawn);
        engine::LoadResult built =
            engine::SceneLoader::BuildScene(runtime, LapScene(), "rider_bench", runtime.activeScene().handle);
        if (!built.ok()) return false;
        for (engine::GameObject* root : built.roots) runtime.Activate(*root);
        runtime.Tick(1.0 / 60.0);
        rider = engine::GameObject::Find("Player")->GetComponent<PlayerController>();
        GameManager::Instance()->GameStart();
        // 120 frames of 1/60 s are two simulated seconds of riding. What grows on first use grows
        // here and not in the measured loops, which the zero-allocation check below counts on.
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
        // The ride carries on from one iteration to the next; nothing puts the rider back at the
        // start.
        for (int i = 0; i < 60; ++i) laps.runtime.Tick(1.0 / 60.0);
        ++seconds;
    }
    // A fall part-way would leave the remaining iterations timing something other than riding, so
    // the run ends as an error. The check stands after the loop to stay out of the timing.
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
    // Read after Build, so the allocations of loading and warming up are not counted.
    const long long before = testing_support::AllocationCount();
    for (auto _ : state) {
        laps.runtime.Tick(1.0 / 60.0);
        ++frames;
    }
    const long long allocations = testing_support::AllocationCount() - before;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    // The total is tested, not the average: 3 allocations in 6000 frames would show as 0.0005 per
    // frame, yet they still fail the run.
    if (allocations != 0) state.SkipWithError("a warm running frame allocated");
}
BENCHMARK(BM_RiderWarmFrameAllocations)->Unit(benchmark::kMicrosecond);

void BM_RiderGroundRays(benchmark::State& state) {
    RidingLaps laps;
    if (!laps.Build(false)) {
        state.SkipWithError("the rider scene did not build or the rider is not running");
        return;
    }
    // Down from above the road, across it and past its edges, all along the track.
    const engine::SplinePath& path = laps.rider->pathFollower()->Spline()->path();
    // A mask with the one bit of the track's layer: layer 8 would give 256. Both kinds of cast get
    // the same mask.
    const uint32_t ground = 1u << laps.rider->pathFollower()->Spline()->gameObject()->layer();
    std::vector<engine::Vector3> origins;
    for (float d = 0.0f; d < path.Length(); d += 0.7f) {
        const engine::PathWaypoint at = path.PointAndDirectionAtDistance(d);
        // The direction turned a quarter in the horizontal plane: (0, 0, 1) gives (1, 0, 0). On a
        // slope the dropped height leaves it shorter than 1, hence the normalizing below.
        const engine::Vector3 right{at.direction.z, 0.0f, -at.direction.x};
        // 17 origins for each step along the track, from -4 to 4; 0.5 is exact in binary, so the
        // last one is not lost to rounding. Starting 2 above the path with a length of 4, a ray
        // reaches 2 below it.
        for (float lateral = -4.0f; lateral <= 4.0f; lateral += 0.5f)
            origins.push_back(at.position + right.normalized() * lateral + engine::Vector3{0, 2, 0});
    }
    const engine::PhysicsWorld& world = laps.runtime.Service<engine::PhysicsWorld>();
    const bool walk = state.range(0) != 0;
    long long rays = 0, hits = 0;
    engine::RaycastHit hit;
    for (auto _ : state) {
        for (const engine::Vector3& origin : origins) {
            hits += walk ? world.RaycastThroughBroadphase(origin, engine::Vector3::down(), 4.0f, ground, hit, false)
                         : world.Raycast(origin, engine::Vector3::down(), 4.0f, ground, hit, false);
        }
        rays += static_cast<long long>(origins.size());
    }
    // Rays that all miss would time a different piece of work, so a run without hits is no result.
    if (hits == 0) state.SkipWithError("no ray found the road");
    state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RiderGroundRays)->ArgName("broadphase")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
