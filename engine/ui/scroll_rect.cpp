/*
 * Turns pointer drags, inertia and normalized positions into moves of the content rectangle.
 * Nearly everything is measured in the viewport's local space: ContentBounds and ViewBounds give
 * the two rectangles, and MoveContent converts an offset back to the content's parent space and
 * clamps it. OnBeginDrag records where pointer and content started, and OnDrag places the content
 * relative to that record. LateUpdate measures velocity while dragging and spends it as a glide
 * after OnEndDrag, so velocity_ and previousContentPosition_ carry state from frame to frame.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/math/mathf.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/ui_system.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(ScrollRect);

void ScrollRect::DeclareFields(Fields<ScrollRect>& f) {
    f("content", &ScrollRect::content_)("viewport", &ScrollRect::viewport_)("horizontal", &ScrollRect::horizontal_)(
        "vertical", &ScrollRect::vertical_)("movementType", &ScrollRect::movementType_)("inertia", &ScrollRect::inertia_)(
        "decelerationRate", &ScrollRect::decelerationRate_);
}

RectTransform& ScrollRect::viewRect() const {
    if (RectTransform* v = viewport_.get()) return *v;
    return RectTransform::Of(*gameObject());
}

// The range keeps the per-frame factor in LateUpdate between 0 and 1, so a glide cannot speed up:
// 0 stops it at once, 1 never slows it.
void ScrollRect::SetDecelerationRate(float rate) { decelerationRate_ = Mathf::Clamp01(rate); }

Rect ScrollRect::ViewBounds() const { return viewRect().rect(); }

Rect ScrollRect::ContentBounds() const {
    RectTransform* content = content_.get();
    if (!content) return {};
    std::array<Vector3, 4> corners;
    content->GetWorldCorners(corners);
    const Transform& view = *viewRect().transform();
    // Starting beyond any expected coordinate lets the first corner set all four limits. The
    // result is the enclosing upright box, even when the content is rotated against the viewport.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vector3& c : corners) {
        const Vector3 l = view.InverseTransformPoint(c);
        x0 = std::min(x0, l.x);
        y0 = std::min(y0, l.y);
        x1 = std::max(x1, l.x);
        y1 = std::max(y1, l.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Vector2 ScrollRect::ClampOffset(Rect content, Rect view) const {
    // How far the content must move to cover the view (or, when smaller,
    // to sit at the view's edge that its pivot names).
    Vector2 offset{};
    const RectTransform* c = content_.get();
    const Vector2 pivot = c ? c->pivot() : Vector2{0.5f, 0.5f};
    for (int axis = 0; axis < 2; ++axis) {
        const float cMin = axis == 0 ? content.xMin() : content.yMin();
        const float cMax = axis == 0 ? content.xMax() : content.yMax();
        const float vMin = axis == 0 ? view.xMin() : view.yMin();
        const float vMax = axis == 0 ? view.xMax() : view.yMax();
        float o = 0;
        // Content that fits is placed by its pivot. Content at 10..70 in a view of 0..100 with
        // pivot 0.5 has slack 40, so it moves by 10 to 20..80.
        if (cMax - cMin <= vMax - vMin) {
            const float p = axis == 0 ? pivot.x : pivot.y;
            const float slack = (vMax - vMin) - (cMax - cMin);
            // Larger content has at most one exposed edge, so the two branches below cannot both
            // apply. For a view of 0..100, content at 20..320 moves by -20, and content at
            // -250..50 moves by 50.
            o = (vMin + slack * p) - cMin;
        } else if (cMin > vMin) {
            o = vMin - cMin;
        } else if (cMax < vMax) {
            o = vMax - cMax;
        }
        (axis == 0 ? offset.x : offset.y) = o;
    }
    return offset;
}

void ScrollRect::MoveContent(Vector2 offset) {
    RectTransform* content = content_.get();
    if (!content) return;
    if (!horizontal_) offset.x = 0;
    if (!vertical_) offset.y = 0;
    // Offsets are in viewport units; the content moves in its parent's.
    const Transform& view = *viewRect().transform();
    const Transform* parent = content->transform()->parent();
    // Subtracting the transformed origin cancels translation and leaves only rotation and scale.
    // With a viewport scale of 2 and a parent scale of 4, an offset of 10 is 20 in the world and 5
    // in the parent.
    Vector3 worldDelta = view.TransformPoint({offset.x, offset.y, 0}) - view.TransformPoint({0, 0, 0});
    Vector3 localDelta = parent ? parent->InverseTransformPoint(content->transform()->position() + worldDelta) -
                                      parent->InverseTransformPoint(content->transform()->position())
                                : worldDelta;
    content->SetAnchoredPosition(content->anchoredPosition() + Vector2{localDelta.x, localDelta.y});
    if (movementType_ == MovementType::Clamped) {
        // The bounds are measured again after the move, so the correction also covers content or a
        // viewport that changed size since the last call.
        Vector2 fix = ClampOffset(ContentBounds(), ViewBounds());
        // A locked axis is not corrected either, so the content stays where it was placed on that
        // axis.
        if (!horizontal_) fix.x = 0;
        if (!vertical_) fix.y = 0;
        if (fix.x != 0 || fix.y != 0) {
            worldDelta = view.TransformPoint({fix.x, fix.y, 0}) - view.TransformPoint({0, 0, 0});
            localDelta = parent ? parent->InverseTransformPoint(content->transform()->position() + worldDelta) -
                                      parent->InverseTransformPoint(content->transform()->position())
                                : worldDelta;
            content->SetAnchoredPosition(content->anchoredPosition() + Vector2{localDelta.x, localDelta.y});
        }
    }
}

Vector2 ScrollRect::normalizedPosition() const {
    const Rect c = ContentBounds();
    const Rect v = ViewBounds();
    auto axis = [](float cMin, float cSize, float vMin, float vSize) {
        // Content that fits has no scroll range to divide by, so the answer is just one end or the
        // other.
        if (cSize <= vSize) return vMin > cMin ? 1.0f : 0.0f;
        return (vMin - cMin) / (cSize - vSize);
    };
    return {axis(c.xMin(), c.width, v.xMin(), v.width), axis(c.yMin(), c.height, v.yMin(), v.height)};
}

void ScrollRect::SetNormalized(int axis, float value) {
    if (!content_.get()) return;
    // A NaN would otherwise pass through the arithmetic into the content's anchored position.
    if (std::isnan(value)) value = 0;
    if (movementType_ == MovementType::Clamped) value = Mathf::Clamp01(value);
    const Rect c = ContentBounds();
    const Rect v = ViewBounds();
    const float cMin = axis == 0 ? c.xMin() : c.yMin();
    const float cSize = axis == 0 ? c.width : c.height;
    const float vMin = axis == 0 ? v.xMin() : v.yMin();
    const float vSize = axis == 0 ? v.width : v.height;
    // Inverse of normalizedPosition. With content 300 high and a view of 0..100, the value 0.25
    // puts the content's bottom at -50, and 1 puts it at -200, which brings its top to 100.
    const float wantedMin = vMin - value * (cSize - vSize);
    const float move = wantedMin - cMin;
    // MoveContent reads these flags, so they are saved here and must be restored after the call.
    // While both are on, its clamp may correct the other axis too.
    const bool keepH = horizontal_, keepV = vertical_;
    // Setting a position works on either axis, scrollable or not.
    horizontal_ = vertical_ = true;
    MoveContent(axis == 0 ? Vector2{move, 0} : Vector2{0, move});
    horizontal_ = keepH;
    vertical_ = keepV;
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    SetNormalized(0, p.x);
    SetNormalized(1, p.y);
}
void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalized(0, value); }
void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalized(1, value); }

// A press stops a running glide even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData& /*eventData*/) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    // A second pointer cannot take over a drag in progress.
    if (dragging_ || !content_.get()) return;
    // On failure dragging_ stays false, so OnDrag ignores the pointer's later moves.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData.pressPosition, pointerStartLocal_))
        return;
    // From the press, not from where the drag threshold was crossed, so the
    // content stays under the finger.
    dragging_ = true;
    dragPointer_ = eventData.pointerId;
    velocity_ = {};
    const Rect c = ContentBounds();
    contentStartPosition_ = {c.x, c.y};
    previousContentPosition_ = contentStartPosition_;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || eventData.pointerId != dragPointer_) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData.position, local)) return;
    // Working from the start position rather than the last event keeps clamped overshoot from
    // piling up. If the content started at 0 and the pointer went from 10 to 40, the content
    // belongs at 30, wherever it is now.
    const Vector2 wanted = contentStartPosition_ + (local - pointerStartLocal_);
    const Rect c = ContentBounds();
    MoveContent(wanted - Vector2{c.x, c.y});
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    // velocity_ is left alone here, because LateUpdate turns it into the glide.
    if (eventData.pointerId == dragPointer_) dragging_ = false;
}

