/*
 * Times the tween engine in two ways, each with a Runtime of its own that exists before the first
 * tween is made. The engine is driven directly, by Advance or KillAll, so no other part of a frame
 * enters the figures.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/runtime.h"
#include "engine/tween/tween.h"

// Per-frame cost of the tween engine as the number of running tweens grows,
// and the cost of starting and finishing tweens once the pool is warm.

static void BM_TweenAdvance(benchmark::State& state) {
    engine::Runtime runtime;
    const int count = static_cast<int>(state.range(0));
    std::vector<engine::Color> values(static_cast<size_t>(count));
    // The tweens keep pointers to these elements, so the vector must not grow once they exist. A
    // tween of 0.25 s lasts 15 steps of 1/60 s; looping keeps all of them at work for the per-item
    // figure.
    for (engine::Color& v : values) {
        engine::Color* p = &v;
        engine::Tween::To([p] { return *p; }, [p](engine::Color c) { *p = c; }, engine::Color{1, 0, 0, 1}, 0.25f)
            .SetEase(engine::Ease::OutBounce)
            .SetLoops(-1, engine::LoopType::Yoyo);
    }
    engine::TweenEngine& tweens = runtime.Service<engine::TweenEngine>();
    for (auto _ : state) {
        tweens.Advance(1.0f / 60.0f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TweenAdvance)->Arg(100)->Arg(1000)->Arg(10000);

static void BM_TweenStartAndComplete(benchmark::State& state) {
    engine::Runtime runtime;
    engine::TweenEngine& tweens = runtime.Service<engine::TweenEngine>();
    float value = 0.0f;
    int completions = 0;
    int key = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            engine::Tween::To([&value] { return value; }, [&value](float v) { value = v; }, 1.0f, 0.12f)
                .SetLoops(2, engine::LoopType::Yoyo)
                .SetTarget(&key)
                .OnComplete([&completions] { ++completions; });
        // `key` serves by its address alone, as the tag that picks out these tweens.
        tweens.KillAll(&key, true);
    }
    benchmark::DoNotOptimize(completions);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_TweenStartAndComplete);
