#pragma once
// Small helpers used on hot paths by the shell and the game.
#include <utility>
#include <vector>

#include "engine/core/input.h"
#include "engine/math/color.h"
#include "engine/tween/tween.h"

namespace engine {
class Button;
class Graphic;
}  // namespace engine

namespace MorvaneNamespace {

struct ExtensionFunctions {
    // Removes the entry at index in constant time: the last entry takes its
    // place, so the order of the rest is not kept.
    template <class T>
    static void RemoveAtFast(std::vector<T>& list, int index) {
        const size_t i = static_cast<size_t>(index);
        if (i + 1 != list.size()) list[i] = std::move(list.back());
        list.pop_back();
    }

    // Whether the first active touch is over an interface element. Mouse
    // input is not considered; with no touch the answer is false.
    static bool IsPointerOverUIMultiPlatform(const engine::PointerOverInterfaceQuery* eventSystem);

    // Tweens the graphic's colour to `color`; the graphic is the target.
    static engine::Tweener DOColor(engine::Graphic& graphic, engine::Color color, float duration);

    // A red pulse and a small swell for a tap that cannot be honoured. An
    // earlier pulse is completed first, so the button always returns to its
    // resting colour and scale.
    static void ButtonNotFunctionalFeedback(engine::Button& button);
};

}  // namespace MorvaneNamespace
