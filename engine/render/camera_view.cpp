/*
 * Turns a camera's transform and lens settings into the matrices and axes of a CameraView.
 * MakeCameraView() inverts the camera's pose for the view, picks one of the two projections and
 * multiplies them so that a world point meets the view first. Both projections map depth n to -1
 * and f to 1.
 */
#include "engine/render/camera_view.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/camera/camera.h"
#include "engine/core/transform.h"

namespace engine {

glm::mat4 PerspectiveLeftHanded(float fovDegrees, float aspect, float n, float f) {
    // At 0 degrees the tangent below would be zero and the division would blow up.
    const float fov = std::clamp(fovDegrees, 1e-3f, 179.0f);
    const float t = 1.0f / std::tan(glm::radians(fov) * 0.5f);
    glm::mat4 m(0.0f);
    m[0][0] = t / aspect;
    m[1][1] = t;
    m[2][2] = (f + n) / (f - n);
    // w takes +z, so points ahead of the camera have a positive w.
    m[2][3] = 1.0f;
    m[3][2] = -2.0f * f * n / (f - n);
    return m;
}

glm::mat4 OrthographicLeftHanded(float halfHeight, float aspect, float n, float f) {
    glm::mat4 m(1.0f);
    m[0][0] = 1.0f / (halfHeight * aspect);
    m[1][1] = 1.0f / halfHeight;
    m[2][2] = 2.0f / (f - n);
    m[3][2] = -(f + n) / (f - n);
    return m;
}

CameraView MakeCameraView(const Camera& camera, float aspect) {
    CameraView v;
    const Transform& t = *camera.transform();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    v.position = p;
    v.forward = q * Vector3::forward();
    v.right = q * Vector3::right();
    v.up = q * Vector3::up();
    const glm::mat4 rotation = glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
    // A rotation's transpose is its inverse.
    v.view = glm::transpose(rotation) * glm::translate(glm::mat4(1.0f), glm::vec3(-p.x, -p.y, -p.z));
    float n = camera.nearClipPlane(), f = camera.farClipPlane();
    // Written as negated comparisons so that NaN is replaced too.
    if (!(n > 0.0f)) n = 0.01f;
    if (!(f > n)) f = n + 1.0f;
    v.orthographic = camera.orthographic();
    v.projection = v.orthographic ? OrthographicLeftHanded(camera.orthographicSize(), aspect, n, f)
                                  : PerspectiveLeftHanded(camera.fieldOfView(), aspect, n, f);
    v.viewProjection = v.projection * v.view;
    v.background = camera.backgroundColor();
    v.hasCamera = true;
    return v;
}

}  // namespace engine
