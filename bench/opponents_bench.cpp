// Opponents riding the test track: the cost of one 60 Hz frame as their
// number grows (1, 8, 32), and the allocations of a warm frame.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "game/track/ai_manager.h"
#include "tests/support/allocation_counter.h"

namespace {

// Start poses two abreast along the track's start straight and beyond, so
// that even 32 opponents start apart.
nlohmann::json OpponentScene(int count) {
    // The track sits at index 0 and the manager's object at index 1, which the indexing below
    // relies on; start objects are appended after them.
    nlohmann::json scene = nlohmann::json::parse(R"({"objects": [
        {"name": "Track", "template": "TestTrack"},
        {"name": "Opponents", "components": [
            {"type": "AIManager", "_aiTemplates": ["Opponent", "OpponentSwift"], "_startPositions": []}]}]})");
    // Stays valid while the loop grows "objects": reallocation moves the outer values, but this
    // element lives in the heap storage of the inner "components" array.
    nlohmann::json& manager = scene["objects"][1]["components"][0];
    manager["_aiCount"] = count;
    for (int i = 0; i < count; ++i) {
        const std::string name = "Start" + std::to_string(i);
        const float x = i % 2 == 0 ? -0.9f : 0.9f;
        // Integer division puts two opponents in a row: i = 0 and 1 give z = 3, and i = 31 gives 3
        // + 3.5 * 15 = 55.5.
        const float z = 3.0f + 3.5f * static_cast<float>(i / 2);
        scene["objects"].push_back({{"name", name}, {"position", {x, 0.05f, z}}});
        manager["_startPositions"].push_back({{"ref", name}});
    }
    return scene;
}

// Owns the runtime that the opponents live in; manager is a plain pointer to a component inside
// it, set by Build.
struct RidingOpponents {
    engine::Runtime runtime;
    AIManager* manager = nullptr;

    bool Build(int count) {
        // Seeding comes before the build, so every count starts from the same random state.
        engine::Random::InitState(7);
        engine::LoadResult built = engine::SceneLoader::BuildScene(runtime, OpponentScene(count), "opponents_bench",
                                                                   runtime.activeScene().handle);
        if (!built.ok()) return false;
        for (engine::GameObject* root : built.roots) runtime.Activate(*root);
        manager = engine::GameObject::Find("Opponents")->GetComponent<AIManager>();
        // 240 ticks are 4 s of game time, run before either benchmark starts measuring.
        for (int i = 0; i < 240; ++i) runtime.Tick(1.0 / 60.0);  // warm
        return manager && static_cast<int>(manager->AIList().size()) == count;
    }
};

void BM_OpponentsFrame(benchmark::State& state) {
    RidingOpponents riding;
    const int count = static_cast<int>(state.range(0));
    if (!riding.Build(count)) {
        state.SkipWithError("the opponent scene did not build");
        return;
    }
    for (auto _ : state) riding.runtime.Tick(1.0 / 60.0);
    state.counters["opponents"] = count;
    // Gives the time divided by iterations times count, in seconds: a 64 us frame with 32
    // opponents yields 2e-6.
    state.counters["us_per_opponent"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpponentsFrame)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_OpponentsWarmFrameAllocations(benchmark::State& state) {
    RidingOpponents riding;
    if (!riding.Build(8)) {
        state.SkipWithError("the opponent scene did not build");
        return;
    }
    long long frames = 0;
    // Read after Build, so allocations made by loading and warming up stay out of the difference.
    const long long before = testing_support::AllocationCount();
    for (auto _ : state) {
        riding.runtime.Tick(1.0 / 60.0);
        ++frames;
    }
    const long long allocations = testing_support::AllocationCount() - before;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    // A single allocation anywhere in the loop turns the run into an error.
    if (allocations != 0) state.SkipWithError("a warm frame with opponents allocated");
}
BENCHMARK(BM_OpponentsWarmFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace
