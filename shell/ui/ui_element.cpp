/*
 * Shows and hides single interface elements and reads their authored records from scene files. A
 * show switches the object and its canvas on, then starts the transition that fits the handler's
 * kind; a hide starts its transition and switches the object off after the seconds that transition
 * returns. isVisible changes at the start of either call, so it tells what was last asked for, not
 * what is on screen. Fades and delayed switch-offs run as AnimationSystem jobs, and a new show has
 * to cancel pending switch-offs first.
 */
#include "shell/ui/ui_element.h"

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "shell/core/animation_system.h"

namespace MorvaneNamespace {

namespace {

// Frame times summed in float drift by a few ulps; a transition that is due
// on this frame must end on it, not one frame late.
constexpr float kDueSlack = 1e-5f;

void CancelPendingActivation(engine::GameObject* object) {
    AnimationSystem<UIElement::SetActiveDelayedJob>::StopAnimation(object, false);
}

void DeactivateAfter(engine::GameObject* object, float delay) {
    if (delay <= 0.0f) {
        object->SetActive(false);
        return;
    }
    AnimationSystem<UIElement::SetActiveDelayedJob>::NewAnimation()->Initialize(object, false, delay);
}

}  // namespace

// The table is indexed by the enum's integer value, not by declaration order, so a new type's name
// goes at the position of its value: 17 gives "Dialog" and 18 "CalloutText".
std::string_view ToString(UIElementType type) {
    static constexpr std::array<std::string_view, kUIElementTypeCount> kNames{
        "TotalCoinsText", "Progressbar",      "FeverSlider",         "FeverFeedback",        "LevelPassedText",
        "BonusLevelText", "SwipeTutorial",    "TapToDoStuffTutorial", "MainMenu",            "ShopMenu",
        "GalleryMenu",    "LevelFailedMenu",  "LevelCompletedMenu",  "NextUnlockPanel",      "LoadingBar1",
        "LoadingBar2",    "LoadingBar3",      "Dialog",              "CalloutText",          "BonusLevelRewardMenu",
        "FPSCounter",     "TopRestartButton", "TopSkipLevelButton",  "TopCurrentLevelText"};
    const int32_t value = static_cast<int32_t>(type);
    return IsUIElementTypeValue(value) ? kNames[static_cast<size_t>(value)] : std::string_view("?");
}

// --- SetActiveDelayedJob ----------------------------------------------------

void UIElement::SetActiveDelayedJob::Initialize(engine::GameObject* object, bool activate, float delay) {
    sceneObject = object;
    shouldActivate = activate;
    t = delay;
}

// Returns true while the job has to go on. With a delay of 0.5 and frames of 0.1, the fifth call
// brings t to about zero, which the slack counts as due. If the object is gone by then, the job
// just ends.
bool UIElement::SetActiveDelayedJob::Execute(float deltaTime) {
    t -= deltaTime;
    if (t > kDueSlack) return true;
    if (engine::GameObject* object = sceneObject.get()) object->SetActive(shouldActivate);
    return false;
}

bool UIElement::SetActiveDelayedJob::CheckAnimatedObject(const engine::Object* animatedObject) const {
    // The null test matters for a cleared job: its own reference is null too and would otherwise
    // equal a null argument.
    return animatedObject && sceneObject.get() == animatedObject;
}

bool UIElement::SetActiveDelayedJob::IsValid() const { return sceneObject != nullptr; }
void UIElement::SetActiveDelayedJob::Clear() { sceneObject = nullptr; }

// --- GroupSetAlphaJob -------------------------------------------------------

void UIElement::GroupSetAlphaJob::Initialize(engine::CanvasGroup* group, float target, float duration) {
    canvasGroup = group;
    targetAlpha = target;
    // The fade starts from the alpha the group has now, so the caller sets the starting alpha
    // before this call. The duration must not be zero, since the speed is its reciprocal.
    initialAlpha = group ? group->alpha() : 0.0f;
    speed = 1.0f / duration;
    t = 0.0f;
}

// t runs from 0 to 1 whatever the length: a 0.5 s fade has speed 2, so a 0.1 s frame adds 0.2, and
// a fade from 0 to 1 then stands at alpha 0.2. The last step writes the target itself, without
// overshoot.
bool UIElement::GroupSetAlphaJob::Execute(float deltaTime) {
    engine::CanvasGroup* group = canvasGroup.get();
    t += speed * deltaTime;
    if (t < 1.0f - kDueSlack) {
        if (group) group->SetAlpha(initialAlpha + (targetAlpha - initialAlpha) * t);
        return true;
    }
    if (group) group->SetAlpha(targetAlpha);
    return false;
}

bool UIElement::GroupSetAlphaJob::CheckAnimatedObject(const engine::Object* animatedObject) const {
    return animatedObject && canvasGroup.get() == animatedObject;
}

bool UIElement::GroupSetAlphaJob::IsValid() const { return canvasGroup != nullptr; }
void UIElement::GroupSetAlphaJob::Clear() { canvasGroup = nullptr; }

// --- UIElement --------------------------------------------------------------

UIElement::UIElement(UIElementType type, engine::Component* navigationHandler, std::string show, std::string hide)
    : m_type(type), m_navigationHandler(navigationHandler), showAnimation(std::move(show)),
      hideAnimation(std::move(hide)) {}

void UIElement::Initialize(UIElementCanvas* canvas) {
    canvasHolder = canvas;
    // Hide returns at once for an element that counts as hidden, so the flag is raised first to
    // make the hide run and switch the object off.
    isVisible = true;
    Hide(0.0f);
}

void UIElement::Show(float duration) {
    if (isVisible) return;
    isVisible = true;

    // Object and canvas go on before any transition starts. Pending switch-offs are dropped for
    // both, because a hide can schedule one for each.
    engine::Component* handler = m_navigationHandler.get();
    if (handler) {
        engine::GameObject* object = handler->gameObject();
        CancelPendingActivation(object);
        object->SetActive(true);
    }
    if (canvasHolder) {
        if (engine::Canvas* canvas = canvasHolder->Canvas()) {
            CancelPendingActivation(canvas->gameObject());
            canvas->gameObject()->SetActive(true);
        }
    }
    if (!handler) return;

    // A duration of 0 still goes through the handler, which puts it straight into its end state.
    // Other kinds of handler, or an empty showAnimation on an Animation or Animator, need no more
    // than the activation above.
    if (dynamic_cast<engine::CanvasGroup*>(handler)) {
        HandleGroupAlpha(1.0f, duration);
    } else if (!showAnimation.empty()) {
        if (dynamic_cast<engine::Animation*>(handler)) {
            HandleAnimation(showAnimation, duration);
        } else if (dynamic_cast<engine::Animator*>(handler)) {
            HandleAnimator(showAnimation, duration);
        }
    }
}

void UIElement::Hide(float duration) {
    if (!isVisible) return;
    isVisible = false;

    float a = 0.0f;
    if (engine::Component* handler = m_navigationHandler.get()) {
        engine::GameObject* object = handler->gameObject();
        bool transition = true;
        if (duration == 0.0f) {
            transition = false;
        } else if (dynamic_cast<engine::CanvasGroup*>(handler)) {
            a = HandleGroupAlpha(0.0f, duration);
        } else if (!hideAnimation.empty() && dynamic_cast<engine::Animation*>(handler)) {
            a = HandleAnimation(hideAnimation, duration);
        } else if (!hideAnimation.empty() && dynamic_cast<engine::Animator*>(handler)) {
            a = HandleAnimator(hideAnimation, duration);
        } else {
            transition = false;
        }
        if (transition) {
            DeactivateAfter(object, a);
        } else {
            a = 0.0f;
            object->SetActive(false);
        }
    }

    if (!canvasHolder) return;
    // This element's own flag is already false, so it does not keep the canvas on. With no element
    // left visible, the canvas waits out the same delay as the object; going off sooner would cut
    // the hide transition short.
    for (const UIElement* element : canvasHolder->UIElements())
        if (element->isVisible) return;  // the canvas still shows something
    if (engine::Canvas* canvas = canvasHolder->Canvas()) DeactivateAfter(canvas->gameObject(), a);
}

float UIElement::HandleGroupAlpha(float targetAlpha, float duration) {
    auto* group = dynamic_cast<engine::CanvasGroup*>(m_navigationHandler.get());
    if (!group) return 0.0f;
    // Two fades on one group would both write its alpha, so a running one is stopped first.
    AnimationSystem<GroupSetAlphaJob>::StopAnimation(group, false);
    const float length = std::fabs(duration);
    if (duration != 0.0f) {
        // A fade always runs from the far end, never from the current alpha.
        group->SetAlpha(1.0f - targetAlpha);
        // The job takes the alpha just set as its start: 0 for a target of 1, and 1 for a target
        // of 0.
        AnimationSystem<GroupSetAlphaJob>::NewAnimation()->Initialize(group, targetAlpha, length);
    } else {
        group->SetAlpha(targetAlpha);
    }
    group->SetBlocksRaycasts(targetAlpha > 0.0f);
    return length;
}

float UIElement::HandleAnimation(const std::string& animation, float duration) {
    auto* component = dynamic_cast<engine::Animation*>(m_navigationHandler.get());
    if (!component) return 0.0f;
    component->Play(animation);  // an unknown clip is reported by the component
    engine::AnimationState* state = component->GetState(animation);
    const float length = state ? state->length() : 0.0f;
    if (state) {
        // A 0.5 s clip asked to last 0.25 s plays at speed 2. The other cases set speed 1
        // explicitly, which undoes the speed of an earlier timed run.
        state->SetSpeed(duration > 0.0f ? length / duration : 1.0f);
        if (duration == 0.0f) state->SetNormalizedTime(1.0f);
    }
    return duration >= 0.0f ? duration : length;
}

float UIElement::HandleAnimator(const std::string& animation, float duration) {
    auto* animator = dynamic_cast<engine::Animator*>(m_navigationHandler.get());
    if (!animator) return 0.0f;
    animator->Play(animation, 0, duration == 0.0f ? 1.0f : 0.0f);
    const engine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    // The speed is set on the animator itself, not on the state, so plays without a positive
    // duration put it back to 1.
    animator->SetSpeed(duration > 0.0f ? info.length / duration : 1.0f);
    return duration >= 0.0f ? duration : info.length;
}

// --- UIElementCanvas --------------------------------------------------------

UIElementCanvas::UIElementCanvas(engine::Canvas* canvas, std::vector<UIElement*> uiElements)
    : canvas_(canvas), uiElements_(std::move(uiElements)) {}

}  // namespace MorvaneNamespace

