#pragma once
// The rectangle of an interface object, laid out against its parent's
// rectangle. It sits beside the object's Transform and uses the Transform's
// hierarchy and local position: the Transform stays the single source of
// where the object is, so code that moves an interface object through its
// Transform (or reparents it) sees the same place as the layout does.
//
//   anchorMin/anchorMax  fractions of the parent rectangle the corners hang on
//   pivot                fraction of the own rectangle that is the origin
//   anchoredPosition     pivot relative to the anchor reference point
//   sizeDelta            size beyond the distance between the anchors
//
// Scene files place a rectangle either by its Transform "position" (kept
// as it is) or by "anchoredPosition", applied when the rectangle is first
// laid out against its parent, so that authored layouts hold on any screen.
//
// When the parent rectangle changes size (the screen turned, the scaler
// changed), the layout pass keeps anchoredPosition and moves the Transform.
// World space of a screen-space canvas is screen pixels, so world corners are
// screen positions.
#include <array>
#include <cstdint>
#include <limits>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class RectTransform : public Component {
    ENGINE_COMPONENT(RectTransform)
public:
    enum class Axis : int32_t { Horizontal, Vertical };
    enum class Edge : int32_t { Left, Right, Top, Bottom };

    RectTransform() = default;

    // The RectTransform of an object, added when it has none.
    static RectTransform& Of(GameObject& object);

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const;
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    // Setters keep anchoredPosition (and so move the rectangle when the
    // anchor reference moves), like code-driven layout expects.
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // The rectangle in local space (origin at the pivot).
    Rect rect() const;
    // Corners in world space: bottom left, top left, top right, bottom right.
    void GetWorldCorners(std::array<Vector3, 4>& corners) const;
    void GetLocalCorners(std::array<Vector3, 4>& corners) const;
    // Bounds of the world corners in screen pixels.
    Rect screenRect() const;

    // The RectTransform of the parent object, if it has one.
    RectTransform* parentRect() const;
    // Brings this rectangle and its ancestors up to date with their parents'
    // sizes; the layout pass and every geometric query call it.
    void SyncWithAncestors() const;

    static void DeclareFields(Fields<RectTransform>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Canvas;
    Vector2 AnchorReference() const;
    void Sync() const;
    void PlaceAt(Vector2 anchoredPosition);
    void MarkDirty() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    // Authored placement, NaN when the Transform's position stands.
    mutable Vector2 authoredAnchoredPosition_{std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::quiet_NaN()};
    // The anchor reference point the Transform was last placed against, and
    // the parent it belonged to; a changed parent keeps the Transform.
    mutable Vector2 anchorReference_{};
    mutable ObjectId placedParent_{};
    mutable bool placed_ = false;
};

}  // namespace engine
