#pragma once
// A skater moved by forces on its physics body rather than by a track
// follower. A driver writes a throttle and a steering every physics step;
// each frame the skater eases toward them (and clears them, so a frame
// without new input eases toward zero), and each physics step it pushes
// its body along the model's forward axis, turns its heading and keeps the
// model tilted to the ground below.
//
// The skater object carries the heading (a pure yaw) and follows the
// body's object, which lives beside it; the tilt lives on `_model`. While
// on the ground the sideways slide is damped every frame: `_drift` 0 keeps
// 90 % of it, 1 keeps all of it.
//
// Every trigger point the body enters, other than the start point, counts
// into LapsCount, whichever way the skater crosses it.
#include "engine/core/field_codecs.h"
#include "engine/math/vector2.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/riding/anim_character.h"
#include "game/riding/physics_detection.h"

class SkaterController : public engine::Component {
    ENGINE_COMPONENT(SkaterController)
public:
    SkaterController() = default;

    static constexpr float kGroundRayLength = 1.0f;
    // Below this speed (units per second) a skater coasts to a stop.
    static constexpr float kLowSpeed = 4.0f;
    static constexpr float kSpeedSmoothing = 12.0f;
    static constexpr float kSteerSmoothing = 4.0f;
    // Beyond this steering (degrees) the animation leans into the turn.
    static constexpr float kLeanThreshold = 10.0f;
    static constexpr float kLean = 0.7f;

    // Throttle 0 to 1, scaled by `_acceleration`.
    void SetSpeed(float value) { _speed = _acceleration * value; }
    // Steering −1 to 1, scaled by `_maxSteerAngle` degrees.
    void SetSteering(float value) { _rotate = _maxSteerAngle * value; }

    bool IsGameRunnig() const { return _isGameRunnig; }
    void SetIsGameRunnig(bool value) { _isGameRunnig = value; }
    float VelocityF() const { return _velocityF; }
    engine::Vector3 Velocity() const { return _velocity; }
    engine::Vector2 SpeedMinMax() const { return _speedMinMax; }
    float Acceleration() const { return _acceleration; }
    void SetAcceleration(float value) { _acceleration = value; }
    float MaxSteerAngle() const { return _maxSteerAngle; }
    int LapsCount() const { return _lapCount; }

    // The smoothed inputs: thrust in units per second squared, steering in
    // degrees added to the heading.
    float TargetSpeed() const { return _targetSpeed; }
    float TargetRotate() const { return _targetRotate; }
    bool NearGround() const { return _nearGround; }
    engine::Rigidbody* Body() const { return _rigidPhysics ? _rigidPhysics->Body() : nullptr; }
    engine::Transform* Model() const { return _model.get(); }

    static void DeclareFields(engine::Fields<SkaterController>& f) {
        f("_rigidPhysics", &SkaterController::_rigidPhysics)("_model", &SkaterController::_model)(
            "_gravity", &SkaterController::_gravity)("_drift", &SkaterController::_drift)(
            "_acceleration", &SkaterController::_acceleration)("_maxSteerAngle", &SkaterController::_maxSteerAngle)(
            "_speedMinMax", &SkaterController::_speedMinMax);
    }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void Stop();
    void OnTrigger(PhysicsDetection& relay, engine::Collider& other);
    void AlignModel();

    int _lapCount = 0;
    float _horizontalV = 0.0f;
    engine::Ref<AnimCharacter> _animController;
    float _speed = 0.0f;
    float _targetSpeed = 0.0f;
    float _rotate = 0.0f;
    float _targetRotate = 0.0f;
    bool _nearGround = false;
    engine::RaycastHit _hitNear;
    engine::Ref<PhysicsDetection> _rigidPhysics;
    engine::Ref<engine::Transform> _model;
    float _gravity = 20.0f;
    float _drift = 0.0f;
    float _acceleration = 0.0f;
    float _maxSteerAngle = 0.0f;
    engine::Vector2 _speedMinMax;
    bool _isGameRunnig = false;
    float _velocityF = 0.0f;
    engine::Vector3 _velocity;

    // The relay the trigger handler is subscribed to, and its token.
    engine::Ref<PhysicsDetection> _subscribedRelay;
    engine::Event<PhysicsDetection&, engine::Collider&>::Token _triggerToken = 0;
};
