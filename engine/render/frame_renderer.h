#pragma once
// Draws one frame of the current runtime into an off-screen picture: the
// sky, the scene seen by the main camera, then the interface. The window
// shows the picture; screenshots and screen tests read it back. The world
// may be drawn smaller and stretched over the picture (WorldResolution);
// the interface is always drawn at the picture's full size.
//
// While the world is drawn smaller, the full picture is put together only
// where it is wanted: Present stretches the world straight into a window
// of the picture's size and draws the interface over it there, and
// ReadPixels puts it together off screen first. A window frame then costs
// one full-size pass fewer than drawing off screen and copying.
//
// The render service calls Draw from the runtime's Render hook, when every
// late-frame hook and the services that finish a frame (the camera rig,
// particles, trails, the interface layout) have run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/pass_timer.h"
#include "engine/render/picture_copy.h"
#include "engine/render/render_target.h"
#include "engine/render/world_resolution.h"

namespace engine {

class InterfaceRenderer;
class SceneRenderer;
class TextureCache;

struct FrameTimings {
    double sceneSeconds = 0.0;
    double interfaceSeconds = 0.0;
    double totalSeconds() const { return sceneSeconds + interfaceSeconds; }
};

class FrameRenderer {
public:
    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Needs a current OpenGL 3.3 context. False with the reason in error().
    bool Init();
    const std::string& error() const { return error_; }
    bool ready() const { return ready_; }

    // Draws the current runtime at `width` × `height` pixels.
    void Draw(int width, int height);
    // Sizes the pictures for a `width` × `height` window and copies a
    // cleared one into the window's framebuffer without showing it: a
    // software driver compiles its copies on first use, and this can run
    // before the first frame, beside the loading.
    void Prepare(int width, int height);
    // Shows the last picture in the window's own framebuffer.
    void Present(int windowWidth, int windowHeight);
    // The last picture: RGBA, top row first.
    void ReadPixels(std::vector<uint8_t>& rgba) const;
    int width() const { return target_.width(); }
    int height() const { return target_.height(); }

    // Takes effect from the next Draw.
    void SetWorldResolution(const WorldResolution& resolution) { worldResolution_ = resolution; }
    const WorldResolution& worldResolution() const { return worldResolution_; }
    // The size the world was last drawn at.
    PixelSize worldSize() const { return worldSize_; }
    long long framesDrawn() const { return framesDrawn_; }

    InterfaceRenderer& interface() { return *interface_; }
    SceneRenderer& scene() { return *scene_; }
    TextureCache& textures() { return *textures_; }
    const FrameTimings& timings() const { return timings_; }
    // Off by default; see PassTimer for what turning it on costs.
    PassTimer& passTimer() { return passTimer_; }

private:
    // Stretches the world over the bound framebuffer, `width` × `height`,
    // and draws the interface over it.
    void Compose(int width, int height) const;

    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<InterfaceRenderer> interface_;
    PictureCopy copy_;
    // The full picture, put together on demand (hence mutable: reading the
    // picture may have to finish it).
    mutable RenderTarget target_;
    mutable bool composed_ = true;  // target_ holds the last frame's picture
    RenderTarget worldTarget_;  // used only while the world is drawn smaller
    WorldResolution worldResolution_;
    PixelSize worldSize_;
    FrameTimings timings_;
    mutable PassTimer passTimer_;
    std::string error_;
    long long framesDrawn_ = 0;
    bool ready_ = false;
};

}  // namespace engine
