#pragma once
// The page's canvas with a WebGL 2 context (browser builds only). The
// drawing buffer follows the element's size on the page times the device
// pixel ratio, capped so a dense phone screen does not cost four times the
// pixels; the safe area comes from the page's CSS safe-area insets.
#include <string>

#include "engine/math/rect.h"

namespace engine {

class WebCanvas {
public:
    // `selector` names the canvas element ("#canvas").
    WebCanvas(const char* selector, float maxPixelRatio);
    ~WebCanvas();
    WebCanvas(const WebCanvas&) = delete;
    WebCanvas& operator=(const WebCanvas&) = delete;

    // False, with the reason in error(), when the browser has no WebGL 2.
    bool isOpen() const { return context_ > 0; }
    const std::string& error() const { return error_; }

    // Matches the drawing buffer to the element; true when its size changed.
    bool UpdateSize();
    int width() const { return width_; }    // drawing-buffer pixels
    int height() const { return height_; }
    // Drawing-buffer pixels per CSS pixel.
    float pixelsPerCssPixel() const { return scale_; }
    // The part of the canvas clear of notches and rounded corners, in
    // drawing-buffer pixels from the bottom left.
    Rect SafeArea() const;

    const char* selector() const { return selector_.c_str(); }

private:
    std::string selector_;
    std::string error_;
    float maxPixelRatio_ = 2.0f;
    int context_ = 0;
    int width_ = 0, height_ = 0;
    float scale_ = 1.0f;
};

}  // namespace engine
