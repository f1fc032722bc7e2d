// The windowed game's frame cost with a level in play: the game scene
// started like the app, the bot pressing start and riding through the same
// pointer input a person gives. Once the run is under way (and a second
// warm), 600 frames are measured, each split into simulation (the frame
// loop without drawing) and drawing (scene and interface, until the GPU has
// finished), and timed whole: tick, present to the window and swap, as the
// windowed game spends a frame. Reports median and 99th percentile of each,
// the frames the level was still running, and the game's allocations in
// those warm frames, which must be none. Needs a display (run under
// xvfb-run without one).
//
// On a busy machine the wall-clock figures mostly measure the wait for a
// core; frame_cpu_* is the processor time the frame took on the calling
// thread, which with LP_NUM_THREADS=0 (Mesa's software renderer drawing on
// that thread) is the whole frame's work whatever else the machine runs.
//
//   render_bench [--size=WIDTHxHEIGHT] [--world-megapixels=M] [--pass-times]
//                [--slow-frames] [benchmark flags]
//   (default 540x960, and the renderer's own world budget; 0 draws the world
//   at full size). --pass-times waits for the GPU after every pass and
//   reports each pass's median (pass_*_ms), the copy to the window and the
//   swap; those waits make the frame itself slower, so its figures are
//   for comparing passes only. --slow-frames prints the slowest 1% of the
//   frames beside the medians, with what each did (see slow_frames.h).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/skater/autopilot_input.h"
#include "bench/slow_frames.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/platform/window.h"
#include "engine/render/frame_renderer.h"
#include "engine/render/interface_renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/render_service.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "shell/core/morvane.h"
#include "tests/support/allocation_counter.h"

