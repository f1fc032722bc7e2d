#pragma once
// Turns a platform's pointer events (the mouse, fingers with the
// platform's own ids) into the engine's touches and primary pointer, the
// same way on every platform. Positions are drawable pixels from the
// bottom left; converting to them is the platform layer's job.
//
// Fingers get the lowest free small id. The mouse is the primary pointer
// and, while its button is held, a touch too (id 0 when free), so a
// desktop player steers and presses buttons as a phone player does. On a
// touch screen the first finger down also moves the primary pointer.
#include <array>
#include <cstdint>

#include "engine/core/input.h"
#include "engine/math/vector2.h"

namespace engine {

class TouchRouter {
public:
    // Ids freed last frame become free again; call once before a frame's events.
    void BeginFrame() { cooling_.fill(false); }

    void MouseDown(Vector2 position, InputState& input);
    void MouseMove(Vector2 position, InputState& input);
    void MouseUp(Vector2 position, InputState& input);
    void FingerDown(int64_t platformId, Vector2 position, InputState& input);
    void FingerMove(int64_t platformId, Vector2 position, InputState& input);
    void FingerUp(int64_t platformId, Vector2 position, InputState& input);
    // Lifts everything held (focus lost: no release would ever come).
    void ReleaseAll(InputState& input);

    bool mouseHeld() const { return mouseTouchId_ >= 0; }
    // A finger drives the primary pointer: the mouse is ignored meanwhile.
    bool fingerIsPointer() const { return pointerFinger_ >= 0; }

private:
    struct Finger {
        int64_t platformId = 0;
        bool down = false;
        Vector2 position{};
    };
    int TakeId();
    int FindFinger(int64_t platformId) const;

    std::array<Finger, InputState::kMaxTouches> fingers_{};
    // An id lifted this frame stays taken until the next, so a new press in
    // the same frame is not merged with the lift.
    std::array<bool, InputState::kMaxTouches> cooling_{};
    int mouseTouchId_ = -1;
    Vector2 mousePosition_{};
    int pointerFinger_ = -1;  // the finger that drives the primary pointer
};

}  // namespace engine
