#pragma once
// Base of controls the player presses: an interactable flag (ANDed with the
// canvas groups above), a target graphic and a colour-tint transition
// between normal, pressed and disabled states, cross-faded on unscaled time.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/ui/event_handlers.h"

namespace engine {

class Graphic;

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
};

// Scene files give a colour block as {"normalColor": ..., "pressedColor":
// ..., "disabledColor": ..., "colorMultiplier": 1, "fadeDuration": 0.1};
// missing members keep their defaults.
template <>
struct FieldCodec<ColorBlock> {
    static void Read(const Json& v, ColorBlock& out, BindContext& ctx);
};

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    enum class Transition : int32_t { None, ColorTint };
    enum class State : int32_t { Normal, Pressed, Disabled };

    bool interactable() const { return interactable_; }
    void SetInteractable(bool value);
    // Interactable and allowed by every canvas group above.
    bool IsInteractable() const;

    Graphic* targetGraphic() const { return targetGraphic_.get(); }
    void SetTargetGraphic(Graphic* graphic);
    Transition transition() const { return transition_; }
    void SetTransition(Transition t) { transition_ = t; }
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& colors) { colors_ = colors; }

    State currentState() const { return state_; }
    bool isPressed() const { return pressed_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;

protected:
    Selectable() = default;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    template <class S>
    static void DeclareSelectableFields(Fields<S>& f) {
        f("interactable", &S::interactable_)("targetGraphic", &S::targetGraphic_)("transition", &S::transition_)(
            "colors", &S::colors_);
    }

private:
    void RefreshState(bool instant);

    bool interactable_ = true;
    Ref<Graphic> targetGraphic_;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    bool pressed_ = false;
    int pressPointer_ = 0;
    State state_ = State::Normal;
    bool stateApplied_ = false;
};

}  // namespace engine
