/*
 * Eases the object toward a height that flips sides on a timer, while spinning it. Start records
 * the centre and the timer's origin.
 */
#include "game/track/rotation_behaviour.h"

#include "engine/core/component_registry.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

using engine::Vector3;

ENGINE_REGISTER_COMPONENT(RotationBehaviour);

void RotationBehaviour::Start() {
    _currentTime = engine::Time::time();
    _startPosition = transform()->position();
    // The default 0.5 becomes 1.0, so the two targets lie 2.0 apart.
    _upDistance *= 2.0f;
}

void RotationBehaviour::Update() {
    const float now = engine::Time::time();
    if (now - _currentTime >= _upDownTime) {
        _currentTime = now;
        _direction = _direction == 1.0f ? -1.0f : 1.0f;
    }

    engine::Transform* t = transform();
    const Vector3 target = _startPosition + Vector3::up() * (_direction * _upDistance);
    // `_velocity` carries the damping state between frames, which keeps the motion smooth through
    // a flip.
    t->SetPosition(Vector3::SmoothDamp(t->position(), target, _velocity, _upDownTime, engine::Time::deltaTime()));
    t->Rotate({0.0f, _rotateAngle * engine::Time::deltaTime(), 0.0f});
}
