/*
 * Tracks enabled cameras in a runtime service, from which main() picks, and converts points
 * between world, viewport and screen space. WorldToViewportPoint and ViewportToWorldPoint undo
 * each other by sharing the same half height and aspect. The screen versions only add a scale by
 * the pixel size.
 */
#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/input.h"
#include "engine/core/runtime.h"
#include "engine/core/runtime_service.h"
#include "engine/math/mathf.h"

namespace engine {

namespace {
// Enabled cameras in the order they were enabled.
class CameraList : public RuntimeService {
public:
    std::vector<Camera*> cameras;
};
}  // namespace

void Camera::DeclareFields(Fields<Camera>& f) {
    f("_fieldOfView", &Camera::_fieldOfView)("_nearClipPlane", &Camera::_nearClipPlane)(
        "_farClipPlane", &Camera::_farClipPlane)("_orthographic", &Camera::_orthographic)(
        "_orthographicSize", &Camera::_orthographicSize)("_backgroundColor", &Camera::_backgroundColor);
}
ENGINE_REGISTER_COMPONENT(Camera);

Camera* Camera::main() {
    if (!Runtime::HasCurrent()) return nullptr;
    auto* list = Runtime::Current().FindService<CameraList>();
    if (!list) return nullptr;
    for (Camera* c : list->cameras)
        if (c->CompareTag("MainCamera") && c->isActiveAndEnabled()) return c;
    return nullptr;
}

void Camera::OnEnable() {
    auto& list = Runtime::Current().Service<CameraList>().cameras;
    // OnDisable takes the camera out, so enabling it again puts it at the back, behind other
    // cameras with the main tag.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}
void Camera::OnDisable() {
    if (auto* list = Runtime::Current().FindService<CameraList>())
        list->cameras.erase(std::remove(list->cameras.begin(), list->cameras.end(), this), list->cameras.end());
}

void Camera::SetFieldOfView(float degrees) {
    // Stops short of 180, where the tangent of the half angle used for projection grows without
    // bound; 200 becomes 179.
    if (std::isfinite(degrees)) _fieldOfView = Mathf::Clamp(degrees, 0.01f, 179.0f);
}
void Camera::SetClipPlanes(float nearPlane, float farPlane) {
    // The negated comparisons also reject NaN. Both planes change together or not at all.
    if (!(nearPlane > 0.0f) || !(farPlane > nearPlane)) return;
    _nearClipPlane = nearPlane;
    _farClipPlane = farPlane;
}

// At least one pixel, so aspect() and ScreenToWorldPoint never divide by zero.
int Camera::pixelWidth() const { return std::max(Screen::width(), 1); }
int Camera::pixelHeight() const { return std::max(Screen::height(), 1); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Vector3 v = transform()->InverseTransformDirection(world - transform()->position());
    float halfH = _orthographicSize;
    if (!_orthographic) {
        // Points on or behind the eye have no projection; keep them finite.
        const float depth = std::fabs(v.z) > 1e-6f ? v.z : 1e-6f;
        // Half the view height at this depth: 60 degrees at depth 10 gives about 5.77, so a point
        // 5.77 above the axis lands at y = 1. Behind the camera the depth is negative and mirrors
        // x and y, so callers must check the returned z.
        halfH = depth * std::tan(_fieldOfView * 0.5f * Mathf::Deg2Rad);
    }
    const float halfW = halfH * aspect();
    return {0.5f + 0.5f * v.x / halfW, 0.5f + 0.5f * v.y / halfH, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    const float depth = viewport.z;
    // In perspective a depth of 0 collapses all viewport points onto the camera position; in
    // orthographic mode the depth does not affect x and y.
    const float halfH = _orthographic ? _orthographicSize : depth * std::tan(_fieldOfView * 0.5f * Mathf::Deg2Rad);
    const float halfW = halfH * aspect();
    const Vector3 local{(viewport.x - 0.5f) * 2.0f * halfW, (viewport.y - 0.5f) * 2.0f * halfH, depth};
    return transform()->position() + transform()->TransformDirection(local);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Vector3 vp = WorldToViewportPoint(world);
    return {vp.x * static_cast<float>(pixelWidth()), vp.y * static_cast<float>(pixelHeight()), vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    return ViewportToWorldPoint(
        {screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight()), screen.z});
}

}  // namespace engine
