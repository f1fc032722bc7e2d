// Track spline lookups on a long track: 200 control points, about 4 km.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/path/spline_path.h"

using engine::Quaternion;
using engine::SplinePath;
using engine::Vector3;

namespace {

// A wobbly loop of about 600 m radius (some 4 km round) with hills, the same on every run.
std::vector<Vector3> LongTrackPoints() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> wobble(-12.0f, 12.0f);
    std::uniform_real_distribution<float> hill(-6.0f, 6.0f);
    std::vector<Vector3> points;
    for (int i = 0; i < 200; ++i) {
        const float a = 2.0f * engine::Mathf::PI * static_cast<float>(i) / 200.0f;
        const float r = 600.0f + wobble(random);
        points.push_back({r * std::sin(a), hill(random), r * std::cos(a)});
    }
    return points;
}

const SplinePath& LongTrack() {
    static const SplinePath path = [] {
        SplinePath p;
        const std::vector<Vector3> points = LongTrackPoints();
        p.Build(points);
        return p;
    }();
    return path;
}

// Query points a rider or opponent could be at: on the track give or take
// a few metres sideways and up.
std::vector<Vector3> QueriesNearTrack(const SplinePath& path, int count) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> along(0.0f, path.Length());
    std::uniform_real_distribution<float> off(-4.0f, 4.0f);
    std::vector<Vector3> queries;
    for (int i = 0; i < count; ++i) queries.push_back(path.PointAtDistance(along(random)) + Vector3(off(random), off(random) * 0.5f, off(random)));
    return queries;
}

void BM_BuildLongTrack(benchmark::State& state) {
    const std::vector<Vector3> points = LongTrackPoints();
    for (auto _ : state) {
        SplinePath path;
        benchmark::DoNotOptimize(path.Build(points));
    }
}
BENCHMARK(BM_BuildLongTrack)->Unit(benchmark::kMillisecond);

void BM_ClosestDistanceNearTrack(benchmark::State& state) {
    const SplinePath& path = LongTrack();
    const std::vector<Vector3> queries = QueriesNearTrack(path, 1024);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.ClosestDistance(queries[i++ & 1023]));
    }
    state.counters["track_m"] = path.Length();
}
BENCHMARK(BM_ClosestDistanceNearTrack);

void BM_ClosestDistanceFarFromTrack(benchmark::State& state) {
    // The worst case for pruning: the centre of the loop is almost equally
    // far from every part of it.
    const SplinePath& path = LongTrack();
    std::mt19937 random(13);
    std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
    std::vector<Vector3> queries;
    for (int i = 0; i < 1024; ++i) queries.push_back({spread(random), 0.0f, spread(random)});
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(path.ClosestDistance(queries[i++ & 1023]));
}
BENCHMARK(BM_ClosestDistanceFarFromTrack);

void BM_PointAtDistance(benchmark::State& state) {
    const SplinePath& path = LongTrack();
    float d = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.PointAtDistance(d));
        d = std::fmod(d + 7.3f, 1e5f);  // strides across the table, not along one cached span
    }
}
BENCHMARK(BM_PointAtDistance);

void BM_RotationAtDistance(benchmark::State& state) {
    const SplinePath& path = LongTrack();
    float d = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.RotationAtDistance(d) * Quaternion::Euler(0, 0, 90));
        d = std::fmod(d + 7.3f, 1e5f);
    }
}
BENCHMARK(BM_RotationAtDistance);

void BM_PointAndDirectionAtDistance(benchmark::State& state) {
    const SplinePath& path = LongTrack();
    float d = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.PointAndDirectionAtDistance(d));
        d = std::fmod(d + 7.3f, 1e5f);
    }
}
BENCHMARK(BM_PointAndDirectionAtDistance);

}  // namespace
