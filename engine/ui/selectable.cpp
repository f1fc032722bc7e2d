/*
 * Derives a control's state from its interactable flag, the canvas groups above it and the current
 * press, and fades the target graphic to the matching tint. Pointer handlers and setters change
 * the inputs, then RefreshState works out the state and starts a fade only when it differs or
 * stateApplied_ is false. Update repeats that check and advances the fade. Button adds a click
 * event that is gated by the same test.
 */
#include "engine/ui/selectable.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Button);

void FieldCodec<ColorBlock>::Read(const Json& v, ColorBlock& out, BindContext& ctx) {
    if (!v.is_object()) ctx.Fail("expected a colour block object");
    auto color = [&](const char* key, Color& c) {
        if (!v.contains(key)) return;
        BindContext::Scope scope(ctx, key);
        FieldCodec<Color>::Read(v.at(key), c, ctx);
    };
    auto number = [&](const char* key, float& f) {
        if (!v.contains(key)) return;
        BindContext::Scope scope(ctx, key);
        FieldCodec<float>::Read(v.at(key), f, ctx);
    };
    color("normalColor", out.normalColor);
    color("highlightedColor", out.highlightedColor);
    color("pressedColor", out.pressedColor);
    color("selectedColor", out.selectedColor);
    color("disabledColor", out.disabledColor);
    number("colorMultiplier", out.colorMultiplier);
    number("fadeDuration", out.fadeDuration);
    // A negative duration becomes 0, the value RefreshState uses for an instant change.
    if (out.fadeDuration < 0) out.fadeDuration = 0;
}

void Selectable::Awake() {
    RectTransform::Of(*gameObject());
    // A graphic that is already assigned wins; the one on this object is only the fallback.
    if (!targetGraphic_) targetGraphic_ = GetComponent<Graphic>();
}

void Selectable::OnEnable() { RefreshState(true); }

void Selectable::OnDisable() {
    pressed_ = false;
    state_ = State::Normal;
    if (Graphic* g = targetGraphic_.get(); g && transition_ == Transition::ColorTint)
        g->CrossFadeColor(Color::white(), 0.0f);
    // state_ is already Normal here, so without this OnEnable would see no change and leave the
    // graphic white instead of normalColor.
    stateApplied_ = false;
}

void Selectable::SetInteractable(bool value) {
    if (interactable_ == value) return;
    interactable_ = value;
    // Otherwise the control would come back as Pressed when made interactable again.
    if (!value) pressed_ = false;
    if (isActiveAndEnabled()) RefreshState(false);
}

bool Selectable::IsInteractable() const {
    return interactable_ && CanvasGroup::EffectOn(*gameObject()).interactable;
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    targetGraphic_ = graphic;
    stateApplied_ = false;
    if (isActiveAndEnabled()) RefreshState(true);
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (!IsInteractable()) return;
    pressed_ = true;
    pressPointer_ = eventData.pointerId;
    RefreshState(false);
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    // Only the pointer that pressed last can release. Interactability is not tested, so a press
    // still ends if a canvas group blocked the control meanwhile.
    if (!pressed_ || eventData.pointerId != pressPointer_) return;
    pressed_ = false;
    RefreshState(false);
}

// Canvas groups above can change interactability without telling us, so
// the state is re-derived each frame; only a change costs anything.
void Selectable::Update() {
    // Refreshing first lets a fade started in this frame advance in the same frame.
    RefreshState(false);
    if (Graphic* g = targetGraphic_.get(); g && g->isCrossFading()) {
        const TimeState& time = Runtime::Current().time();
        g->TickCrossFade(time.deltaTime, time.unscaledDeltaTime);
    }
}

void Selectable::RefreshState(bool instant) {
    // Disabled outranks a held press, which shows again if a canvas group lifts its block before
    // the release.
    const State next = !IsInteractable() ? State::Disabled : pressed_ ? State::Pressed : State::Normal;
    if (next == state_ && stateApplied_) return;
    state_ = next;
    // Set before the graphic is checked, so a control without a graphic or tint does not redo this
    // each frame.
    stateApplied_ = true;
    Graphic* g = targetGraphic_.get();
    if (!g || transition_ != Transition::ColorTint) return;
    const Color tint = next == State::Disabled  ? colors_.disabledColor
                       : next == State::Pressed ? colors_.pressedColor
                                                : colors_.normalColor;
    g->CrossFadeColor(tint * colors_.colorMultiplier, instant ? 0.0f : colors_.fadeDuration, true);
}

void Button::OnPointerClick(PointerEventData& /*eventData*/) {
    // The control may have been disabled between press and click, so both conditions are tested
    // again.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick_.Invoke();
}

}  // namespace engine
