#pragma once
// A push button: a press released over the same button is one click, which
// invokes onClick when the button is active and interactable.
#include "engine/core/event.h"
#include "engine/ui/selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Button)
public:
    Event<>& onClick() { return onClick_; }

    void OnPointerClick(PointerEventData& eventData) override;

    static void DeclareFields(Fields<Button>& f) { DeclareSelectableFields(f); }

private:
    Event<> onClick_;
};

}  // namespace engine