// --- Scene-file form --------------------------------------------------------

namespace engine {

namespace {

// The handler: the named component type on the referenced object, or the
// first component through which an element can animate, or the Transform.
Component* PickHandler(GameObject& object, const std::string& typeName) {
    // A named type has no fallback to another component; null tells the caller to warn. Components
    // already marked for destruction are passed over.
    if (!typeName.empty()) {
        for (const auto& c : object.components())
            if (c->typeName() == typeName && !c->IsDestroyRequested()) return c.get();
        return nullptr;
    }
    if (auto* g = object.GetComponent<CanvasGroup>()) return g;
    if (auto* a = object.GetComponent<Animation>()) return a;
    if (auto* a = object.GetComponent<Animator>()) return a;
    return object.transform();
}

}  // namespace

void FieldCodec<MorvaneNamespace::UIElement>::Read(const Json& v, MorvaneNamespace::UIElement& out,
                                                   BindContext& ctx) {
    using MorvaneNamespace::UIElement;
    if (!v.is_object()) ctx.Fail("expected an interface element {\"m_type\": ..., \"m_navigationHandler\": ...}");
    out = UIElement();
    bool hasType = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        const Json& value = it.value();
        if (it.key() == "m_type") {
            int32_t raw = 0;
            FieldCodec<int32_t>::Read(value, raw, ctx);
            if (!MorvaneNamespace::IsUIElementTypeValue(raw))
                ctx.Fail("no interface element type has the value " + std::to_string(raw) + " (0 to " +
                         std::to_string(MorvaneNamespace::kUIElementTypeCount - 1) + ")");
            out.m_type = static_cast<MorvaneNamespace::UIElementType>(raw);
            hasType = true;
        } else if (it.key() == "m_navigationHandler") {
            if (value.is_null()) continue;
            if (!value.is_object() || !value.contains("ref") || !value["ref"].is_string())
                ctx.Fail("expected {\"ref\": \"id\", \"component\": \"Type\"} or null");
            std::string typeName;
            for (auto m = value.begin(); m != value.end(); ++m) {
                if (m.key() == "ref") continue;
                BindContext::Scope member(ctx, m.key());
                if (m.key() != "component") ctx.Fail("unknown key \"" + m.key() + "\" of a navigation handler");
                FieldCodec<std::string>::Read(m.value(), typeName, ctx);
            }
            // The handler is stored later through this pointer, so the element must stay at its
            // address until the deferred references are resolved. The path is copied now because
            // the scopes that form it have ended by then.
            Ref<Component>* slot = &out.m_navigationHandler;
            const std::string where = ctx.path();
            ctx.DeferReference(value["ref"].get<std::string>(), [slot, where, typeName, &ctx](GameObject* object) {
                if (!object) return;
                Component* handler = PickHandler(*object, typeName);
                if (!handler) {
                    ctx.Warn(where + ": \"" + std::string(object->name()) + "\" has no " + typeName);
                    return;
                }
                *slot = handler;
            });
        } else if (it.key() == "showAnimation") {
            FieldCodec<std::string>::Read(value, out.showAnimation, ctx);
        } else if (it.key() == "hideAnimation") {
            FieldCodec<std::string>::Read(value, out.hideAnimation, ctx);
        } else if (it.key() != "comment") {
            ctx.Fail("unknown field \"" + it.key() + "\" of UIElement");
        }
    }
    // Without this check a missing type would pass as TotalCoinsText, the default of m_type.
    if (!hasType) ctx.Fail("an interface element needs its \"m_type\"");
}

}  // namespace engine
