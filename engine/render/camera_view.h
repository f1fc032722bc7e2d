#pragma once
// How the scene is seen this frame: the main camera's view and projection
// as matrices for the GPU. The engine's camera looks along +z with y up
// (left-handed); its projection maps that straight onto OpenGL's clip
// space, so front faces (clockwise seen from the front) stay clockwise.
#include <glm/glm.hpp>

#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

class Camera;

struct CameraView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 viewProjection{1.0f};
    Vector3 position{};
    Vector3 forward{0, 0, 1};
    Vector3 right{1, 0, 0};
    Vector3 up{0, 1, 0};
    Color background{0.19f, 0.3f, 0.47f, 1.0f};
    bool orthographic = false;
    bool hasCamera = false;
};

CameraView MakeCameraView(const Camera& camera, float aspect);
// Perspective of the given field of view etc., for code without a Camera.
glm::mat4 PerspectiveLeftHanded(float fovDegrees, float aspect, float nearPlane, float farPlane);
glm::mat4 OrthographicLeftHanded(float halfHeight, float aspect, float nearPlane, float farPlane);

}  // namespace engine
