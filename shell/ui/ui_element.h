#pragma once
// One showable piece of the interface: a record authored inside the
// interface module's element list that names the element's type and the
// component through which it is shown and hidden. The kind of that
// component decides how:
//
//   CanvasGroup   alpha fades, with pointer blocking from the first frame
//                 of a show and released from the first frame of a hide
//   Animation     the named show/hide clip
//   Animator      the named show/hide state
//   anything else the element's object is only switched on and off
//
// Durations are real seconds: > 0 the transition takes that long, 0 is
// instant, < 0 uses the element's natural timing (a fade of |duration|, a
// clip or state at speed 1 over its own length). A hidden element's object
// is switched off when its hide transition ends; the root canvas above it
// is switched off with the last of its elements.
//
// Scene files author an element as
//   {"m_type": 8, "m_navigationHandler": {"ref": "menus/MainMenu", "component": "CanvasGroup"},
//    "showAnimation": "", "hideAnimation": ""}
// "component" picks the handler among the object's components by type
// name; without it the first CanvasGroup, Animation or Animator on the
// object is taken, else its Transform (activation only).
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/field_codecs.h"
#include "engine/core/object.h"
#include "shell/core/i_animation_job.h"
#include "shell/ui/ui_element_type.h"

namespace engine {
class Canvas;
class CanvasGroup;
class Component;
class GameObject;
}  // namespace engine

namespace MorvaneNamespace {

class UIElementCanvas;

class UIElement {
public:
    // Hash and equality of element types as plain integers, for the
    // module's registry.
    struct Comparer {
        size_t operator()(UIElementType type) const { return static_cast<size_t>(static_cast<int32_t>(type)); }
        bool operator()(UIElementType a, UIElementType b) const {
            return static_cast<int32_t>(a) == static_cast<int32_t>(b);
        }
    };

    // Switches a scene object on or off once a delay has run out.
    class SetActiveDelayedJob final : public IAnimationJob {
    public:
        void Initialize(engine::GameObject* sceneObject, bool shouldActivate, float delay);
        bool Execute(float deltaTime) override;
        bool CheckAnimatedObject(const engine::Object* animatedObject) const override;
        bool IsValid() const override;
        void Clear() override;

    private:
        engine::Ref<engine::GameObject> sceneObject;
        bool shouldActivate = false;
        float t = 0.0f;
    };

    // Fades a canvas group's alpha linearly to a target.
    class GroupSetAlphaJob final : public IAnimationJob {
    public:
        void Initialize(engine::CanvasGroup* canvasGroup, float targetAlpha, float duration);
        bool Execute(float deltaTime) override;
        bool CheckAnimatedObject(const engine::Object* animatedObject) const override;
        bool IsValid() const override;
        void Clear() override;

    private:
        engine::Ref<engine::CanvasGroup> canvasGroup;
        float initialAlpha = 0.0f;
        float targetAlpha = 0.0f;
        float speed = 0.0f;
        float t = 0.0f;
    };

    // The four groups partition the element types; the hide-all
    // operations hide their members in this order.
    static constexpr std::array<UIElementType, 11> UI_HUD_ELEMENTS{
        UIElementType::TotalCoinsText,   UIElementType::Progressbar,       UIElementType::FeverSlider,
        UIElementType::FeverFeedback,    UIElementType::LevelPassedText,   UIElementType::BonusLevelText,
        UIElementType::CalloutText,      UIElementType::FPSCounter,        UIElementType::TopRestartButton,
        UIElementType::TopSkipLevelButton, UIElementType::TopCurrentLevelText};
    static constexpr std::array<UIElementType, 2> UI_TUTORIALS{UIElementType::SwipeTutorial,
                                                               UIElementType::TapToDoStuffTutorial};
    static constexpr std::array<UIElementType, 3> UI_LOADING_BARS{UIElementType::LoadingBar1, UIElementType::LoadingBar2,
                                                                  UIElementType::LoadingBar3};
    static constexpr std::array<UIElementType, 8> UI_MENUS{
        UIElementType::MainMenu,           UIElementType::ShopMenu,           UIElementType::GalleryMenu,
        UIElementType::LevelFailedMenu,    UIElementType::LevelCompletedMenu, UIElementType::BonusLevelRewardMenu,
        UIElementType::NextUnlockPanel,    UIElementType::Dialog};

    UIElement() = default;
    UIElement(UIElementType type, engine::Component* navigationHandler, std::string showAnimation = {},
              std::string hideAnimation = {});

    UIElementType Type() const { return m_type; }
    engine::Component* NavigationHandler() const { return m_navigationHandler.get(); }
    bool IsVisible() const { return isVisible; }
    void SetIsVisible(bool value) { isVisible = value; }
    const std::string& ShowAnimation() const { return showAnimation; }
    const std::string& HideAnimation() const { return hideAnimation; }
    // The record of the root canvas above the element; null when none.
    UIElementCanvas* CanvasHolder() const { return canvasHolder; }

    // Start state: joins `canvas`, then is hidden at once with its object
    // switched off.
    void Initialize(UIElementCanvas* canvas);
    // Nothing happens when already visible (a running show keeps going).
    void Show(float duration);
    // Nothing happens when already hidden or hiding.
    void Hide(float duration);

    // Each starts the transition on its kind of handler and returns the
    // seconds after which the element's object may be switched off.
    float HandleGroupAlpha(float targetAlpha, float duration);
    float HandleAnimation(const std::string& animation, float duration);
    float HandleAnimator(const std::string& animation, float duration);

private:
    friend struct engine::FieldCodec<UIElement>;

    UIElementType m_type = UIElementType::TotalCoinsText;
    engine::Ref<engine::Component> m_navigationHandler;
    std::string showAnimation;
    std::string hideAnimation;
    UIElementCanvas* canvasHolder = nullptr;
    bool isVisible = false;
};

// One root canvas and every element under it, shared by those elements so
// that hiding the last visible one can switch the canvas off.
class UIElementCanvas {
public:
    UIElementCanvas(engine::Canvas* canvas, std::vector<UIElement*> uiElements);
    engine::Canvas* Canvas() const { return canvas_.get(); }
    const std::vector<UIElement*>& UIElements() const { return uiElements_; }

private:
    engine::Ref<engine::Canvas> canvas_;
    std::vector<UIElement*> uiElements_;
};

}  // namespace MorvaneNamespace

namespace engine {

template <>
struct FieldCodec<MorvaneNamespace::UIElement> {
    static void Read(const Json& v, MorvaneNamespace::UIElement& out, BindContext& ctx);
};

}  // namespace engine
