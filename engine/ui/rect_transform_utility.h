#pragma once
// Conversions between screen pixels and rectangles of screen-space
// canvases: a screen point is cast along the view axis onto the plane of
// the rectangle, so rotated and scaled rectangles convert correctly.
#include "engine/math/vector2.h"

namespace engine {

class RectTransform;

namespace RectTransformUtility {
// False when the point cannot be projected (the rectangle is edge-on).
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint, Vector2& localPoint);
bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint);
// The screen point of a point in the rectangle's local space.
Vector2 WorldToScreenPoint(const RectTransform& rect, Vector2 localPoint);
}  // namespace RectTransformUtility

}  // namespace engine
