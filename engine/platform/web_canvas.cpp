/*
 * Creates the WebGL 2 context on the canvas element and keeps the drawing buffer's size in step
 * with the page. UpdateSize stores the size and the pixel scale, and SafeArea uses both, so it is
 * only as fresh as the last UpdateSize.
 */
#include "engine/platform/web_canvas.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The page keeps the CSS safe-area insets (CSS pixels) up to date in
// Module.safeAreaInsets; a page without them has none.
EM_JS(double, skater_safe_area_inset, (int side), {
    const insets = Module['safeAreaInsets'];
    if (!insets) return 0;
    const value = [insets.top, insets.right, insets.bottom, insets.left][side];
    return value > 0 ? value : 0;
});
}  // namespace

// maxPixelRatio must be at least 1, the lower bound of the clamp in UpdateSize. On failure
// context_ stays 0, so isOpen is false and the destructor has nothing to destroy.
WebCanvas::WebCanvas(const char* selector, float maxPixelRatio) : selector_(selector), maxPixelRatio_(maxPixelRatio) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;  // the frame is drawn off screen and copied here
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(selector_.c_str(), &attributes);
    if (context <= 0) {
        error_ = "this browser cannot draw WebGL 2";
        return;
    }
    emscripten_webgl_make_context_current(context);
    context_ = static_cast<int>(context);
    UpdateSize();
}

WebCanvas::~WebCanvas() {
    if (context_ > 0) emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

// An element of 390 by 844 CSS pixels at a device ratio of 3, capped to 2, gets a buffer of 780 by
// 1688. A collapsed element still gets 1 by 1.
bool WebCanvas::UpdateSize() {
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(selector_.c_str(), &cssWidth, &cssHeight);
    const double ratio = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, static_cast<double>(maxPixelRatio_));
    const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
    scale_ = static_cast<float>(ratio);
    // Setting a canvas's size clears it even when the size is the same, so an unchanged size stops
    // here. The scale is already stored by then.
    if (width == width_ && height == height_) return false;
    emscripten_set_canvas_element_size(selector_.c_str(), width, height);
    width_ = width;
    height_ = height;
    return true;
}

// At scale 2 on 780 by 1688, insets of 47 at the top and 34 at the bottom give left 0, bottom 68,
// width 780 and height 1526. Insets larger than the canvas give an empty area, not a negative one.
Rect WebCanvas::SafeArea() const {
    const float top = static_cast<float>(skater_safe_area_inset(0)) * scale_;
    const float right = static_cast<float>(skater_safe_area_inset(1)) * scale_;
    const float bottom = static_cast<float>(skater_safe_area_inset(2)) * scale_;
    const float left = static_cast<float>(skater_safe_area_inset(3)) * scale_;
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    return {std::min(left, w), std::min(bottom, h), std::max(0.0f, w - left - right), std::max(0.0f, h - top - bottom)};
}

}  // namespace engine
