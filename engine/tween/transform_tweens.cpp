#include "engine/tween/transform_tweens.h"

namespace engine {

// Raw pointers are safe in these callables: the tween targets the
// transform, and the engine never calls them once it is destroyed.

Tweener TweenScale(Transform& transform, Vector3 endScale, float duration) {
    Transform* t = &transform;
    return Tween::To([t] { return t->localScale(); }, [t](Vector3 s) { t->SetLocalScale(s); }, endScale, duration)
        .SetTarget(static_cast<const Object*>(t));
}

Tweener TweenScale(Transform& transform, float endUniformScale, float duration) {
    return TweenScale(transform, Vector3(endUniformScale, endUniformScale, endUniformScale), duration);
}

Tweener TweenLocalPosition(Transform& transform, Vector3 endPosition, float duration) {
    Transform* t = &transform;
    return Tween::To([t] { return t->localPosition(); }, [t](Vector3 p) { t->SetLocalPosition(p); }, endPosition,
                     duration)
        .SetTarget(static_cast<const Object*>(t));
}

Tweener TweenPosition(Transform& transform, Vector3 endPosition, float duration) {
    Transform* t = &transform;
    return Tween::To([t] { return t->position(); }, [t](Vector3 p) { t->SetPosition(p); }, endPosition, duration)
        .SetTarget(static_cast<const Object*>(t));
}

}  // namespace engine
