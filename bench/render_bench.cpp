// The windowed game's frame cost: the game scene started like the app,
// 600 frames at the default window size, each split into simulation (the
// frame loop without drawing) and drawing (scene and interface, until the
// GPU has finished). Reports median and 99th percentile of both, and the
// allocations of the warm frames (those after the first 120), which must
// be none. Needs a display (run under xvfb-run without one).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/platform/window.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/render_service.h"
#include "game/level/level_manager.h"
#include "shell/core/morvane.h"

namespace {

std::atomic<long long> g_allocations{0};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[i];
}

void BM_GameFrames(benchmark::State& state) {
    engine::Window window(engine::WindowOptions{"render bench", 540, 960, false, true, false});
    if (!window.isOpen()) {
        state.SkipWithError("no OpenGL window (run under xvfb-run)");
        return;
    }
    // The game's components register themselves when its library loads;
    // one reference keeps the linker from dropping it.
    auto startClick = &LevelManager::StartClick;
    benchmark::DoNotOptimize(startClick);
    constexpr int kFrames = 600, kWarmup = 120;
    for (auto _ : state) {
        engine::FrameRenderer renderer;
        if (!renderer.Init()) {
            state.SkipWithError(renderer.error().c_str());
            return;
        }
        engine::Random::InitState(1);
        engine::Runtime runtime;
        engine::RenderService& render = engine::RenderService::Install(runtime, renderer);
        const int w = window.drawableWidth(), h = window.drawableHeight();
        render.SetSize(w, h);
        runtime.input().SetScreenSize(w, h);
        MorvaneNamespace::Morvane::Initialize();
        if (!runtime.LoadSceneNow(0)) {
            state.SkipWithError("the first scene could not be loaded");
            return;
        }
        std::vector<double> simulation, drawing;
        simulation.reserve(kFrames);
        drawing.reserve(kFrames);
        long long warmAllocations = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const long long allocationsBefore = g_allocations.load();
            const auto start = std::chrono::steady_clock::now();
            runtime.Tick(1.0 / 60);
            const auto ticked = std::chrono::steady_clock::now();
            glFinish();  // the GPU's share of drawing counts as drawing
            const auto finished = std::chrono::steady_clock::now();
            if (frame >= kWarmup) warmAllocations += g_allocations.load() - allocationsBefore;
            const double inTick = renderer.timings().totalSeconds();
            drawing.push_back(inTick + std::chrono::duration<double>(finished - ticked).count());
            simulation.push_back(std::chrono::duration<double>(ticked - start).count() - inTick);
        }
        state.counters["sim_median_ms"] = Percentile(simulation, 0.5) * 1e3;
        state.counters["sim_p99_ms"] = Percentile(simulation, 0.99) * 1e3;
        state.counters["draw_median_ms"] = Percentile(drawing, 0.5) * 1e3;
        state.counters["draw_p99_ms"] = Percentile(drawing, 0.99) * 1e3;
        state.counters["warm_allocations"] = static_cast<double>(warmAllocations);
    }
}
BENCHMARK(BM_GameFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Counts the process's allocations for the warm-frame check.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
