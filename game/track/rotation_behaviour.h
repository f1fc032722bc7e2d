#pragma once
// A spinning, bobbing pickup or decoration. It spins about its own up axis
// and eases up and down about where it stood on its first frame: toward
// 2 × `_upDistance` above that centre, then, every `_upDownTime` seconds,
// toward the same distance on the other side.
#include "engine/core/field_codecs.h"
#include "engine/math/vector3.h"

class RotationBehaviour : public engine::Component {
    ENGINE_COMPONENT(RotationBehaviour)
public:
    RotationBehaviour() = default;

    float Direction() const { return _direction; }
    engine::Vector3 StartPosition() const { return _startPosition; }

    static void DeclareFields(engine::Fields<RotationBehaviour>& f) {
        f("_rotateAngle", &RotationBehaviour::_rotateAngle)("_upDistance", &RotationBehaviour::_upDistance)(
            "_upDownTime", &RotationBehaviour::_upDownTime);
    }

protected:
    void Start() override;
    void Update() override;

private:
    engine::Vector3 _velocity;
    float _direction = 1.0f;
    engine::Vector3 _startPosition;
    float _currentTime = 0.0f;
    float _rotateAngle = 90.0f;
    float _upDistance = 0.5f;
    float _upDownTime = 0.75f;
};
