/*
 * Keeps a graphic's authored colour apart from its renderer tint and builds the default quad.
 * SetColor dirties the vertices because OnPopulateMesh bakes color_ into them. The tint stays out
 * of that mesh and joins in finalColor, so a cross-fade needs no rebuild. CrossFadeColor with a
 * positive duration only records the fade; the tint moves when TickCrossFade is called.
 */
#include "engine/ui/graphic.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/math/mathf.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"

namespace engine {

void Graphic::Awake() { RectTransform::Of(*gameObject()); }
void Graphic::OnDestroy() {}

RectTransform& Graphic::rectTransform() const { return RectTransform::Of(*gameObject()); }

Canvas* Graphic::canvas() const {
    for (const Transform* t = transform(); t; t = t->parent())
        if (Canvas* c = Canvas::EnabledOn(*t->gameObject())) return c;
    return nullptr;
}

void Graphic::SetColor(Color color) {
    if (color_ == color) return;
    color_ = color;
    SetVerticesDirty();
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale) {
    // Written as a negation so that a NaN duration is instant too. Zeroing fadeDuration_ also ends
    // a running fade, whose next tick would otherwise overwrite the target.
    if (!(duration > 0.0f)) {
        rendererColor_ = target;
        fadeDuration_ = 0.0f;
        return;
    }
    fadeFrom_ = rendererColor_;
    fadeTo_ = target;
    fadeElapsed_ = 0.0f;
    fadeDuration_ = duration;
    fadeUnscaled_ = ignoreTimeScale;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    // Mid-fade the current tint is only a point on the way, so the colour is taken from the fade's
    // target: a new alpha during a white-to-red fade still ends at red.
    Color target = fadeDuration_ > 0.0f ? fadeTo_ : rendererColor_;
    target.a = alpha;
    CrossFadeColor(target, duration, ignoreTimeScale);
}

void Graphic::TickCrossFade(float scaledDelta, float unscaledDelta) {
    if (fadeDuration_ <= 0.0f) return;
    fadeElapsed_ += fadeUnscaled_ ? unscaledDelta : scaledDelta;
    const float t = Mathf::Clamp01(fadeElapsed_ / fadeDuration_);
    rendererColor_ = Color::LerpUnclamped(fadeFrom_, fadeTo_, t);
    if (t >= 1.0f) fadeDuration_ = 0.0f;
}

Color Graphic::finalColor() const {
    Color c = color_ * rendererColor_;
    c.a *= CanvasGroup::EffectOn(*gameObject()).alpha;
    return c;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) const {
    vh.Clear();
    const Rect r = rectTransform().rect();
    const Color c = color_;
    const UIVertex quad[4] = {{{r.xMin(), r.yMin(), 0}, c, {0, 0}},
                              {{r.xMin(), r.yMax(), 0}, c, {0, 1}},
                              {{r.xMax(), r.yMax(), 0}, c, {1, 1}},
                              {{r.xMax(), r.yMin(), 0}, c, {1, 0}}};
    vh.AddQuad(quad);
}

}  // namespace engine
