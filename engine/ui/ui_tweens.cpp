/*
 * Builds tweens that read a component's current value through a getter and write each step through
 * a setter, with the component as target.
 */
#include "engine/ui/ui_tweens.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"

namespace engine {

// Raw pointers are safe in the callables: the target check stops the tween
// before the component is gone.
Tweener DOFade(CanvasGroup& group, float alpha, float duration) {
    CanvasGroup* g = &group;
    return Tween::To([g] { return g->alpha(); }, [g](float a) { g->SetAlpha(a); }, alpha, duration)
        .SetTarget(static_cast<const Object*>(g));
}

Tweener DOFade(Graphic& graphic, float alpha, float duration) {
    Graphic* g = &graphic;
    return Tween::To([g] { return g->color().a; },
                     [g](float a) {
                         // The colour is read afresh on each step, so changes made to red, green
                         // or blue during the fade survive.
                         Color c = g->color();
                         c.a = a;
                         g->SetColor(c);
                     },
                     alpha, duration)
        .SetTarget(static_cast<const Object*>(g));
}

Tweener DOColor(Graphic& graphic, Color color, float duration) {
    Graphic* g = &graphic;
    // This writes alpha too, so it competes with a DOFade running on the same graphic.
    return Tween::To([g] { return g->color(); }, [g](Color c) { g->SetColor(c); }, color, duration)
        .SetTarget(static_cast<const Object*>(g));
}

}  // namespace engine
