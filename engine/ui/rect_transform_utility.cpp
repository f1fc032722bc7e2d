/*
 * Converts points between screen pixels and a rectangle's local space through its Transform,
 * syncing the rectangle with its ancestors first so that the Transform is current.
 */
#include "engine/ui/rect_transform_utility.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine::RectTransformUtility {

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint, Vector2& localPoint) {
    rect.SyncWithAncestors();
    const Transform& t = *rect.transform();
    // Screen-space canvases look down +z: intersect that ray with the
    // rectangle's plane.
    const Vector3 normal = t.forward();
    const Vector3 origin = t.position();
    // Edge-on, the division below would blow up; localPoint is left unwritten.
    if (std::fabs(normal.z) < 1e-6f) return false;
    // Solves the plane equation for z at the screen point. Unrotated, normal x and y are 0 and
    // depth is just origin.z.
    const float depth = origin.z + (normal.x * (origin.x - screenPoint.x) + normal.y * (origin.y - screenPoint.y)) / normal.z;
    const Vector3 local = t.InverseTransformPoint({screenPoint.x, screenPoint.y, depth});
    localPoint = {local.x, local.y};
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint) {
    Vector2 local;
    // The failed projection short-circuits, so the unset local point is not tested.
    return ScreenPointToLocalPointInRectangle(rect, screenPoint, local) && rect.rect().Contains(local);
}

Vector2 WorldToScreenPoint(const RectTransform& rect, Vector2 localPoint) {
    rect.SyncWithAncestors();
    const Vector3 w = rect.transform()->TransformPoint({localPoint.x, localPoint.y, 0});
    return {w.x, w.y};
}

}  // namespace engine::RectTransformUtility
