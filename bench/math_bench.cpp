/*
 * Times rotating a vector by one fixed quaternion.
 */
#include <benchmark/benchmark.h>

#include "engine/math/quaternion.h"

static void BM_QuaternionRotate(benchmark::State& state) {
    engine::Quaternion q = engine::Quaternion::Euler(10, 20, 30);
    engine::Vector3 v{1, 2, 3};
    for (auto _ : state) {
        // Each rotation needs the previous result, so this measures latency, not throughput.
        v = q * v;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_QuaternionRotate);
