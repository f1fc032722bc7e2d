#pragma once
// Turns the frame's mouse and touches into pointer events on the interface.
// Each frame (in Update, on unscaled time so it works while the game is
// paused) it lays the interface out if needed, hit-tests every pointer that
// went down, moved or went up, and sends down, up, click and drag events to
// handlers on the topmost hit graphic or its ancestors. Topmost: the highest
// canvas sorting order, then the latest in draw order within the canvas.
//
// A hit needs an active, enabled graphic with raycastTarget inside its
// rectangle, inside every RectMask2D above it, with every canvas group above
// it blocking raycasts. Interactable flags do not stop hits (a disabled
// button still swallows the tap); the controls check them.
//
// It answers InputState's is-pointer-over-interface question for the mouse
// (-1) and for touches by finger id.
#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/input.h"
#include "engine/ui/pointer_event_data.h"

namespace engine {

class Canvas;

class EventSystem : public Component, public PointerOverInterfaceQuery {
    ENGINE_COMPONENT(EventSystem)
public:
    // The enabled event system that routes pointers: the most recently
    // enabled one, or null. Other enabled systems wait until it goes away.
    static EventSystem* current();

    // Distance in pixels a pressed pointer moves before a drag begins.
    int pixelDragThreshold() const { return dragThreshold_; }
    void SetPixelDragThreshold(int pixels) { dragThreshold_ = pixels < 0 ? 0 : pixels; }

    bool IsPointerOverGameObject(int pointerId = PointerEventData::kMousePointerId) const;
    bool IsPointerOverInterface(int pointerId) const override { return IsPointerOverGameObject(pointerId); }

    // The topmost raycast target under a screen point, or null.
    GameObject* RaycastTopmost(Vector2 screenPosition) const;

    // The pointer's state while it is known to the system (pressed or moved
    // this session), else null.
    const PointerEventData* pointerData(int pointerId) const;

    static void DeclareFields(Fields<EventSystem>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Slot {
        bool used = false;
        bool pressed = false;
        PointerEventData data;
    };
    Slot* SlotFor(int pointerId, bool create);
    void Press(Slot& slot, Vector2 position);
    void Move(Slot& slot, Vector2 position);
    void Release(Slot& slot, Vector2 position);
    void Cancel(Slot& slot);
    void ProcessMouse(const InputState& input);
    void ProcessTouches(const InputState& input);

    std::array<Slot, InputState::kMaxTouches + 1> slots_{};
    mutable std::vector<const Canvas*> sortedCanvases_;
    int dragThreshold_ = 10;
};

}  // namespace engine
