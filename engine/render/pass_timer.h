#pragma once
// Where a frame's drawing time goes, pass by pass. Off by default, and then
// free. When on (benchmarks, profiling), each mark waits for the GPU to
// finish what was asked so far, so the time up to it belongs to the pass
// just ended. That wait serialises the driver's work, so a timed frame is
// a little slower than an untimed one: compare passes, not totals.
#include <array>

namespace engine {

enum class RenderPass {
    Gather,       // choosing what to draw, sorting, instance data (processor only)
    Shadows,      // the shadow map
    Opaque,       // solid meshes
    Background,   // the ground beyond the road and the sky
    SeeThrough,   // blob shadows, see-through meshes, trails, particles
    Stretch,      // the world's smaller picture stretched over the full one
    Interface,    // the canvases
    Count
};

const char* RenderPassName(RenderPass pass);

class PassTimer {
public:
    void SetEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // Starts a frame: every pass back to zero.
    void Begin();
    // Ends `pass`: the time since the previous mark is added to it.
    void Mark(RenderPass pass);
    // Passes of the same frame drawn later (when the picture is shown):
    // what ran in between is not counted.
    void Resume();

    double seconds(RenderPass pass) const { return seconds_[static_cast<int>(pass)]; }
    // The processor time the drawing thread itself spent in the pass (the
    // driver's own threads not counted); 0 where the system cannot tell.
    double threadSeconds(RenderPass pass) const { return threadSeconds_[static_cast<int>(pass)]; }

private:
    std::array<double, static_cast<int>(RenderPass::Count)> seconds_{};
    std::array<double, static_cast<int>(RenderPass::Count)> threadSeconds_{};
    double last_ = 0.0, lastThread_ = 0.0;
    bool enabled_ = false;
};

}  // namespace engine