namespace {

int gWidth = 540, gHeight = 960;
// Below 0: the renderer's own budget for the world's pixels.
float gWorldMegapixels = -1.0f;
bool gPassTimes = false;
bool gSlowFrames = false;

PlayerController* Rider() {
    GameManager* level = GameManager::Instance();
    PlayerState* state = level ? level->playerState() : nullptr;
    return state ? state->Controller() : nullptr;
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[i];
}

void BM_GameFrames(benchmark::State& state) {
    engine::Window window(engine::WindowOptions{"render bench", gWidth, gHeight, false, true, false});
    if (!window.isOpen()) {
        state.SkipWithError("no OpenGL window (run under xvfb-run)");
        return;
    }
    // The game's components register themselves when its library loads;
    // one reference keeps the linker from dropping it.
    auto startClick = &LevelManager::StartClick;
    benchmark::DoNotOptimize(startClick);
    constexpr int kFrames = 600, kWarmFrames = 60, kMaxFramesToStart = 1200;
    for (auto _ : state) {
        engine::FrameRenderer renderer;
        if (!renderer.Init()) {
            state.SkipWithError(renderer.error().c_str());
            return;
        }
        if (gWorldMegapixels >= 0) {
            engine::WorldResolution resolution = renderer.worldResolution();
            resolution.maxMegapixels = gWorldMegapixels;
            renderer.SetWorldResolution(resolution);
        }
        // A fresh player in a folder of its own: level 1, and nothing of
        // the user's own saves is touched. The process id keeps two runs
        // at once from clearing each other's files mid-run.
        const auto folder =
            std::filesystem::temp_directory_path() / ("skater-render-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        engine::DataFolder::SetPath(folder);
        engine::Preferences::Reopen();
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
        AutopilotInput bot(1);
        long long frame = 0;
        auto step = [&] {
            bot.Feed(frame++, w, h, runtime.input());
            runtime.Tick(1.0 / 60);
        };
        // Menu, the bot's press, then a second of riding.
        while (frame < kMaxFramesToStart && !(Rider() && Rider()->IsGameRunnig())) step();
        if (!(Rider() && Rider()->IsGameRunnig())) {
            state.SkipWithError("the bot did not start the level");
            return;
        }
        renderer.passTimer().SetEnabled(gPassTimes);
        // Warm frames are whole frames, shown as the game shows them: the
        // driver builds its copy to the window on first use.
        for (int i = 0; i < kWarmFrames; ++i) {
            step();
            renderer.Present(w, h);
            window.SwapBuffers();
        }
        glFinish();
        testing_support::LocateGraphicsDriver();

        std::vector<double> simulation, drawing, whole, cpu, present, swap, presentThread, swapThread;
        std::vector<double> passes[static_cast<int>(engine::RenderPass::Count)];
        std::vector<double> passThread[static_cast<int>(engine::RenderPass::Count)];
        for (auto* v : {&simulation, &drawing, &whole, &cpu, &present, &swap, &presentThread, &swapThread}) v->reserve(kFrames);
        for (auto& v : passes) v.reserve(kFrames);
        for (auto& v : passThread) v.reserve(kFrames);
        long long warmAllocations = 0, driverAllocations = 0;
        double drawCalls = 0, meshDraws = 0, interfaceBatches = 0, triangles = 0, casterTriangles = 0;
        int running = 0;
        std::vector<bench::FrameRecord> records;
        records.reserve(gSlowFrames ? kFrames : 0);
        for (int i = 0; i < kFrames; ++i) {
            // The bot is the player, not the game: its own planning (a
            // survey of each new level) is neither timed nor counted.
            bot.Feed(frame++, w, h, runtime.input());
            const long long allocationsBefore = testing_support::AllocationCount();
            const long long driverBefore = testing_support::DriverAllocationCount();
            const long long labelsBefore = renderer.interface().text().layouts();
            long voluntaryBefore = 0, involuntaryBefore = 0;
            if (gSlowFrames) bench::ThreadSwitches(voluntaryBefore, involuntaryBefore);
            const double processStart = gSlowFrames ? bench::ProcessSeconds() : 0.0;
            const double cpuStart = ThreadSeconds();
            const auto start = std::chrono::steady_clock::now();
            runtime.Tick(1.0 / 60);
            const auto ticked = std::chrono::steady_clock::now();
            glFinish();  // the GPU's share of drawing counts as drawing
            const auto finished = std::chrono::steady_clock::now();
            warmAllocations += testing_support::AllocationCount() - allocationsBefore;
            driverAllocations += testing_support::DriverAllocationCount() - driverBefore;
            // The driver's own work to show the picture is timed, not counted.
            const double cpuPresent = ThreadSeconds();
            renderer.Present(w, h);
            if (gPassTimes) glFinish();
            const auto presented = std::chrono::steady_clock::now();
            const double cpuSwap = ThreadSeconds();
            window.SwapBuffers();
            glFinish();
            const auto swapped = std::chrono::steady_clock::now();
            presentThread.push_back(cpuSwap - cpuPresent);
            swapThread.push_back(ThreadSeconds() - cpuSwap);
            present.push_back(std::chrono::duration<double>(presented - finished).count());
            swap.push_back(std::chrono::duration<double>(swapped - presented).count());
            for (int p = 0; p < static_cast<int>(engine::RenderPass::Count); ++p) {
                passes[p].push_back(renderer.passTimer().seconds(static_cast<engine::RenderPass>(p)));
                passThread[p].push_back(renderer.passTimer().threadSeconds(static_cast<engine::RenderPass>(p)));
            }
            drawCalls += renderer.scene().lastDrawCalls();
            meshDraws += renderer.scene().lastMeshDraws();
            interfaceBatches += renderer.interface().lastBatchCount();
            triangles += static_cast<double>(renderer.scene().lastTriangles());
            casterTriangles += static_cast<double>(renderer.scene().lastCasterTriangles());
            cpu.push_back(ThreadSeconds() - cpuStart);
            const double inTick = renderer.timings().totalSeconds();
            drawing.push_back(inTick + std::chrono::duration<double>(finished - ticked).count());
            whole.push_back(std::chrono::duration<double>(swapped - start).count());
            simulation.push_back(std::chrono::duration<double>(ticked - start).count() - inTick);
            if (Rider() && Rider()->IsGameRunnig()) ++running;
            if (gSlowFrames) {
                bench::FrameRecord r;
                r.index = i;
                r.wholeMs = whole.back() * 1e3;
                r.simMs = simulation.back() * 1e3;
                r.drawMs = inTick * 1e3;
                r.finishMs = std::chrono::duration<double>(finished - ticked).count() * 1e3;
                r.presentMs = present.back() * 1e3;
                r.swapMs = swap.back() * 1e3;
                r.threadCpuMs = cpu.back() * 1e3;
                r.processCpuMs = (bench::ProcessSeconds() - processStart) * 1e3;
                bench::ThreadSwitches(r.voluntarySwitches, r.involuntarySwitches);
                r.voluntarySwitches -= voluntaryBefore;
                r.involuntarySwitches -= involuntaryBefore;
                r.labelLayouts = renderer.interface().text().layouts() - labelsBefore;
                r.allocations = testing_support::AllocationCount() - allocationsBefore;
                r.driverAllocations = testing_support::DriverAllocationCount() - driverBefore;
                r.effectVertices = renderer.scene().lastEffectVertices();
                r.interfaceBatches = renderer.interface().lastBatchCount();
                r.casterTriangles = renderer.scene().lastCasterTriangles();
                if (gPassTimes)
                    for (const auto& p : passes) r.passMs.push_back(p.back() * 1e3);
                records.push_back(std::move(r));
            }
        }
        if (gSlowFrames) {
            std::vector<std::string> names;
            if (gPassTimes)
                for (int p = 0; p < static_cast<int>(engine::RenderPass::Count); ++p)
                    names.push_back(engine::RenderPassName(static_cast<engine::RenderPass>(p)));
            bench::PrintSlowFrames(stderr, std::move(records), names);
        }
        state.counters["frames_running"] = running;
        state.counters["sim_median_ms"] = Percentile(simulation, 0.5) * 1e3;
        state.counters["sim_p99_ms"] = Percentile(simulation, 0.99) * 1e3;
        state.counters["draw_median_ms"] = Percentile(drawing, 0.5) * 1e3;
        state.counters["draw_p99_ms"] = Percentile(drawing, 0.99) * 1e3;
        state.counters["frame_median_ms"] = Percentile(whole, 0.5) * 1e3;
        state.counters["frame_p99_ms"] = Percentile(whole, 0.99) * 1e3;
        state.counters["frame_cpu_median_ms"] = Percentile(cpu, 0.5) * 1e3;
        state.counters["frame_cpu_p99_ms"] = Percentile(cpu, 0.99) * 1e3;
        state.counters["width"] = w;
        state.counters["height"] = h;
        state.counters["world_width"] = renderer.worldSize().width;
        state.counters["world_height"] = renderer.worldSize().height;
        state.counters["warm_allocations"] = static_cast<double>(warmAllocations);
        state.counters["driver_allocations"] = static_cast<double>(driverAllocations);
        state.counters["draw_calls"] = drawCalls / kFrames;
        state.counters["mesh_draws"] = meshDraws / kFrames;
        state.counters["interface_batches"] = interfaceBatches / kFrames;
        state.counters["triangles"] = triangles / kFrames;
        state.counters["caster_triangles"] = casterTriangles / kFrames;
        if (gPassTimes) {
            for (int p = 0; p < static_cast<int>(engine::RenderPass::Count); ++p) {
                const std::string name = engine::RenderPassName(static_cast<engine::RenderPass>(p));
                state.counters["pass_" + name + "_ms"] = Percentile(passes[p], 0.5) * 1e3;
                state.counters["thread_" + name + "_ms"] = Percentile(passThread[p], 0.5) * 1e3;
            }
            state.counters["pass_present_ms"] = Percentile(present, 0.5) * 1e3;
            state.counters["pass_swap_ms"] = Percentile(swap, 0.5) * 1e3;
            state.counters["thread_present_ms"] = Percentile(presentThread, 0.5) * 1e3;
            state.counters["thread_swap_ms"] = Percentile(swapThread, 0.5) * 1e3;
        }
    }
}
BENCHMARK(BM_GameFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// Takes --size=WIDTHxHEIGHT, --world-megapixels=M and --pass-times out of
// the arguments; false when one is malformed.
bool TakeOwnOptions(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--world-megapixels=", 19) == 0) {
            float megapixels = -1.0f;
            char tail = 0;
            if (std::sscanf(arg + 19, "%f%c", &megapixels, &tail) != 1 || !(megapixels >= 0.0f) ||
                megapixels > 100.0f) {
                std::fprintf(stderr, "render_bench: --world-megapixels wants a number from 0 to 100, got \"%s\"\n",
                             arg + 19);
                return false;
            }
            gWorldMegapixels = megapixels;
            continue;
        }
        if (std::strcmp(arg, "--slow-frames") == 0) {
            gSlowFrames = true;
            continue;
        }
        if (std::strcmp(arg, "--pass-times") == 0) {
            gPassTimes = true;
            continue;
        }
        if (std::strncmp(arg, "--size=", 7) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        int width = 0, height = 0;
        char tail = 0;
        if (std::sscanf(arg + 7, "%dx%d%c", &width, &height, &tail) != 2 || width < 16 || height < 16 ||
            width > 8192 || height > 8192) {
            std::fprintf(stderr, "render_bench: --size wants WIDTHxHEIGHT in pixels (16-8192), got \"%s\"\n",
                         arg + 7);
            return false;
        }
        gWidth = width;
        gHeight = height;
    }
    argc = kept;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!TakeOwnOptions(argc, argv)) return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
