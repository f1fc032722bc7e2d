/*
 * Follows one pointer from press to release and raises the matching events. OnPointerDown stores
 * the pointer's id, OnDrag and OnPointerUp ignore events with another id, and the up clears it.
 * OnDisable sends a release it builds itself through OnPointerUp, so both endings share one path.
 */
#include "shell/core/pointer_event_listener.h"

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "shell/core/guarded_call.h"
#include "shell/core/non_drawing_graphic.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(PointerEventListener);

void PointerEventListener::Awake() {
    engine::Graphic* graphic = gameObject()->GetComponent<engine::Graphic>();
    // Raycasts need a graphic to hit, so an object without one gets an invisible one.
    if (!graphic) graphic = gameObject()->AddComponent<NonDrawingGraphic>();
    graphic->SetRaycastTarget(true);
}

namespace {

// A throwing handler is logged and ends the call there, so the tracked
// pointer is still released on the up.
void Raise(engine::Event<engine::PointerEventData&>& event, engine::PointerEventData& eventData,
           const engine::Object* context) {
    CallGuarded("A pointer handler", context, [&] { event.Invoke(eventData); });
}

}  // namespace

void PointerEventListener::OnPointerDown(engine::PointerEventData& eventData) {
    if (!enabled()) return;
    // Stored before the event is raised, so handlers already see the new id. If finger 0 is held
    // when finger 1 presses, finger 0's later drags and up no longer match and are dropped.
    pointerId = eventData.pointerId;
    Raise(PointerDown, eventData, this);
}

void PointerEventListener::OnDrag(engine::PointerEventData& eventData) {
    if (eventData.pointerId == pointerId) Raise(PointerDrag, eventData, this);
}

void PointerEventListener::OnPointerUp(engine::PointerEventData& eventData) {
    if (eventData.pointerId != pointerId) return;
    Raise(PointerUp, eventData, this);
    pointerId = NULL_POINTER_ID;
}

void PointerEventListener::OnDisable() {
    if (pointerId == NULL_POINTER_ID) return;
    engine::PointerEventData closing(engine::EventSystem::current());
    closing.pointerId = pointerId;
    const int touches = engine::Input::touchCount();
    if (touches > 0) {
        // The first touch is the fallback position for when the held finger is no longer in the
        // touch list; the loop replaces it if that finger is found.
        closing.position = engine::Input::GetTouch(0).position;
        for (int i = 0; i < touches; ++i) {
            if (engine::Input::GetTouch(i).fingerId == pointerId) {
                closing.position = engine::Input::GetTouch(i).position;
                break;
            }
        }
    }
    OnPointerUp(closing);
}

}  // namespace MorvaneNamespace
