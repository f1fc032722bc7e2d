/*
 * Maps mouse and finger events to small touch ids and decides which one of them drives the primary
 * pointer. A press takes an id, moves look it up, and a lift puts it in cooling until BeginFrame
 * frees it. The mouse and a pointer finger exclude each other: whichever is down first keeps the
 * pointer until it lifts.
 */
#include "engine/platform/touch_router.h"

namespace engine {

// The mouse's id is tested separately because it is not recorded in the finger slots. With id 0
// held and id 1 cooling, the result is 2.
int TouchRouter::TakeId() {
    for (int id = 0; id < InputState::kMaxTouches; ++id) {
        const auto i = static_cast<size_t>(id);
        if (!fingers_[i].down && !cooling_[i] && id != mouseTouchId_) return id;
    }
    return -1;  // more fingers than the engine tracks: the extra one is ignored
}

// The down test matters because a lifted slot keeps its old platform id, which the platform may
// use again.
int TouchRouter::FindFinger(int64_t platformId) const {
    for (int id = 0; id < InputState::kMaxTouches; ++id)
        if (fingers_[static_cast<size_t>(id)].down && fingers_[static_cast<size_t>(id)].platformId == platformId)
            return id;
    return -1;
}

// Reports each lift at the last known position. Later moves or lifts of those fingers find no slot
// and are ignored.
void TouchRouter::ReleaseAll(InputState& input) {
    if (mouseTouchId_ >= 0) {
        input.TouchUp(mouseTouchId_, mousePosition_);
        input.PointerUp(mousePosition_);
        cooling_[static_cast<size_t>(mouseTouchId_)] = true;
        mouseTouchId_ = -1;
    }
    for (int id = 0; id < InputState::kMaxTouches; ++id) {
        Finger& f = fingers_[static_cast<size_t>(id)];
        if (!f.down) continue;
        input.TouchUp(id, f.position);
        if (id == pointerFinger_) input.PointerUp(f.position);
        f.down = false;
        cooling_[static_cast<size_t>(id)] = true;
    }
    pointerFinger_ = -1;
}

void TouchRouter::MouseDown(Vector2 position, InputState& input) {
    if (mouseTouchId_ >= 0 || pointerFinger_ >= 0) return;
    mousePosition_ = position;
    const int id = TakeId();
    input.PointerDown(mousePosition_);
    if (id >= 0) {
        mouseTouchId_ = id;
        input.TouchDown(id, mousePosition_);
    }
}

// Runs without a button held too, so hovering moves the pointer; a touch moves only during a
// press.
void TouchRouter::MouseMove(Vector2 position, InputState& input) {
    if (pointerFinger_ >= 0) return;
    mousePosition_ = position;
    input.PointerMove(mousePosition_);
    if (mouseTouchId_ >= 0) input.TouchMove(mouseTouchId_, mousePosition_);
}

void TouchRouter::MouseUp(Vector2 position, InputState& input) {
    if (mouseTouchId_ < 0) return;
    mousePosition_ = position;
    input.PointerUp(mousePosition_);
    input.TouchUp(mouseTouchId_, mousePosition_);
    cooling_[static_cast<size_t>(mouseTouchId_)] = true;
    mouseTouchId_ = -1;
}

// A second press with an id already down is ignored, so one finger cannot hold two slots.
void TouchRouter::FingerDown(int64_t platformId, Vector2 position, InputState& input) {
    if (FindFinger(platformId) >= 0) return;
    const int id = TakeId();
    if (id < 0) return;
    Finger& f = fingers_[static_cast<size_t>(id)];
    f = Finger{platformId, true, position};
    input.TouchDown(id, f.position);
    // Only a new press can claim the pointer. When the pointer finger lifts, fingers still down do
    // not take over; the next finger to land does.
    if (pointerFinger_ < 0 && mouseTouchId_ < 0) {
        pointerFinger_ = id;
        input.PointerDown(f.position);
    }
}

void TouchRouter::FingerMove(int64_t platformId, Vector2 position, InputState& input) {
    const int id = FindFinger(platformId);
    if (id < 0) return;
    Finger& f = fingers_[static_cast<size_t>(id)];
    f.position = position;
    input.TouchMove(id, f.position);
    if (id == pointerFinger_) input.PointerMove(f.position);
}

void TouchRouter::FingerUp(int64_t platformId, Vector2 position, InputState& input) {
    const int id = FindFinger(platformId);
    if (id < 0) return;
    Finger& f = fingers_[static_cast<size_t>(id)];
    // The lift is reported where the finger ended, which may differ from its last move.
    f.position = position;
    f.down = false;
    cooling_[static_cast<size_t>(id)] = true;
    input.TouchUp(id, f.position);
    if (id == pointerFinger_) {
        input.PointerUp(f.position);
        pointerFinger_ = -1;
    }
}

}  // namespace engine
