#pragma once
// The player's rider. Every frame it reads the player's drag and turns it
// into a sideways offset across the track, ramps its speed, feeds the
// character's animator, drives wheel particles and trails and checks for
// riding off the track's edge. Every physics step it advances its track
// follower, moves its physics body to the follower plus the sideways
// offset (height stays under physics), turns toward the track ahead and
// drives the follow camera.
//
// The rider object, its physics body and its follower are separate scene
// objects: the rider object copies the body's position each physics step,
// and the body is placed from the follower.
//
// Contacts come through the body's relay: turn segments, skill zones and
// coins by their components, the finish, near misses and crashes by their
// tags; obstacles the body runs into are kicked away.
#include <string_view>
#include <vector>

#include "engine/camera/virtual_camera.h"
#include "engine/core/field_codecs.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/math/animation_curve.h"
#include "engine/ui/text.h"
#include "game/riding/anim_character.h"
#include "game/riding/coin_behavour.h"
#include "game/riding/direction.h"
#include "game/riding/path_follower.h"
#include "game/riding/physics_detection.h"

class PlayerController : public engine::Component {
    ENGINE_COMPONENT(PlayerController)
public:
    static constexpr std::string_view ObstacleTag = "Obstacle";
    static constexpr std::string_view FinishTag = "Finish";
    static constexpr std::string_view NearTag = "Near";
    static constexpr std::string_view CrashTag = "Crash";

    static constexpr float kProbeRayLength = 4.0f;
    static constexpr float kGroundRayLength = 1.0f;
    static constexpr float kCrashShakeDegrees = 4.0f;
    static constexpr float kCrashShakeSeconds = 0.45f;
    static constexpr float kIdleCameraDistance = -2.59f;
    static constexpr float kRunningCameraDistance = -0.1f;
    static constexpr float kNearMissLabelSeconds = 2.0f;
    static constexpr float kCrashEffectHeight = 0.6f;
    static constexpr float kObstacleKick = 5.0f;
    static constexpr float kObstacleLift = 0.2f;

    PlayerController();

    float Distance() const { return _distance; }
    bool IsGameRunnig() const { return isGameRunnig_; }
    void SetIsGameRunnig(bool value) { isGameRunnig_ = value; }
    // The run begins: the character leaves idle.
    void StartGame();

    // Tap-to-continue: waits for a press, then lets time run again and
    // hides the tap hint. Levels that want it start it on the rider.
    engine::Routine Tutorial();

    // The track segment the camera follows from the next physics step:
    // (start, end) distance, turn direction and camera swing over 0..1.
    void EnterSegment(engine::Vector2 startEndDistance, Direction direction, const engine::AnimationCurve& curve);

    float LookAheadIndex = 4.0f;
    float InitPosition = 0.0f;

    // Live state, for tools and tests.
    float speed() const { return _speed; }
    float targetSpeed() const { return _targetSpeed; }
    float xOffset() const { return _xOffset; }
    float tempXOffset() const { return _tempXOffset; }
    float targetHorizontalV() const { return _targetHorizontalV; }
    float horizontalValue() const { return _horizontalValue; }
    float maxTargetHorV() const { return _maxTargetHorV; }
    float cameraOffsetX() const { return _cameraOffsetX; }
    bool isFail() const { return _isFail; }
    bool onGround() const { return _onGround; }
    bool isHandlingPress() const { return _isHendl; }
    Direction direction() const { return _direction; }
    engine::Vector2 segmentStartEnd() const { return _rotDistanceMaxMin; }
    engine::Vector3 lookPosition() const { return _lookPosition; }
    PathFollower* pathFollower() const { return _pathFollower.get(); }
    PhysicsDetection* rigidPhysic() const { return _rigidPhysic.get(); }
    engine::VirtualCamera* followCamera() const { return _camera.get(); }

    static void DeclareFields(engine::Fields<PlayerController>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    bool LevelContinues() const;
    float SpeedFraction(float value) const { return _maxSpeed > 0.0f ? value / _maxSpeed : 0.0f; }
    // Whether the edge probe (0 left, 1 right) has ground within reach below.
    bool GroundUnderProbe(int side) const;
    bool EdgeGuardAllows(float dx) const;
    bool PointerOverInterface() const;

    void ReadInput();
    void UpdateEffects();
    void CheckFall();
    void Stop();
    void CameraStep(float dt);
    // The rider has failed: the body stops under physics and the camera
    // watches the ragdoll; the level is told.
    void FailureStep();
    void OnTriggerContact(PhysicsDetection& sender, engine::Collider& other);
    void OnCollisionContact(PhysicsDetection& sender, const engine::Collision& collision);
    void CollectCoin(const CoinBehavour& coin);
    engine::Routine NearMissRoutine();
    void StopSideParticles();

    float _xOffset = 0.0f;
    float _tempXOffset = 0.0f;
    engine::Vector2 _prevPosition;
    bool _isFail = false;
    engine::TransposerSettings* _cameraTransposer = nullptr;
    engine::Vector3 _cameraFollowOffset;
    float _cameraView = 0.0f;
    float _cameraOffsetX = 0.0f;
    float _distance = 0.0f;
    float _horizontalValue = 0.0f;
    float _targetHorizontalV = 0.0f;
    float _maxTargetHorV = 0.7f;
    engine::AnimationCurve _camRotationCurve;
    engine::Vector2 _rotDistanceMaxMin;
    Direction _direction = Direction::Forward;
    bool _isHendl = false;
    engine::Vector3 _lookPosition;
    bool _onGround = false;
    float _speed = 0.0f;
    float _targetSpeed = 0.0f;
    engine::Ref<AnimCharacter> _animController;
    engine::Ref<engine::VirtualCamera> _camera;
    float _rotationView = 60.0f;
    float _rotatonXOffset = 0.0f;
    float _movementView = 60.0f;
    std::vector<engine::Ref<engine::Transform>> _rayCastSides;
    engine::Ref<engine::Text> _textGUI;
    uint32_t _groundLayer = 0;
    engine::Ref<engine::Transform> _pelvis;
    engine::Ref<engine::Transform> _model;
    engine::Ref<engine::GameObject> _skateBoardModel;
    engine::Ref<PathFollower> _pathFollower;
    engine::Ref<PhysicsDetection> _rigidPhysic;
    std::vector<engine::Ref<engine::ParticleSystem>> _leftParticules;
    std::vector<engine::Ref<engine::ParticleSystem>> _rightParticules;
    std::vector<engine::Ref<engine::TrailRenderer>> _trails;
    engine::Ref<engine::ParticleSystem> _hitParticle;
    engine::Ref<engine::ParticleSystem> _pickupParticule;
    engine::Ref<engine::ParticleSystem> _speedParticle;
    bool _canFall = false;
    float _acceleration = 10.0f;
    // Unset, the speed ramp passes straight through.
    engine::AnimationCurve _speedCurve;
    float _xOffsetSpeed = 2.0f;
    float _xOffsetSmoothness = 2.0f;
    float _maxSpeed = 9.0f;

    bool isGameRunnig_ = true;
    // The relay the contact handlers are subscribed to, while enabled.
    engine::Ref<PhysicsDetection> subscribedRelay_;
    engine::Event<PhysicsDetection&, engine::Collider&>::Token triggerToken_ = 0;
    engine::Event<PhysicsDetection&, const engine::Collision&>::Token collisionToken_ = 0;
    bool missingPartsReported_ = false;
};
