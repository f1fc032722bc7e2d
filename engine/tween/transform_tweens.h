#pragma once
// Ready-made tweens of transforms and of plain fields of engine objects.
// Each one targets the object it moves, so it stops when that object is
// destroyed and KillAll(object) finds it; SetTarget can retarget it (for
// example to group a button's colour and scale pulses under the button).
#include <concepts>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"

namespace engine {

Tweener TweenScale(Transform& transform, Vector3 endScale, float duration);
Tweener TweenScale(Transform& transform, float endUniformScale, float duration);
Tweener TweenLocalPosition(Transform& transform, Vector3 endPosition, float duration);
Tweener TweenPosition(Transform& transform, Vector3 endPosition, float duration);

// A tween of a tweenable data member of an engine object:
//   TweenField(*this, &Blinker::_glow, 1.0f, 0.25f)
template <class Owner, class T>
    requires std::derived_from<Owner, Object> && Tweenable<T>
Tweener TweenField(Owner& owner, T Owner::*field, std::type_identity_t<T> endValue, float duration) {
    Owner* o = &owner;
    return Tween::To([o, field] { return o->*field; }, [o, field](T v) { o->*field = v; }, endValue, duration)
        .SetTarget(static_cast<const Object*>(o));
}

}  // namespace engine
