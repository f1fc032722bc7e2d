/*
 * Answers whether a touch lies over the interface, and runs tweens on interface elements: a plain
 * colour change for a graphic and a combined pulse for a button.
 */
#include "shell/core/extension_functions.h"

#include "engine/core/transform.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_tweens.h"

namespace MorvaneNamespace {

bool ExtensionFunctions::IsPointerOverUIMultiPlatform(const engine::PointerOverInterfaceQuery* eventSystem) {
    if (engine::Input::touchCount() == 0 || !eventSystem) return false;
    return eventSystem->IsPointerOverInterface(engine::Input::GetTouch(0).fingerId);
}

engine::Tweener ExtensionFunctions::DOColor(engine::Graphic& graphic, engine::Color color, float duration) {
    return engine::DOColor(graphic, color, duration);
}

void ExtensionFunctions::ButtonNotFunctionalFeedback(engine::Button& button) {
    // Must run before localScale is read below: a pulse caught at 1.1 would otherwise make the
    // next one swell from 1.1 to 1.32. It finds both tweens because each is given the button as
    // its target, the colour one included.
    engine::Tween::KillAll(&button, true);
    if (engine::Graphic* image = button.targetGraphic()) {
        DOColor(*image, engine::Color(1, 0, 0, 1), 0.12f).SetLoops(2, engine::LoopType::Yoyo).SetTarget(&button);
    }
    engine::Transform& t = *button.transform();
    engine::TweenScale(t, t.localScale() * 1.2f, 0.12f).SetLoops(2, engine::LoopType::Yoyo).SetTarget(&button);
}

}  // namespace MorvaneNamespace
