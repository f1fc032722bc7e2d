#pragma once
// A sun-like light: shines along its object's forward axis, plus a flat
// ambient term for the whole scene.
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

class DirectionalLight : public Component {
    ENGINE_COMPONENT(DirectionalLight)
public:
    DirectionalLight() = default;

    // Direction the light travels, in world space.
    Vector3 direction() const;
    Color color() const { return _color; }
    void SetColor(Color c) { _color = c; }
    float intensity() const { return _intensity; }
    void SetIntensity(float i) { _intensity = i < 0.0f ? 0.0f : i; }
    Color ambient() const { return _ambient; }
    void SetAmbient(Color c) { _ambient = c; }

    // The first enabled light of the current runtime, or null.
    static DirectionalLight* main();

    static void DeclareFields(Fields<DirectionalLight>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Color _color = Color::white();
    float _intensity = 1.0f;
    Color _ambient{0.3f, 0.3f, 0.35f, 1.0f};
};

}  // namespace engine