void ScrollRect::LateUpdate() {
    if (!content_.get()) return;
    const float dt = Runtime::Current().time().unscaledDeltaTime;
    const Rect c = ContentBounds();
    const Vector2 position{c.x, c.y};
    if (dragging_) {
        if (dt > 0) {
            const Vector2 v = (position - previousContentPosition_) / dt;
            // Blending smooths out uneven pointer events. With dt 0.02 the factor is 0.2, so a
            // velocity of 0 moves to 100 when the measured one is 500.
            velocity_ = Vector2::Lerp(velocity_, v, dt * 10.0f);
        }
    } else if (inertia_ && velocity_.sqrMagnitude() > 1.0f && dt > 0) {
        // The power makes the decay independent of frame rate: at rate 0.135, one step of 0.5 s
        // keeps about 0.37, the same as two steps of 0.25 s.
        velocity_ *= std::pow(decelerationRate_, dt);
        if (velocity_.sqrMagnitude() < 1.0f) velocity_ = {};
        MoveContent(velocity_ * dt);
        // Hitting a clamped edge stops the glide on that axis.
        const Rect after = ContentBounds();
        // The content is compared with where the glide should have put it. A locked axis falls
        // short in the same way, so its velocity is dropped as well.
        if (std::fabs(after.x - (position.x + velocity_.x * dt)) > 0.01f) velocity_.x = 0;
        if (std::fabs(after.y - (position.y + velocity_.y * dt)) > 0.01f) velocity_.y = 0;
    } else if (!inertia_) {
        velocity_ = {};
    }
    // Measured again because the glide may have moved the content since `position` was taken; the
    // next frame's drag velocity must count only later movement.
    previousContentPosition_ = Vector2{ContentBounds().x, ContentBounds().y};
}

}  // namespace engine
