#pragma once
// Turns the interface pointer events on its object into three callbacks
// (down, drag, up) for one tracked pointer. A new press takes over from
// the tracked one; disabling the listener while a pointer is held raises a
// closing up, so a holder never misses the release.
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/ui/event_handlers.h"

namespace MorvaneNamespace {

class PointerEventListener final : public engine::Component,
                                   public engine::IPointerDownHandler,
                                   public engine::IDragHandler,
                                   public engine::IPointerUpHandler {
    ENGINE_COMPONENT(PointerEventListener)
public:
    engine::Event<engine::PointerEventData&> PointerDown;
    engine::Event<engine::PointerEventData&> PointerDrag;
    engine::Event<engine::PointerEventData&> PointerUp;

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;

    int trackedPointerId() const { return pointerId; }

protected:
    void Awake() override;
    void OnDisable() override;

private:
    static constexpr int NULL_POINTER_ID = -98754;
    int pointerId = NULL_POINTER_ID;
};

}  // namespace MorvaneNamespace
