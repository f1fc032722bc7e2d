#pragma once
// Turns SDL's events into the engine's input reports. SDL places the origin
// at the top left in logical window units; the engine wants drawable pixels
// from the bottom left, so every position is converted here.
//
// Fingers, the mouse and the primary pointer then go through the shared
// touch router (touch_router.h).
#include "engine/core/input.h"
#include "engine/math/vector2.h"
#include "engine/platform/touch_router.h"

union SDL_Event;

namespace engine {

// What the session must do after an event, beyond feeding input.
struct WindowRequests {
    bool quit = false;
    bool screenshot = false;
    bool resized = false;
};

class SdlInput {
public:
    // The window's drawable size in pixels and its logical size (mouse
    // events come in logical units).
    void SetWindowSize(int pixelWidth, int pixelHeight, int logicalWidth, int logicalHeight);
    // Ids freed last frame become free again; call once before a frame's events.
    void BeginFrame() { router_.BeginFrame(); }
    void Handle(const SDL_Event& event, InputState& input, WindowRequests& requests);
    // Lifts everything held (focus lost: no release would ever come).
    void ReleaseAll(InputState& input) { router_.ReleaseAll(input); }

    Vector2 MouseToScreen(float x, float y) const;
    Vector2 FingerToScreen(float normalizedX, float normalizedY) const;
    bool mouseHeld() const { return router_.mouseHeld(); }

private:
    TouchRouter router_;
    int pixelWidth_ = 1, pixelHeight_ = 1;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

}  // namespace engine
