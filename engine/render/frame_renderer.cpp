/*
 * Draws a frame in two passes, the world and then the interface, and shows the result in a window
 * or reads it back. Until Init has succeeded, Draw, Prepare and Present return without doing
 * anything. Draw renders the world into target_, or into worldTarget_ when the chosen resolution
 * is smaller, and composed_ records whether target_ holds the finished picture. When it does not,
 * Present and ReadPixels finish the job through Compose, using the interface that Draw prepared.
 */
#include "engine/render/frame_renderer.h"

#include <chrono>

#include "engine/render/gl.h"
#include "engine/render/interface_renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture_cache.h"

namespace engine {

namespace {
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

FrameRenderer::FrameRenderer()
    : textures_(std::make_unique<TextureCache>()),
      scene_(std::make_unique<SceneRenderer>()),
      interface_(std::make_unique<InterfaceRenderer>()) {}

// The GPU objects go before the textures they may refer to.
FrameRenderer::~FrameRenderer() {
    interface_.reset();
    scene_.reset();
    textures_.reset();
}

bool FrameRenderer::Init() {
    // Cleared first, so that a step failing below leaves the renderer unready, with the reason in
    // error_.
    ready_ = false;
    if (!scene_->Init(*textures_, &error_)) return false;
    scene_->SetPassTimer(&passTimer_);
    if (!interface_->Init(*textures_, &error_)) return false;
    if (!copy_.Init(&error_)) return false;
    // One pixel is enough to learn whether the driver can make the target; Draw and Prepare give
    // it its real size.
    if (!target_.Resize(1, 1)) {
        error_ = "the driver refuses an off-screen picture";
        return false;
    }
    ready_ = true;
    return true;
}

void FrameRenderer::Draw(int width, int height) {
    if (!ready_) return;
    if (!target_.Resize(width, height)) return;
    const auto start = std::chrono::steady_clock::now();
    passTimer_.Begin();
    const PixelSize world = WorldPictureSize(worldResolution_, target_.width(), target_.height());
    // The world target is resized only when the sizes differ. If that fails, the world falls back
    // to target_ at full size.
    const bool smaller = (world.width != target_.width() || world.height != target_.height()) &&
                         worldTarget_.Resize(world.width, world.height);
    // The scene keeps the full picture's shape, so the camera projects the
    // same whatever size the world is drawn at.
    (smaller ? worldTarget_ : target_).Bind();
    scene_->DrawShadows(target_.width(), target_.height());
    scene_->DrawWorld();
    worldSize_ = smaller ? world : PixelSize{target_.width(), target_.height()};
    // The world's pixels are drawn by the driver's threads (a software one
    // starts only when the work is flushed) while this one lays out the
    // interface.
    glFlush();
    timings_.sceneSeconds = SecondsSince(start);
    const auto interfaceStart = std::chrono::steady_clock::now();
    interface_->Prepare();
    passTimer_.Mark(RenderPass::Interface);
    timings_.interfaceSeconds = SecondsSince(interfaceStart);
    if (smaller) {
        // Submit is left to Compose, so interfaceSeconds then covers Prepare alone.
        composed_ = false;
    } else {
        const auto submitStart = std::chrono::steady_clock::now();
        target_.Bind();
        interface_->Submit(target_.width(), target_.height());
        passTimer_.Mark(RenderPass::Interface);
        composed_ = true;
        timings_.interfaceSeconds += SecondsSince(submitStart);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ++framesDrawn_;
}

void FrameRenderer::Prepare(int width, int height) {
    if (!ready_ || !target_.Resize(width, height)) return;
    const PixelSize world = WorldPictureSize(worldResolution_, target_.width(), target_.height());
    const bool smaller = (world.width != target_.width() || world.height != target_.height()) &&
                         worldTarget_.Resize(world.width, world.height);
    if (smaller) {
        worldTarget_.Bind();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    target_.Bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The copy each frame will use: the world stretched straight over the
    // window, or the whole picture copied to it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    copy_.Draw(smaller ? worldTarget_ : target_, width, height);
    // Waits for the copy to complete, so that its first-use cost is paid here and not in the first
    // frame.
    glFinish();
}

// Draws into whichever framebuffer the caller has bound, at the size given. The world goes first
// because the interface is laid over it.
void FrameRenderer::Compose(int width, int height) const {
    passTimer_.Resume();
    copy_.Draw(worldTarget_, width, height);
    passTimer_.Mark(RenderPass::Stretch);
    interface_->Submit(width, height);
    passTimer_.Mark(RenderPass::Interface);
}

void FrameRenderer::Present(int windowWidth, int windowHeight) {
    if (!ready_ || framesDrawn_ == 0) return;
    // Here composed_ stays false, since the picture goes to the window and target_ still lacks it;
    // a later ReadPixels composes it off screen.
    if (!composed_ && windowWidth == target_.width() && windowHeight == target_.height()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Compose(windowWidth, windowHeight);
        return;
    }
    // For a window of another size the picture is completed at its own size first. A 1280 × 720
    // picture in a 1920 × 1080 window is composed at 1280 × 720, then copied over the window;
    // presenting it again repeats just the copy.
    if (!composed_) {
        target_.Bind();
        Compose(target_.width(), target_.height());
        composed_ = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    copy_.Draw(target_, windowWidth, windowHeight);
}

void FrameRenderer::ReadPixels(std::vector<uint8_t>& rgba) const {
    // Before the first frame there is nothing to compose, so target_ is read as it stands.
    if (!composed_ && framesDrawn_ > 0) {
        target_.Bind();
        Compose(target_.width(), target_.height());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        composed_ = true;
    }
    target_.ReadPixels(rgba);
}

}  // namespace engine
