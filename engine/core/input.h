#pragma once
// Touch and pointer state for the current frame, fed by the platform (or a
// test) before each frame. Positions are in screen pixels, origin at the
// bottom left. The mouse acts as the primary pointer.
#include <array>
#include <cstdint>

#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace engine {

enum class TouchPhase : int32_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{};
    Vector2 deltaPosition{};
    TouchPhase phase = TouchPhase::Began;
};

// Asks the interface whether a pointer is over one of its elements. The
// interface toolkit installs one; without it the answer is always no.
class PointerOverInterfaceQuery {
public:
    virtual ~PointerOverInterfaceQuery() = default;
    virtual bool IsPointerOverInterface(int pointerId) const = 0;
};

class InputState {
public:
    static constexpr int kMaxTouches = 10;

    // Platform side: report what happened since the last frame.
    void TouchDown(int fingerId, Vector2 position);
    void TouchMove(int fingerId, Vector2 position);
    void TouchUp(int fingerId, Vector2 position);
    void PointerDown(Vector2 position);
    void PointerMove(Vector2 position);
    void PointerUp(Vector2 position);
    void SetScreenSize(int width, int height);
    void SetSafeArea(Rect area);
    // Moves the reports into the frame's state: phases advance, ended
    // touches are dropped, down/up flags last exactly one frame.
    void BeginFrame();

    // Game side.
    int touchCount() const { return touchCount_; }
    const Touch& GetTouch(int index) const { return touches_[static_cast<size_t>(index)]; }
    bool GetMouseButtonDown() const { return pointerDownThisFrame_; }
    bool GetMouseButtonUp() const { return pointerUpThisFrame_; }
    bool GetMouseButton() const { return pointerHeld_; }
    Vector2 mousePosition() const { return pointerPosition_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    Rect safeArea() const { return safeArea_; }

    void SetPointerOverInterfaceQuery(const PointerOverInterfaceQuery* query) { overInterface_ = query; }
    bool IsPointerOverInterface(int pointerId) const {
        return overInterface_ && overInterface_->IsPointerOverInterface(pointerId);
    }

private:
    struct PendingTouch {
        int fingerId = 0;
        Vector2 position{};
        bool down = false, up = false, moved = false;
    };
    PendingTouch* Pending(int fingerId);

    std::array<Touch, kMaxTouches> touches_{};
    int touchCount_ = 0;
    std::array<PendingTouch, kMaxTouches> pending_{};
    int pendingCount_ = 0;

    Vector2 pointerPosition_{};
    Vector2 pendingPointerPosition_{};
    bool pendingDown_ = false, pendingUp_ = false, pendingHeld_ = false;
    bool pointerDownThisFrame_ = false, pointerUpThisFrame_ = false, pointerHeld_ = false;

    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    Rect safeArea_{0, 0, 1080, 1920};
    bool safeAreaSet_ = false;
    const PointerOverInterfaceQuery* overInterface_ = nullptr;
};

// The current runtime's input, for game code.
namespace Input {
const InputState& State();
int touchCount();
const Touch& GetTouch(int index);
bool GetMouseButtonDown(int button = 0);
bool GetMouseButtonUp(int button = 0);
bool GetMouseButton(int button = 0);
Vector2 mousePosition();
}  // namespace Input

namespace Screen {
int width();
int height();
Rect safeArea();
// Keeps the display awake; recorded for the platform layer.
void SetSleepTimeoutNever(bool never);
bool sleepTimeoutNever();
}  // namespace Screen

}  // namespace engine
