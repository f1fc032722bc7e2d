#pragma once
// Turns SDL's events into the engine's input reports. SDL places the origin
// at the top left in logical window units; the engine wants drawable pixels
// from the bottom left, so every position is converted here.
//
// Fingers get the lowest free small id (SDL's ids are arbitrary 64-bit
// numbers). The mouse is the primary pointer and, while its left button is
// held, a touch too (id 0 when free), so a desktop player steers and
// presses buttons as a phone player does. On a touch screen the first
// finger down also moves the primary pointer.
#include <array>
#include <cstdint>

#include "engine/core/input.h"
#include "engine/math/vector2.h"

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
    void BeginFrame();
    void Handle(const SDL_Event& event, InputState& input, WindowRequests& requests);
    // Lifts everything held (focus lost: no release would ever come).
    void ReleaseAll(InputState& input);

    Vector2 MouseToScreen(float x, float y) const;
    Vector2 FingerToScreen(float normalizedX, float normalizedY) const;
    bool mouseHeld() const { return mouseTouchId_ >= 0; }

private:
    struct Finger {
        int64_t sdlId = 0;
        bool down = false;
        Vector2 position{};
    };
    int TakeId();
    int FindFinger(int64_t sdlId) const;

    std::array<Finger, InputState::kMaxTouches> fingers_{};
    // An id lifted this frame stays taken until the next, so a new press in
    // the same frame is not merged with the lift.
    std::array<bool, InputState::kMaxTouches> cooling_{};
    int mouseTouchId_ = -1;
    Vector2 mousePosition_{};
    int pointerFinger_ = -1;  // the finger that drives the primary pointer
    int pixelWidth_ = 1, pixelHeight_ = 1;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
};

}  // namespace engine
