/*
 * Gathers touch and pointer reports between frames and turns them into one snapshot that stays
 * fixed until the next BeginFrame. The report calls write only pending fields; BeginFrame folds
 * those into the fields the getters read, then clears the touch reports and the down/up flags.
 * Screen size and safe area skip this step and apply at once. The free functions read the current
 * Runtime's state, apart from the sleep flag, which lives here.
 */
#include "engine/core/input.h"

#include "engine/core/runtime.h"

namespace engine {

// Reports for one finger share a slot, so within a frame their flags add up and the last position
// wins. Once ten different fingers have reported, a new one gets null and its report is dropped.
InputState::PendingTouch* InputState::Pending(int fingerId) {
    for (int i = 0; i < pendingCount_; ++i)
        if (pending_[static_cast<size_t>(i)].fingerId == fingerId) return &pending_[static_cast<size_t>(i)];
    if (pendingCount_ == kMaxTouches) return nullptr;
    PendingTouch& p = pending_[static_cast<size_t>(pendingCount_++)];
    // BeginFrame resets only the count, so the slot may still hold an earlier frame's flags.
    p = PendingTouch{};
    p.fingerId = fingerId;
    return &p;
}

void InputState::TouchDown(int fingerId, Vector2 position) {
    if (PendingTouch* p = Pending(fingerId)) {
        p->down = true;
        p->position = position;
    }
}
void InputState::TouchMove(int fingerId, Vector2 position) {
    if (PendingTouch* p = Pending(fingerId)) {
        p->moved = true;
        p->position = position;
    }
}
void InputState::TouchUp(int fingerId, Vector2 position) {
    if (PendingTouch* p = Pending(fingerId)) {
        p->up = true;
        p->position = position;
    }
}

void InputState::PointerDown(Vector2 position) {
    pendingDown_ = true;
    pendingHeld_ = true;
    pendingPointerPosition_ = position;
}
void InputState::PointerMove(Vector2 position) { pendingPointerPosition_ = position; }
void InputState::PointerUp(Vector2 position) {
    pendingUp_ = true;
    pendingHeld_ = false;
    pendingPointerPosition_ = position;
}

void InputState::SetScreenSize(int width, int height) {
    screenWidth_ = width > 0 ? width : 1;
    screenHeight_ = height > 0 ? height : 1;
    // The safe area follows the screen size until SetSafeArea is first called; later resizes leave
    // it alone.
    if (!safeAreaSet_) safeArea_ = Rect(0, 0, static_cast<float>(screenWidth_), static_cast<float>(screenHeight_));
}

void InputState::SetSafeArea(Rect area) {
    safeArea_ = area;
    safeAreaSet_ = true;
}

void InputState::BeginFrame() {
    // Touches that ended last frame are gone; the rest become stationary
    // unless they moved.
    int kept = 0;
    for (int i = 0; i < touchCount_; ++i) {
        Touch t = touches_[static_cast<size_t>(i)];
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
        // Compacts in place: kept never passes i, so no unread touch is overwritten and order is
        // preserved.
        touches_[static_cast<size_t>(kept++)] = t;
    }
    touchCount_ = kept;

    for (int i = 0; i < pendingCount_; ++i) {
        const PendingTouch& p = pending_[static_cast<size_t>(i)];
        Touch* touch = nullptr;
        for (int k = 0; k < touchCount_; ++k)
            if (touches_[static_cast<size_t>(k)].fingerId == p.fingerId) touch = &touches_[static_cast<size_t>(k)];
        if (!touch) {
            if (!p.down || touchCount_ == kMaxTouches) continue;  // a move or lift of an unknown finger
            touch = &touches_[static_cast<size_t>(touchCount_++)];
            *touch = Touch{p.fingerId, p.position, {}, TouchPhase::Began};
            if (p.up) touch->phase = TouchPhase::Ended;  // down and up within one frame
            continue;
        }
        // Must precede the position update. Several moves give the net step: 100 to 130 to 110
        // yields 10, and a return to the start stays Stationary.
        touch->deltaPosition = p.position - touch->position;
        touch->position = p.position;
        if (p.up) {
            touch->phase = TouchPhase::Ended;
        } else if (p.moved && touch->deltaPosition.sqrMagnitude() > 0.0f) {
            touch->phase = TouchPhase::Moved;
        }
    }
    pendingCount_ = 0;

    pointerDownThisFrame_ = pendingDown_;
    pointerUpThisFrame_ = pendingUp_;
    // pendingHeld_ is not reset, so a press stays held through frames without reports. Press and
    // release within one frame sets both flags but leaves this false.
    pointerHeld_ = pendingHeld_ || (pendingDown_ && !pendingUp_);
    pointerPosition_ = pendingPointerPosition_;
    pendingDown_ = pendingUp_ = false;
}

namespace Input {
const InputState& State() { return Runtime::Current().input(); }
int touchCount() { return State().touchCount(); }
// The index must be below touchCount(); the reference names a slot that BeginFrame rewrites.
const Touch& GetTouch(int index) { return State().GetTouch(index); }
bool GetMouseButtonDown(int button) { return button == 0 && State().GetMouseButtonDown(); }
bool GetMouseButtonUp(int button) { return button == 0 && State().GetMouseButtonUp(); }
bool GetMouseButton(int button) { return button == 0 && State().GetMouseButton(); }
Vector2 mousePosition() { return State().mousePosition(); }
}  // namespace Input

namespace Screen {
namespace {
bool g_sleepNever = false;
}
int width() { return Input::State().screenWidth(); }
int height() { return Input::State().screenHeight(); }
Rect safeArea() { return Input::State().safeArea(); }
void SetSleepTimeoutNever(bool never) { g_sleepNever = never; }
bool sleepTimeoutNever() { return g_sleepNever; }
}  // namespace Screen

}  // namespace engine
