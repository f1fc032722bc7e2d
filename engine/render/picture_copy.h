#pragma once
// Draws a render target's picture over the bound framebuffer: stretched
// with linear filtering when the sizes differ, copied pixel for pixel when
// they match. One rectangle covering the viewport, a single texture tap a
// pixel, no blending or depth: the shape a software driver copies fastest,
// cheaper there than glBlitFramebuffer's general path.
#include <string>

#include "engine/render/gl_program.h"

namespace engine {

class RenderTarget;

class PictureCopy {
public:
    PictureCopy() = default;
    ~PictureCopy();
    PictureCopy(const PictureCopy&) = delete;
    PictureCopy& operator=(const PictureCopy&) = delete;

    // Needs a current OpenGL context. False with the reason in `error`.
    bool Init(std::string* error);
    // Covers the bound framebuffer from its corner to `width` × `height`
    // with `source`; leaves depth testing, blending and scissoring off.
    void Draw(const RenderTarget& source, int width, int height) const;

private:
    GlProgram program_;
    unsigned vao_ = 0;
};

}  // namespace engine
