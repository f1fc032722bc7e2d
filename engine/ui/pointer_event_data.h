#pragma once
// What the event system tells a handler about one pointer: the mouse is
// pointer -1, a touch its finger id.
#include "engine/core/object.h"
#include "engine/math/vector2.h"

namespace engine {

class EventSystem;
class GameObject;

struct PointerEventData {
    static constexpr int kMousePointerId = -1;

    PointerEventData() = default;
    explicit PointerEventData(EventSystem* system) : eventSystem(system) {}

    EventSystem* eventSystem = nullptr;
    int pointerId = kMousePointerId;
    Vector2 position{};
    Vector2 delta{};
    Vector2 pressPosition{};
    // Under the pointer now (the topmost raycast target), and at the press.
    Ref<GameObject> pointerCurrentRaycast;
    Ref<GameObject> pointerPressRaycast;
    // The object that took the press (a down or click handler), the object
    // hit at the press, and the object that takes drags.
    Ref<GameObject> pointerPress;
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> pointerDrag;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0.0f;  // unscaled time of the last click
    // A handler may mark the event used; later handlers can check it.
    bool used = false;

    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
    void Use() { used = true; }
};

}  // namespace engine
