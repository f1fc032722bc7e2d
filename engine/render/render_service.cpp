/*
 * Connects the frame renderer to the runtime's Render hook, passing it the current size whenever
 * drawing is enabled.
 */
#include "engine/render/render_service.h"

#include "engine/camera/camera_rig_service.h"
#include "engine/core/runtime.h"
#include "engine/fx/particle_service.h"
#include "engine/fx/trail_service.h"
#include "engine/render/frame_renderer.h"
#include "engine/ui/ui_system.h"

namespace engine {

RenderService& RenderService::Install(Runtime& runtime, FrameRenderer& renderer) {
    runtime.Service<CameraRigService>();
    runtime.Service<ParticleService>();
    runtime.Service<TrailService>();
    runtime.Service<UISystem>();
    RenderService& service = runtime.Service<RenderService>();
    // Not owned: the renderer must outlive the last Render call.
    service.renderer_ = &renderer;
    return service;
}

void RenderService::SetSize(int width, int height) {
    // A side of zero or less becomes 1, so 0 × 600 is drawn as 1 × 600.
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
}

void RenderService::Render() {
    if (enabled_ && renderer_) renderer_->Draw(width_, height_);
}

}  // namespace engine
