#pragma once
// The page's pointer events as the engine's input (browser builds only):
// touches on the canvas with the browser's finger ids, the mouse as the
// primary pointer exactly as on the desktop (both through the shared touch
// router), and the page being hidden or shown. Positions arrive in CSS
// pixels from the canvas's top left and become drawing-buffer pixels from
// the bottom left. Touches are taken from the page (no scrolling, no
// zoom, no mouse events made up from them).
#include <functional>

#include "engine/core/input.h"
#include "engine/math/vector2.h"
#include "engine/platform/touch_router.h"

namespace engine {

class WebCanvas;

class WebInput {
public:
    WebInput(const WebCanvas& canvas, InputState& input);
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    // Call once before each frame.
    void BeginFrame() { router_.BeginFrame(); }
    // The page is hidden (another tab, the phone locked): the game pauses.
    bool hidden() const { return hidden_; }
    // Called as the page is hidden (true) or shown again (false); browsers
    // stop animation frames while hidden, so the host hears it here.
    std::function<void(bool hidden)> onVisibility;
    // Pointer events are dropped (the bot plays) while this is on.
    void SetIgnorePointers(bool ignore) { ignorePointers_ = ignore; }

    Vector2 ToScreen(double cssX, double cssY) const;

    // For the event callbacks.
    void OnTouch(int eventType, const void* event);
    void OnMouse(int eventType, const void* event);
    void OnVisibility(bool hidden);

private:
    const WebCanvas& canvas_;
    InputState& input_;
    TouchRouter router_;
    bool hidden_ = false;
    bool ignorePointers_ = false;
};

}  // namespace engine
