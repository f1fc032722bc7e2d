#pragma once
// Tweens of interface values. Each targets the component it changes, so it
// stops when the component dies and KillAll(component) finds it; callers
// may retarget it (a button groups its image's pulse under itself).
#include "engine/math/color.h"
#include "engine/tween/tween.h"

namespace engine {

class CanvasGroup;
class Graphic;

Tweener DOFade(CanvasGroup& group, float alpha, float duration);
Tweener DOFade(Graphic& graphic, float alpha, float duration);
Tweener DOColor(Graphic& graphic, Color color, float duration);

}  // namespace engine
