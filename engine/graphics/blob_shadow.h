#pragma once
// A soft round shadow on the ground under its object, for when the sun's
// shadow map is off (a driver without depth textures, or a low setting).
// It lies flat at the object's height plus `_lift`, darker the closer the
// object's `_height` reference sits to it.
//
// Authored: "_radius" (metres), "_strength" (0-1), "_lift".
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace engine {

class BlobShadow : public Component {
    ENGINE_COMPONENT(BlobShadow)
public:
    BlobShadow() = default;

    float radius() const { return _radius; }
    float strength() const { return _strength; }
    float lift() const { return _lift; }
    void Set(float radius, float strength) {
        _radius = radius;
        _strength = strength;
    }

    static void DeclareFields(Fields<BlobShadow>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float _radius = 0.5f;
    float _strength = 0.5f;
    float _lift = 0.03f;
};

}  // namespace engine
