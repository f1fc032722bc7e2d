// One rider running laps of the test track: the cost of a simulated
// second (60 frames, 50 physics steps) and the allocations of a warm frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "game/level/game_manager.h"
#include "game/riding/player_controller.h"

namespace {

std::atomic<long long> g_allocations{0};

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

    bool Build() {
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
    if (!laps.Build()) {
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
BENCHMARK(BM_RiderSimulatedSecond)->Unit(benchmark::kMillisecond);

void BM_RiderWarmFrameAllocations(benchmark::State& state) {
    RidingLaps laps;
    if (!laps.Build()) {
        state.SkipWithError("the rider scene did not build or the rider is not running");
        return;
    }
    long long frames = 0;
    const long long before = g_allocations.load();
    for (auto _ : state) {
        laps.runtime.Tick(1.0 / 60.0);
        ++frames;
    }
    const long long allocations = g_allocations.load() - before;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    if (allocations != 0) state.SkipWithError("a warm running frame allocated");
}
BENCHMARK(BM_RiderWarmFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

// Counts every allocation of the process, for the warm-frame check. The
// replacements pair malloc with free throughout; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return ::operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
