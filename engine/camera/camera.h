#pragma once
// A camera: where the scene is seen from (its transform: looking along
// +z, y up) and how it is projected. The main camera is the first enabled
// camera tagged "MainCamera". Screen points are pixels from the bottom
// left with z the distance in front of the camera; viewport points the
// same in 0..1.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

class Camera : public Component {
    ENGINE_COMPONENT(Camera)
public:
    Camera() = default;

    static Camera* main();

    float fieldOfView() const { return _fieldOfView; }  // vertical, degrees
    void SetFieldOfView(float degrees);
    float nearClipPlane() const { return _nearClipPlane; }
    float farClipPlane() const { return _farClipPlane; }
    void SetClipPlanes(float nearPlane, float farPlane);
    bool orthographic() const { return _orthographic; }
    void SetOrthographic(bool on) { _orthographic = on; }
    float orthographicSize() const { return _orthographicSize; }  // half the view height, world units
    void SetOrthographicSize(float size) { _orthographicSize = size > 0.0f ? size : _orthographicSize; }
    Color backgroundColor() const { return _backgroundColor; }
    void SetBackgroundColor(Color c) { _backgroundColor = c; }

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;

    static void DeclareFields(Fields<Camera>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float _fieldOfView = 60.0f;
    float _nearClipPlane = 0.3f;
    float _farClipPlane = 1000.0f;
    bool _orthographic = false;
    float _orthographicSize = 5.0f;
    Color _backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
};

}  // namespace engine
