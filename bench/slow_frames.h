#pragma once
// What the slowest frames of a benchmark run did differently: each frame's
// times and the events that may explain them are kept, and the slowest
// 1% are printed beside the median frame. A frame that took longer while
// doing the same work (same processor time, same uploads) waited for the
// machine: look at the context switches; a frame that did more shows it
// in the event columns.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

struct FrameRecord {
    int index = 0;
    double wholeMs = 0;      // tick, present and swap
    double simMs = 0;        // the tick without drawing
    double drawMs = 0;       // drawing inside the tick, calling thread's wall
    double finishMs = 0;     // waiting for the driver's threads after the tick
    double presentMs = 0;
    double swapMs = 0;
    double threadCpuMs = 0;  // the calling thread's processor time
    double processCpuMs = 0; // every thread's, the driver's workers too
    long voluntarySwitches = 0;    // the calling thread waited (for the driver, a lock)
    long involuntarySwitches = 0;  // the calling thread was put off a core
    long long labelLayouts = 0;
    long long allocations = 0;
    long long driverAllocations = 0;
    int effectVertices = 0;
    int interfaceBatches = 0;
    long long casterTriangles = 0;  // drawn into the shadow map
    std::vector<double> passMs;  // with --pass-times only
};

inline double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The calling thread's context switches so far: voluntary, involuntary.
inline void ThreadSwitches(long& voluntary, long& involuntary) {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    voluntary = usage.ru_nvcsw;
    involuntary = usage.ru_nivcsw;
}

// Each column's value at `share` (0.5 the median) over `frames`.
inline FrameRecord PercentileFrame(const std::vector<FrameRecord>& frames, double share) {
    FrameRecord m;
    if (frames.empty()) return m;
    const auto mid = [&](auto field) {
        std::vector<decltype(field(frames[0]))> v;
        v.reserve(frames.size());
        for (const FrameRecord& f : frames) v.push_back(field(f));
        const auto at = v.begin() + static_cast<long>(share * static_cast<double>(v.size() - 1));
        std::nth_element(v.begin(), at, v.end());
        return *at;
    };
    m.wholeMs = mid([](const FrameRecord& f) { return f.wholeMs; });
    m.simMs = mid([](const FrameRecord& f) { return f.simMs; });
    m.drawMs = mid([](const FrameRecord& f) { return f.drawMs; });
    m.finishMs = mid([](const FrameRecord& f) { return f.finishMs; });
    m.presentMs = mid([](const FrameRecord& f) { return f.presentMs; });
    m.swapMs = mid([](const FrameRecord& f) { return f.swapMs; });
    m.threadCpuMs = mid([](const FrameRecord& f) { return f.threadCpuMs; });
    m.processCpuMs = mid([](const FrameRecord& f) { return f.processCpuMs; });
    m.voluntarySwitches = mid([](const FrameRecord& f) { return f.voluntarySwitches; });
    m.involuntarySwitches = mid([](const FrameRecord& f) { return f.involuntarySwitches; });
    m.labelLayouts = mid([](const FrameRecord& f) { return f.labelLayouts; });
    m.allocations = mid([](const FrameRecord& f) { return f.allocations; });
    m.driverAllocations = mid([](const FrameRecord& f) { return f.driverAllocations; });
    m.effectVertices = mid([](const FrameRecord& f) { return f.effectVertices; });
    m.interfaceBatches = mid([](const FrameRecord& f) { return f.interfaceBatches; });
    m.casterTriangles = mid([](const FrameRecord& f) { return f.casterTriangles; });
    for (size_t p = 0; p < frames[0].passMs.size(); ++p)
        m.passMs.push_back(mid([p](const FrameRecord& f) { return p < f.passMs.size() ? f.passMs[p] : 0.0; }));
    return m;
}

// Prints the slowest 1% of `frames` (at least one), then each column's
// median and 10th percentile; `passNames` heads the pass columns when passes were timed.
inline void PrintSlowFrames(std::FILE* out, std::vector<FrameRecord> frames, const std::vector<std::string>& passNames) {
    if (frames.empty()) return;
    // Slow stretches of the run (the level's content there) show as
    // windows with a higher median; lone slow frames do not.
    constexpr size_t kWindow = 60;
    std::fprintf(out, "median whole frame (ms) of each %zu frames in turn:", kWindow);
    for (size_t begin = 0; begin < frames.size(); begin += kWindow) {
        const size_t end = std::min(frames.size(), begin + kWindow);
        std::vector<FrameRecord> window(frames.begin() + static_cast<long>(begin), frames.begin() + static_cast<long>(end));
        std::fprintf(out, " %.2f", PercentileFrame(window, 0.5).wholeMs);
    }
    std::fprintf(out, "\n");
    std::sort(frames.begin(), frames.end(),
              [](const FrameRecord& a, const FrameRecord& b) { return a.wholeMs > b.wholeMs; });
    const size_t slow = std::max<size_t>(1, frames.size() / 100);
    const FrameRecord median = PercentileFrame(frames, 0.5);
    // On a busy machine the fastest frames are those that waited least:
    // the nearest to the work itself.
    const FrameRecord fast = PercentileFrame(frames, 0.1);
    std::fprintf(out,
                 "slowest %zu of %zu frames, then the medians and 10th percentiles (ms; switches v/i; labels, allocations "
                 "game/driver, effect vertices, interface batches, shadow caster triangles)\n",
                 slow, frames.size());
    std::fprintf(out, "%-7s %6s %6s %6s %6s %7s %6s %6s %7s %9s %6s %9s %6s %5s %7s", "frame", "whole", "sim",
                 "draw", "finish", "present", "swap", "cpu", "allcpu", "switches", "labels", "allocs", "effect",
                 "batch", "casters");
    for (const std::string& name : passNames) std::fprintf(out, " %*s", std::max<int>(6, int(name.size())), name.c_str());
    std::fprintf(out, "\n");
    const auto line = [&](const FrameRecord& f, const char* label) {
        char name[16];
        if (label)
            std::snprintf(name, sizeof name, "%s", label);
        else
            std::snprintf(name, sizeof name, "#%d", f.index);
        char switches[24], allocs[24];
        std::snprintf(switches, sizeof switches, "%ld/%ld", f.voluntarySwitches, f.involuntarySwitches);
        std::snprintf(allocs, sizeof allocs, "%lld/%lld", f.allocations, f.driverAllocations);
        std::fprintf(out, "%-7s %6.2f %6.2f %6.2f %6.2f %7.2f %6.2f %6.2f %7.2f %9s %6lld %9s %6d %5d %7lld", name,
                     f.wholeMs, f.simMs, f.drawMs, f.finishMs, f.presentMs, f.swapMs, f.threadCpuMs, f.processCpuMs,
                     switches, f.labelLayouts, allocs, f.effectVertices, f.interfaceBatches,
                     f.casterTriangles);
        for (size_t p = 0; p < passNames.size(); ++p)
            std::fprintf(out, " %*.2f", std::max<int>(6, int(passNames[p].size())),
                         p < f.passMs.size() ? f.passMs[p] : 0.0);
        std::fprintf(out, "\n");
    };
    for (size_t i = 0; i < slow; ++i) line(frames[i], nullptr);
    line(median, "median");
    line(fast, "p10");
}

}  // namespace bench
