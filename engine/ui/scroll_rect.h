#pragma once
// A scroll view: drags move the content inside the viewport, clamped so the
// content never leaves it (Clamped) or freely (Unrestricted); a released
// drag glides on with inertia, on unscaled time. Normalized position is
// 0..1 per axis: (0, 0) shows the content's bottom left, vertical 1 its top.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/rect.h"
#include "engine/ui/event_handlers.h"

namespace engine {

class RectTransform;

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
    ENGINE_COMPONENT(ScrollRect)
public:
    enum class MovementType : int32_t { Unrestricted, Clamped };

    RectTransform* content() const { return content_.get(); }
    void SetContent(RectTransform* content) { content_ = content; }
    // The viewport; the scroll view's own rectangle when none is set.
    RectTransform& viewRect() const;
    void SetViewport(RectTransform* viewport) { viewport_ = viewport; }
    bool horizontal() const { return horizontal_; }
    void SetHorizontal(bool value) { horizontal_ = value; }
    bool vertical() const { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    MovementType movementType() const { return movementType_; }
    void SetMovementType(MovementType type) { movementType_ = type; }
    bool inertia() const { return inertia_; }
    void SetInertia(bool value) { inertia_ = value; }
    // Fraction of the velocity kept after one second.
    float decelerationRate() const { return decelerationRate_; }
    void SetDecelerationRate(float rate);

    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float value);
    void SetVerticalNormalizedPosition(float value);
    Vector2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;

    static void DeclareFields(Fields<ScrollRect>& f);

protected:
    void LateUpdate() override;

private:
    // Content and view rectangles in the viewport's local space.
    Rect ContentBounds() const;
    Rect ViewBounds() const;
    void SetNormalized(int axis, float value);
    // Moves the content by `offset` (viewport units), then clamps.
    void MoveContent(Vector2 offset);
    Vector2 ClampOffset(Rect content, Rect view) const;

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    MovementType movementType_ = MovementType::Clamped;
    bool inertia_ = true;
    float decelerationRate_ = 0.135f;
    bool dragging_ = false;
    int dragPointer_ = 0;
    Vector2 pointerStartLocal_{};
    Vector2 contentStartPosition_{};
    Vector2 previousContentPosition_{};
    Vector2 velocity_{};
};

}  // namespace engine
