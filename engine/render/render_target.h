#pragma once
// A picture to draw into: a colour texture and a depth buffer. Drawing off
// screen (not straight into the window) makes screenshots exact whether or
// not the window is visible or covered, and lets a smaller picture be
// stretched over a larger one.
//
// The colour is kept in the byte order the window's own pixels use on the
// desktop (blue first), so a copy to the window moves bytes without
// reordering them: a software driver has a fast path for exactly that.
#include <cstdint>
#include <vector>

namespace engine {

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // (Re)allocates when the size changed; false when the driver refuses.
    bool Resize(int width, int height);
    void Bind() const;
    // The colour, for drawing the picture somewhere else (PictureCopy).
    unsigned colorTexture() const { return color_; }
    // RGBA, 8 bits a channel, top row first (image file order).
    void ReadPixels(std::vector<uint8_t>& rgba) const;

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void Release();

    unsigned framebuffer_ = 0;
    unsigned color_ = 0;
    unsigned depth_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace engine
