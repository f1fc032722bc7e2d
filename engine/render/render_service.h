#pragma once
// Draws every frame from the runtime's Render hook. Installing it first
// creates the services whose Render hooks finish the frame's state (the
// camera rig, particles, trails, the interface layout), so they run before
// it: hooks run in the order the services were created.
#include "engine/core/runtime_service.h"

namespace engine {

class FrameRenderer;
class Runtime;

class RenderService final : public RuntimeService {
public:
    static RenderService& Install(Runtime& runtime, FrameRenderer& renderer);

    // The picture's size in pixels (the window's drawable area).
    void SetSize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Off: frames run without drawing (the window is minimised).
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }

    void Render() override;

private:
    FrameRenderer* renderer_ = nullptr;
    int width_ = 1;
    int height_ = 1;
    bool enabled_ = true;
};

}  // namespace engine
