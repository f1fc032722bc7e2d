/*
 * Holds a sprite's drawing settings and builds its quad, cut down for linear fills. The setters
 * here mark the vertices dirty, and a new sprite name marks the material as well. OnPopulateMesh
 * gets the cut rectangle from visibleRect and derives texture coordinates by comparing it with the
 * full one.
 */
#include "engine/ui/image.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/math/mathf.h"
#include "engine/ui/rect_transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Image);

void Image::DeclareFields(Fields<Image>& f) {
    DeclareGraphicFields(f);
    // "type" names the component in scene files, so the image type is
    // authored as "imageType".
    f("sprite", &Image::sprite_)("type", &Image::type_)("imageType", &Image::type_)("fillMethod", &Image::fillMethod_)(
        "fillOrigin", &Image::fillOrigin_)("fillClockwise", &Image::fillClockwise_)("fillAmount", &Image::fillAmount_)(
        "preserveAspect", &Image::preserveAspect_);
}

void Image::SetSprite(std::string_view name) {
    if (sprite_ == name) return;
    sprite_.assign(name);
    SetMaterialDirty();
    SetVerticesDirty();
}

void Image::SetType(Type type) { type_ = type; SetVerticesDirty(); }
void Image::SetFillMethod(FillMethod method) { fillMethod_ = method; SetVerticesDirty(); }
void Image::SetFillOrigin(int origin) { fillOrigin_ = origin; SetVerticesDirty(); }
void Image::SetFillClockwise(bool clockwise) { fillClockwise_ = clockwise; SetVerticesDirty(); }

void Image::SetFillAmount(float amount) {
    // NaN is caught first because it never equals itself: stored, it would defeat the unchanged
    // test below and mark the vertices dirty on every call.
    const float clamped = std::isnan(amount) ? 0.0f : Mathf::Clamp01(amount);
    if (clamped == fillAmount_) return;
    fillAmount_ = clamped;
    SetVerticesDirty();
}

bool Image::linearFill() const {
    return (type_ == Type::Filled || type_ == Type::SlicedFilled) &&
           (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical);
}

Rect Image::visibleRect() const {
    Rect r = rectTransform().rect();
    if (!linearFill()) return r;
    if (fillMethod_ == FillMethod::Horizontal) {
        const float w = r.width * fillAmount_;
        // The far edge must be read before the width shrinks. With x 0, width 200 and amount 0.25,
        // w is 50, so a fill from the right starts at x 150 and still ends at 200.
        if (fillOrigin_ == static_cast<int>(OriginHorizontal::Right)) r.x = r.xMax() - w;
        r.width = w;
    } else {
        const float h = r.height * fillAmount_;
        if (fillOrigin_ == static_cast<int>(OriginVertical::Top)) r.y = r.yMax() - h;
        r.height = h;
    }
    return r;
}

void Image::OnPopulateMesh(VertexHelper& vh) const {
    vh.Clear();
    // An empty fill leaves the mesh cleared. Without this exit a radial fill at 0 would still get
    // a quad, as visibleRect cuts only linear fills.
    if ((type_ == Type::Filled || type_ == Type::SlicedFilled) && fillAmount_ <= 0.0f) return;
    const Rect full = rectTransform().rect();
    const Rect r = visibleRect();
    // Texture coordinates follow the cut so a linear fill reveals, not squashes.
    const float u0 = full.width > 0 ? (r.xMin() - full.xMin()) / full.width : 0.0f;
    // For a quarter fill from the right of a 200 wide rectangle, u runs from 150 / 200 = 0.75 to
    // 1. A rectangle without width takes the full 0 to 1 range instead of dividing by zero.
    const float u1 = full.width > 0 ? (r.xMax() - full.xMin()) / full.width : 1.0f;
    const float v0 = full.height > 0 ? (r.yMin() - full.yMin()) / full.height : 0.0f;
    const float v1 = full.height > 0 ? (r.yMax() - full.yMin()) / full.height : 1.0f;
    const Color c = color_;
    const UIVertex quad[4] = {{{r.xMin(), r.yMin(), 0}, c, {u0, v0}},
                              {{r.xMin(), r.yMax(), 0}, c, {u0, v1}},
                              {{r.xMax(), r.yMax(), 0}, c, {u1, v1}},
                              {{r.xMax(), r.yMin(), 0}, c, {u1, v0}}};
    vh.AddQuad(quad);
}

}  // namespace engine
