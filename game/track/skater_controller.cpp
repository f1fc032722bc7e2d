/*
 * Turns throttle and steering into forces, heading and animation. Update smooths the inputs and
 * corrects the body's velocity; FixedUpdate pushes the body with the smoothed values and then
 * copies its position back onto this object. The ground ray cast in FixedUpdate also decides the
 * slide damping in Update and the tilt in AlignModel. While the running flag is off, Update calls
 * Stop every frame instead.
 */
#include "game/track/skater_controller.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "game/riding/trigger_point.h"

using engine::Quaternion;
using engine::Vector3;
namespace Mathf = engine::Mathf;

ENGINE_REGISTER_COMPONENT(SkaterController);

void SkaterController::Awake() {
    _animController = GetComponent<AnimCharacter>();
    if (!_rigidPhysics) engine::Log::Warning("Unassigned body relay in Skater Controller!", gameObject());
    if (!_model) engine::Log::Warning("Unassigned model in Skater Controller!", gameObject());
}

void SkaterController::Start() {
    // The relay finds its body at its own creation, which may come after ours.
    if (_rigidPhysics && !_rigidPhysics->Body())
        engine::Log::Warning("Skater Controller's body relay has no physics body!", gameObject());
}

void SkaterController::OnEnable() {
    if (!_rigidPhysics) return;
    // Remembers the relay that was actually subscribed, so OnDisable removes the handler from that
    // one even if `_rigidPhysics` has changed since.
    _subscribedRelay = _rigidPhysics;
    _triggerToken = _rigidPhysics->TriggerContactHandler.Subscribe(
        [this](PhysicsDetection& relay, engine::Collider& other) { OnTrigger(relay, other); });
}

void SkaterController::OnDisable() {
    if (_subscribedRelay) _subscribedRelay->TriggerContactHandler.Unsubscribe(_triggerToken);
    _subscribedRelay = nullptr;
    _triggerToken = 0;
}

void SkaterController::OnTrigger(PhysicsDetection& /*relay*/, engine::Collider& other) {
    const TriggerPoint* point = other.GetComponent<TriggerPoint>();
    if (point && !point->IsStartPoint()) ++_lapCount;
}

// Zeroes the smoothed inputs as well as the velocity, because FixedUpdate keeps running while
// stopped and would otherwise go on pushing and turning with the last values.
void SkaterController::Stop() {
    _targetSpeed = 0.0f;
    _targetRotate = 0.0f;
    if (engine::Rigidbody* body = Body()) body->SetVelocity(Vector3::zero());
    if (_animController) {
        _animController->SetVerticalValue(0.0f);
        _animController->SetHorizontalValue(0.0f);
    }
    _isGameRunnig = false;
}

void SkaterController::Update() {
    if (!_isGameRunnig) {
        Stop();
        return;
    }
    const float dt = engine::Time::deltaTime();

    // At 60 frames per second the blend factor is 12 / 60 = 0.2, before the smooth-step curve
    // shapes it.
    _targetSpeed = Mathf::SmoothStep(_targetSpeed, _speed, dt * kSpeedSmoothing);
    _speed = 0.0f;
    _targetRotate = Mathf::Lerp(_targetRotate, _rotate, dt * kSteerSmoothing);
    _rotate = 0.0f;

    const bool leaning = _targetRotate > kLeanThreshold || _targetRotate < -kLeanThreshold;
    const float lean = _targetRotate > kLeanThreshold ? kLean : _targetRotate < -kLeanThreshold ? -kLean : 0.0f;
    // A steering of 15 degrees exceeds the threshold of 10 and eases toward 0.7 at rate 3; within
    // the threshold the pose returns to 0 at the slower rate 2.
    _horizontalV = Mathf::Lerp(_horizontalV, lean, dt * (leaning ? 3.0f : 2.0f));
    if (_animController) {
        _animController->SetHorizontalValue(_horizontalV);
        // Without an acceleration there is no throttle share to show.
        const float throttle = _acceleration != 0.0f ? _targetSpeed / _acceleration : 0.0f;
        // With an acceleration of 20, a thrust of 10 and a maximum speed of 2, this shows 0.5 +
        // 0.4 = 0.9.
        _animController->SetVerticalValue(Mathf::Clamp01(throttle + _speedMinMax.y * 0.2f));
    }

    engine::Rigidbody* body = Body();
    if (!body) return;
    if (_nearGround) {
        Vector3 local = transform()->InverseTransformDirection(body->velocity());
        // Only the sideways axis is scaled, so forward and vertical speed pass through unchanged.
        // A `_drift` above 1 would make the factor exceed 1 and the slide grow.
        local.x *= _drift / 10.0f + 0.9f;
        body->SetVelocity(transform()->TransformDirection(local));
    }
    // Read again so that coasting starts from the velocity left by the slide damping, not from the
    // one before it.
    const Vector3 velocity = body->velocity();
    if (velocity.magnitude() < kLowSpeed) body->SetVelocity(Vector3::Lerp(velocity, Vector3::zero(), 2.0f * dt));
}

void SkaterController::FixedUpdate() {
    engine::Rigidbody* body = Body();
    _velocity = body ? body->velocity() : Vector3::zero();
    _velocityF = _velocity.magnitude();

    _nearGround = engine::Physics::Raycast(transform()->position(), Vector3::down(), kGroundRayLength,
                                           engine::Physics::DefaultRaycastLayers, _hitNear);
    AlignModel();

    if (body) {
        const Vector3 forward = _model ? _model->forward() : transform()->forward();
        if (_nearGround) {
            body->AddForce(forward * _targetSpeed, engine::ForceMode::Acceleration);
        } else {
            // A tenth of the thrust remains in the air, so 20 becomes 2.
            body->AddForce(forward * (_targetSpeed / 10.0f), engine::ForceMode::Acceleration);
            body->AddForce(Vector3::down() * _gravity, engine::ForceMode::Acceleration);
        }
        // The body belongs to another object, so this copy is what carries the skater along, and
        // with it the origin of the next ground ray.
        transform()->SetPosition(body->transform()->position());
    }

    const float yaw = transform()->eulerAngles().y;
    // Rebuilding the rotation from yaw alone leaves pitch and roll out of the heading. At a
    // physics step of 0.02 s the blend covers 4 % of the way, so a steering of 30 degrees turns
    // the skater about 1.2 degrees per step.
    const Quaternion heading = Quaternion::Euler(0.0f, yaw + _targetRotate, 0.0f);
    transform()->SetRotation(
        Quaternion::Slerp(transform()->rotation(), heading, 2.0f * engine::Time::fixedDeltaTime()));
}

void SkaterController::AlignModel() {
    if (!_model) return;
    // Off the ground there is no normal to lean toward: the tilt stays.
    Vector3 up = _model->up();
    if (_nearGround) up = Vector3::Lerp(up, _hitNear.normal, engine::Time::smoothDeltaTime() * 8.0f);
    const float yaw = transform()->eulerAngles().y;
    // The yaw is applied first and the tilt after it, so the model faces the skater's heading and
    // then leans with the slope.
    _model->SetRotation(Quaternion::FromToRotation(Vector3::up(), up) * Quaternion::Euler(0.0f, yaw, 0.0f));
}
