#pragma once
// The picture a frame is drawn into: an off-screen colour and depth buffer
// the size of the window's drawable area. Drawing there (not straight into
// the window) makes screenshots exact whether or not the window is visible
// or covered; the finished picture is then copied to the window.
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
    // Copies the picture into the window's default framebuffer.
    void BlitToWindow(int windowWidth, int windowHeight) const;
    // Stretches the colour over the bound draw framebuffer, from its corner
    // to `width` × `height`, filtered linearly; that framebuffer stays bound.
    void StretchToBound(int width, int height) const;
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
