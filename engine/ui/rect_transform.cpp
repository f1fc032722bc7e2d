/*
 * Works out a rectangle's size and pivot position from its parent's rectangle and keeps the
 * object's Transform in step. Size is not stored: rect() computes it up the parent chain. Position
 * lives in the Transform, and anchoredPosition is its distance from a reference point set by the
 * anchors. SyncWithAncestors shifts the Transform when that point has moved, so position reads and
 * PlaceAt run it first, while rect() does not.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
Vector2 Lerp2(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
}  // namespace

ENGINE_REGISTER_COMPONENT(RectTransform);

void RectTransform::DeclareFields(Fields<RectTransform>& f) {
    // anchoredPosition fills only the pending authored value; the first Sync turns it into a
    // Transform position.
    f("anchorMin", &RectTransform::anchorMin_)("anchorMax", &RectTransform::anchorMax_)(
        "pivot", &RectTransform::pivot_)("sizeDelta", &RectTransform::sizeDelta_)(
        "anchoredPosition", &RectTransform::authoredAnchoredPosition_);
}

RectTransform& RectTransform::Of(GameObject& object) {
    if (auto* rt = object.GetComponent<RectTransform>()) return *rt;
    return *object.AddComponent<RectTransform>();
}

// Only the direct parent counts: a plain object in between gives null, and the child then lays out
// against a zero-size parent.
RectTransform* RectTransform::parentRect() const {
    Transform* parent = transform()->parent();
    return parent ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
}

void RectTransform::MarkDirty() const {
    if (UISystem* ui = UISystem::Find()) ui->MarkLayoutDirty();
}

void RectTransform::OnEnable() { MarkDirty(); }
void RectTransform::OnDisable() { MarkDirty(); }

// Size is the anchors' share of the parent plus sizeDelta. With a parent 800 wide, anchors 0 to 1,
// sizeDelta -20 and pivot 0.5, the width is 780 and x is -390.
Rect RectTransform::rect() const {
    const RectTransform* parent = parentRect();
    const Vector2 parentSize = parent ? parent->rect().size() : Vector2{};
    const Vector2 size{parentSize.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                       parentSize.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// The point is in the parent's local space, whose origin is the parent's pivot. Parent 800 wide,
// its pivot 0.5, both anchors at 1: -400 + 800 = 400.
Vector2 RectTransform::AnchorReference() const {
    const RectTransform* parent = parentRect();
    if (!parent) return {};
    const Rect p = parent->rect();
    const Vector2 f = Lerp2(anchorMin_, anchorMax_, pivot_);
    return {p.x + f.x * p.width, p.y + f.y * p.height};
}

void RectTransform::Sync() const {
    Transform* t = transform();
    const Transform* parent = t->parent();
    const ObjectId parentId = parent ? parent->id() : ObjectId{};
    const Vector2 reference = AnchorReference();
    if (!placed_ || !(placedParent_ == parentId)) {
        // New here: the Transform's place is what it is; only the reference
        // point is learnt.
        placed_ = true;
        placedParent_ = parentId;
        anchorReference_ = reference;
        // An authored place needs a parent; without one it is dropped below. Testing x alone
        // decides for both axes.
        if (!std::isnan(authoredAnchoredPosition_.x) && parent) {
            Vector3 p = t->localPosition();
            p.x = reference.x + authoredAnchoredPosition_.x;
            p.y = reference.y + authoredAnchoredPosition_.y;
            t->SetLocalPosition(p);
        }
        authoredAnchoredPosition_.x = authoredAnchoredPosition_.y = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    if (reference == anchorReference_) return;
    // Shifting by the reference's own move keeps anchoredPosition: a reference going from 400 to
    // 500 takes position 380 to 480, still -20 away.
    Vector3 p = t->localPosition();
    p.x += reference.x - anchorReference_.x;
    p.y += reference.y - anchorReference_.y;
    t->SetLocalPosition(p);
    anchorReference_ = reference;
}

// Ancestors go first, because a changed root canvas size alters the rects that Sync reads further
// down.
void RectTransform::SyncWithAncestors() const {
    if (Canvas* canvas = gameObject()->GetComponent<Canvas>(); canvas && canvas->isRootCanvas())
        canvas->UpdateRootRect();
    if (const RectTransform* parent = parentRect()) parent->SyncWithAncestors();
    Sync();
}

Vector2 RectTransform::anchoredPosition() const {
    SyncWithAncestors();
    const Vector3 p = transform()->localPosition();
    return {p.x - anchorReference_.x, p.y - anchorReference_.y};
}

void RectTransform::PlaceAt(Vector2 anchored) {
    // Syncing first uses up a pending authored place, which would otherwise overwrite this one at
    // the next Sync.
    SyncWithAncestors();
    const Vector2 reference = AnchorReference();
    Vector3 p = transform()->localPosition();
    p.x = reference.x + anchored.x;
    p.y = reference.y + anchored.y;
    transform()->SetLocalPosition(p);
    anchorReference_ = reference;
    MarkDirty();
}

void RectTransform::SetAnchoredPosition(Vector2 v) { PlaceAt(v); }

void RectTransform::SetAnchorMin(Vector2 v) { SetAnchors(v, anchorMax_); }
void RectTransform::SetAnchorMax(Vector2 v) { SetAnchors(anchorMin_, v); }
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    // Read before the anchors change, so it is measured against the old reference point.
    const Vector2 kept = anchoredPosition();
    anchorMin_ = min;
    anchorMax_ = max;
    PlaceAt(kept);
}

void RectTransform::SetPivot(Vector2 v) {
    const Vector2 kept = anchoredPosition();
    pivot_ = v;
    PlaceAt(kept);
}

void RectTransform::SetSizeDelta(Vector2 v) {
    if (sizeDelta_ == v) return;
    // The anchor reference does not depend on the own size, but children's do.
    SyncWithAncestors();
    // The pivot stays put, so the rectangle grows around it; children shift in their own Sync.
    sizeDelta_ = v;
    MarkDirty();
}

Vector2 RectTransform::offsetMin() const {
    const Vector2 a = anchoredPosition();
    return {a.x - sizeDelta_.x * pivot_.x, a.y - sizeDelta_.y * pivot_.y};
}

Vector2 RectTransform::offsetMax() const {
    const Vector2 a = anchoredPosition();
    return {a.x + sizeDelta_.x * (1.0f - pivot_.x), a.y + sizeDelta_.y * (1.0f - pivot_.y)};
}

// Moves the lower left corner and keeps the upper right. With anchored 10, sizeDelta 100 and pivot
// 0.5 the offsets are -40 and 60; setting -20 gives sizeDelta 80 and anchored 20, so offsetMax is
// still 60.
void RectTransform::SetOffsetMin(Vector2 v) {
    const Vector2 offset = v - offsetMin();
    const Vector2 a = anchoredPosition();
    SetSizeDelta(sizeDelta_ - offset);
    PlaceAt({a.x + offset.x * (1.0f - pivot_.x), a.y + offset.y * (1.0f - pivot_.y)});
}

void RectTransform::SetOffsetMax(Vector2 v) {
    const Vector2 offset = v - offsetMax();
    const Vector2 a = anchoredPosition();
    SetSizeDelta(sizeDelta_ + offset);
    PlaceAt({a.x + offset.x * pivot_.x, a.y + offset.y * pivot_.y});
}

// Solves the size formula of rect() for sizeDelta: parent 800, anchors 0 to 0.5 and size 300 give
// 300 - 400 = -100.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = axis == Axis::Horizontal ? 0 : 1;
    const RectTransform* parent = parentRect();
    const Vector2 parentSize = parent ? parent->rect().size() : Vector2{};
    Vector2 delta = sizeDelta_;
    if (i == 0)
        delta.x = size - parentSize.x * (anchorMax_.x - anchorMin_.x);
    else
        delta.y = size - parentSize.y * (anchorMax_.y - anchorMin_.y);
    SetSizeDelta(delta);
}

// Pins both anchors to the edge, so sizeDelta on that axis is the full size; the other axis is
// kept. Inset 10, size 100, pivot 0.5 gives 60 from the left and -60 from the right.
void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    const bool vertical = edge == Edge::Top || edge == Edge::Bottom;
    const bool fromEnd = edge == Edge::Top || edge == Edge::Right;
    const float anchor = fromEnd ? 1.0f : 0.0f;
    Vector2 min = anchorMin_, max = anchorMax_;
    Vector2 kept = anchoredPosition();
    Vector2 delta = sizeDelta_;
    float& minA = vertical ? min.y : min.x;
    float& maxA = vertical ? max.y : max.x;
    minA = maxA = anchor;
    const float p = vertical ? pivot_.y : pivot_.x;
    (vertical ? delta.y : delta.x) = size;
    (vertical ? kept.y : kept.x) = fromEnd ? -inset - size * (1.0f - p) : inset + size * p;
    anchorMin_ = min;
    anchorMax_ = max;
    SetSizeDelta(delta);
    PlaceAt(kept);
}

void RectTransform::GetLocalCorners(std::array<Vector3, 4>& corners) const {
    const Rect r = rect();
    corners[0] = {r.xMin(), r.yMin(), 0};
    corners[1] = {r.xMin(), r.yMax(), 0};
    corners[2] = {r.xMax(), r.yMax(), 0};
    corners[3] = {r.xMax(), r.yMin(), 0};
}

void RectTransform::GetWorldCorners(std::array<Vector3, 4>& corners) const {
    SyncWithAncestors();
    GetLocalCorners(corners);
    for (Vector3& c : corners) c = transform()->TransformPoint(c);
}

// A rotated rectangle gets its enclosing upright box, which is larger than itself.
Rect RectTransform::screenRect() const {
    std::array<Vector3, 4> c;
    GetWorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vector3& v : c) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine
