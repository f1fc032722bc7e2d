/*
 * Drives the rider on two clocks. The frame step turns the drag into _tempXOffset, ramps _speed
 * and picks the look direction; the physics step consumes these, moving the follower, the body,
 * the rider object and the camera in that order. Contact handlers steer both through shared state
 * such as the current turn segment and the lean limit. Riding off the edge and hitting a crash
 * volume both end in FailureStep, which latches _isFail and tells the level. Start has to run
 * first, because it caches the character and the camera settings the steps use.
 */
#include "game/riding/player_controller.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/physics.h"
#include "engine/services/haptics.h"
#include "game/level/level_manager.h"
#include "engine/math/animation_curve_field.h"
#include "game/riding/extension_methods.h"
#include "game/riding/rider_interface.h"
#include "game/riding/skill_trigger.h"
#include "game/riding/trigger_point.h"
#include "shell/core/better_wait_for_seconds.h"
#include "shell/core/extension_functions.h"

using engine::Mathf::Clamp;
using engine::Mathf::Lerp;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(PlayerController);

namespace {

// Asks whichever interface toolkit the runtime has installed.
class InstalledInterfaceQuery final : public engine::PointerOverInterfaceQuery {
public:
    bool IsPointerOverInterface(int pointerId) const override {
        return engine::Input::State().IsPointerOverInterface(pointerId);
    }
};
// The query holds no state, so one shared instance serves every call.
const InstalledInterfaceQuery kInterfaceQuery;

void StopEmitting(const engine::Ref<engine::ParticleSystem>& system) {
    if (system) system->Stop(false, engine::ParticleSystemStopBehavior::StopEmitting);
}

}  // namespace

// The default curve maps 0 to 0 and 1 to 1, so a speed fraction of 0.5 stays 0.5 unless a curve is
// authored.
PlayerController::PlayerController() : _speedCurve(engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f)) {}

void PlayerController::DeclareFields(engine::Fields<PlayerController>& f) {
    f("_maxTargetHorV", &PlayerController::_maxTargetHorV)("_camera", &PlayerController::_camera)(
        "_rotationView", &PlayerController::_rotationView)("_rotatonXOffset", &PlayerController::_rotatonXOffset)(
        "_movementView", &PlayerController::_movementView)("_rayCastSides", &PlayerController::_rayCastSides)(
        "_textGUI", &PlayerController::_textGUI)("_groundLayer", &PlayerController::_groundLayer)(
        "_pelvis", &PlayerController::_pelvis)("_model", &PlayerController::_model)(
        "_skateBoardModel", &PlayerController::_skateBoardModel)("_pathFollower", &PlayerController::_pathFollower)(
        "_rigidPhysic", &PlayerController::_rigidPhysic)("_leftParticules", &PlayerController::_leftParticules)(
        "_rightParticules", &PlayerController::_rightParticules)("_trails", &PlayerController::_trails)(
        "_hitParticle", &PlayerController::_hitParticle)("_pickupParticule", &PlayerController::_pickupParticule)(
        "_speedParticle", &PlayerController::_speedParticle)("_canFall", &PlayerController::_canFall)(
        "_acceleration", &PlayerController::_acceleration)("_speedCurve", &PlayerController::_speedCurve)(
        "_xOffsetSpeed", &PlayerController::_xOffsetSpeed)("_xOffsetSmoothness", &PlayerController::_xOffsetSmoothness)(
        "_maxSpeed", &PlayerController::_maxSpeed)("LookAheadIndex", &PlayerController::LookAheadIndex)(
        "InitPosition", &PlayerController::InitPosition);
}

// The handlers capture this, so each subscription has to be undone in OnDisable. The tokens and
// the relay are kept together for that.
void PlayerController::OnEnable() {
    PhysicsDetection* relay = _rigidPhysic.get();
    if (!relay) return;
    triggerToken_ = relay->TriggerContactHandler.Subscribe(
        [this](PhysicsDetection& sender, engine::Collider& other) { OnTriggerContact(sender, other); });
    collisionToken_ = relay->CollisionContactHandler.Subscribe(
        [this](PhysicsDetection& sender, const engine::Collision& collision) { OnCollisionContact(sender, collision); });
    subscribedRelay_ = relay;
}

void PlayerController::OnDisable() {
    // Unsubscribes from the relay remembered at OnEnable rather than from _rigidPhysic, so the
    // tokens go back to the event that issued them even if the field has been reassigned
    // meanwhile.
    if (PhysicsDetection* relay = subscribedRelay_.get()) {
        relay->TriggerContactHandler.Unsubscribe(triggerToken_);
        relay->CollisionContactHandler.Unsubscribe(collisionToken_);
    }
    subscribedRelay_ = nullptr;
    triggerToken_ = collisionToken_ = 0;
}

void PlayerController::Start() {
    _animController = GetComponent<AnimCharacter>();
    // Each turn segment copies its camera curve in; authored ones have a few keys.
    _camRotationCurve.Reserve(8);
    // A raw pointer into the camera's own settings; CameraStep checks _camera as well before it
    // uses this.
    _cameraTransposer = _camera ? &_camera->transposer() : nullptr;

    const std::string where = "PlayerController on \"" + std::string(gameObject()->name()) + "\": ";
    if (!_pathFollower) engine::Log::Error(where + "no track follower (_pathFollower); the rider cannot move", this);
    if (!_rigidPhysic || !_rigidPhysic->Body())
        engine::Log::Error(where + "no physics body (_rigidPhysic with a Rigidbody); the rider cannot move", this);
    if (_rayCastSides.size() != 2 || !_rayCastSides[0] || !_rayCastSides[1])
        engine::Log::Error(where + "needs two edge probes in _rayCastSides (left, right); a missing one sees no ground",
                           this);
    if (!_animController) engine::Log::Warning(where + "no AnimCharacter on the rider object", this);

    // The rider's body must never collide with its own ragdoll, which
    // overlaps it while it is animated. The layer matrix is the physics
    // world's: the body's layer stops colliding with the ragdoll's layers
    // for everything on them, so each pair is set once, not per part.
    if (_animController && _rigidPhysic) {
        const int bodyLayer = _rigidPhysic->gameObject()->layer();
        uint32_t ragdollLayers = 0;
        // Parts on the body's own layer are left out, otherwise the body's layer would stop
        // colliding with itself. The mask with 31 keeps the shift within the 32 bits. Parts on
        // layers 8, 8 and 9 give bits 8 and 9, hence two calls below instead of three.
        for (const auto& part : _animController->ragdollBodies())
            if (part && part->gameObject()->layer() != bodyLayer) ragdollLayers |= 1u << (part->gameObject()->layer() & 31);
        for (int layer = 0; layer < 32; ++layer)
            if (ragdollLayers & (1u << layer)) engine::Physics::IgnoreLayerCollision(bodyLayer, layer, true);
    }

    _distance = InitPosition;
    if (!_pathFollower) return;
    _pathFollower->SetAtDistance(InitPosition);
    const Vector3 follower = _pathFollower->transform()->position();
    const Vector3 placed{follower.x, transform()->position().y, follower.z};
    transform()->SetPosition(placed);
    // The body is moved along with the rider object, because the physics step copies the body's
    // position back onto the rider and would otherwise undo the placement. The height is the
    // rider's own from the scene, not the track's.
    if (_rigidPhysic && _rigidPhysic->Body()) _rigidPhysic->Body()->SetPosition(placed);
}

void PlayerController::StartGame() {
    if (_animController) _animController->IsIdle(false);
}

// The curve is copied, so the segment does not depend on the trigger volume staying alive.
// Progress along it is worked out in CameraStep from _distance.
void PlayerController::EnterSegment(Vector2 startEndDistance, Direction direction,
                                    const engine::AnimationCurve& curve) {
    _rotDistanceMaxMin = startEndDistance;
    _direction = direction;
    _camRotationCurve = curve;
}

// Without a level manager the run counts as continuing, so the rider also works in a scene that
// has no level.
bool PlayerController::LevelContinues() const {
    const LevelManager* level = LevelManager::Instance();
    return !level || level->IsContinue();
}

// ---------------------------------------------------------------- frame

void PlayerController::Update() {
    if (!IsGameRunnig() || !LevelContinues()) {
        // Runs again on every halted frame, so any velocity the body picks up in between is
        // cleared too.
        Stop();
        return;
    }
    const float dt = engine::Time::deltaTime();

    ReadInput();
    // With the default acceleration of 10 the speed grows by 20 per second, so it reaches the
    // default limit of 9 after 0.45 seconds. The clamp also gives 0 when the limit is 0.
    _speed = Clamp(_speed + 2.0f * _acceleration * dt, 0.0f, _maxSpeed);
    if (_pathFollower) _lookPosition = _pathFollower->NextPointDirection(LookAheadIndex);
    // Eases the lean instead of snapping it: with a frame of 0.02 s the factor is 0.1, so a lean
    // of 0 heading for 0.7 becomes 0.07 after one frame.
    _horizontalValue = Lerp(_horizontalValue, _targetHorizontalV, dt * 5.0f);
    if (_animController) {
        // _targetSpeed comes from the latest physics step, so the animation follows the
        // curve-shaped speed and not the raw ramp.
        _animController->SetVerticalValue(Clamp(SpeedFraction(_targetSpeed), 0.0f, 1.0f));
        _animController->SetHorizontalValue(Clamp(_horizontalValue, -1.0f, 1.0f));
    }
    UpdateEffects();
    CheckFall();
}

bool PlayerController::PointerOverInterface() const {
    return MorvaneNamespace::ExtensionFunctions::IsPointerOverUIMultiPlatform(&kInterfaceQuery);
}

void PlayerController::ReadInput() {
    // A press that begins over the interface never sets _isHendl, so dragging from a button onto
    // the track does not steer.
    if (engine::Input::GetMouseButtonDown() && !PointerOverInterface()) {
        _prevPosition = engine::Input::mousePosition();
        _isHendl = true;
    }
    // Letting go only straightens the lean. _tempXOffset is kept, so the rider stays at the
    // sideways position reached.
    if (engine::Input::GetMouseButtonUp()) {
        _isHendl = false;
        _targetHorizontalV = 0.0f;
        return;
    }
    if (!_isHendl || !engine::Input::GetMouseButton()) return;

    // Displacement from where the finger went down, not a per-frame delta:
    // holding it to one side keeps steering.
    const float dx = engine::Input::mousePosition().x - _prevPosition.x;
    const float fullRate = 0.1f * static_cast<float>(engine::Screen::width());
    // Full rate is reached at a tenth of the screen width: on a 1000 pixel wide screen a drag of
    // 50 gives 0.5 and one of 300 is clamped to 1. With no usable width only the sign of the drag
    // counts.
    const float c = fullRate > 0.0f ? Clamp(dx / fullRate, -1.0f, 1.0f) : (dx > 0.0f ? 1.0f : dx < 0.0f ? -1.0f : 0.0f);
    if (_canFall && !EdgeGuardAllows(dx)) return;
    if (dx == 0.0f) {
        _targetHorizontalV = 0.0f;
        return;
    }
    // The lean takes the full limit for either side, however short the drag; only the offset below
    // scales with the distance dragged.
    _targetHorizontalV = dx > 0.0f ? _maxTargetHorV : -_maxTargetHorV;
    // Accumulates while the press is held. With a rate of 0.5, a frame of 0.02 s and the default
    // speed of 2, the offset target moves by 0.02. FixedUpdate then eases _xOffset toward it.
    _tempXOffset += c * (engine::Time::deltaTime() * _xOffsetSpeed);
}

bool PlayerController::GroundUnderProbe(int side) const {
    // A negative side turns into a huge index here and fails the bounds check below.
    const size_t i = static_cast<size_t>(side);
    // A missing probe sees no ground: the rider can still fall on the
    // other one, and never steers toward the side it cannot see.
    if (i >= _rayCastSides.size() || !_rayCastSides[i]) return false;
    return engine::Physics::Raycast(_rayCastSides[i]->position(), Vector3::down(), kProbeRayLength, _groundLayer);
}

bool PlayerController::EdgeGuardAllows(float dx) const {
    // Steering is refused toward a side without ground. With only the left probe off the edge, dx
    // of 5 passes and dx of -5 does not. With both off, no dx passes, since it would have to be
    // positive and negative at once.
    return (GroundUnderProbe(0) || dx > 0.0f) && (GroundUnderProbe(1) || dx < 0.0f);
}

void PlayerController::UpdateEffects() {
    if (_targetHorizontalV != 0.0f && _onGround) {
        // The first trail stands for the whole set, so the loop runs only when that one is off
        // instead of on every steering frame.
        if (!_trails.empty() && _trails[0] && !_trails[0]->enabled())
            for (const auto& trail : _trails)
                if (trail) trail->SetEnabled(true);
        // Steering right lights the left wheels, and the other way round.
        if (_horizontalValue > 0.5f)
            for (const auto& system : _leftParticules)
                if (system && system->isStopped()) system->Play(true);
        // The threshold is compared with the eased lean, so the wheels light up shortly after
        // steering starts. With the limit at 0.7 the lean still gets past 0.5. The isStopped check
        // keeps a running effect from being started again each frame.
        if (_horizontalValue < -0.5f)
            for (const auto& system : _rightParticules)
                if (system && system->isStopped()) system->Play(true);
        return;
    }
    StopSideParticles();
    // Trails outlast the steering: going straight on the ground leaves them on, and only losing
    // the ground switches them off.
    if (!_onGround)
        for (const auto& trail : _trails)
            if (trail) trail->SetEnabled(false);
}

void PlayerController::StopSideParticles() {
    for (const auto& system : _leftParticules) StopEmitting(system);
    for (const auto& system : _rightParticules) StopEmitting(system);
}

void PlayerController::CheckFall() {
    // One grounded probe is enough to stay up. The _isFail latch makes the fall happen once,
    // although the probes go on finding nothing in later frames.
    if (_isFail || GroundUnderProbe(0) || GroundUnderProbe(1)) return;
    if (_animController) _animController->Fail(transform()->position().normalized());
    if (_hitParticle) {
        // The effect goes where the board is, or at the rider when no board model is set. The
        // board itself is hidden just after.
        const Vector3 board = _skateBoardModel ? _skateBoardModel->transform()->position() : transform()->position();
        _hitParticle->transform()->SetPosition(board + Vector3{0.0f, 0.6f, 0.0f});
        _hitParticle->Play();
    }
    if (_skateBoardModel) _skateBoardModel->SetActive(false);
    FailureStep();
}

void PlayerController::FailureStep() {
    engine::Haptics::Haptic(engine::HapticTypes::Failure);
    // Set before the level is told, so anything that reacts to the failure already sees isFail()
    // as true.
    _isFail = true;
    // A kinematic body is no longer moved by forces or gravity, so it stays put while the ragdoll
    // falls on its own.
    if (_rigidPhysic && _rigidPhysic->Body()) _rigidPhysic->Body()->SetKinematic(true);
    if (_camera && _pelvis) {
        // The camera switches to the pelvis because the rider object stops following the character
        // once it is a ragdoll.
        _camera->m_LookAt = _pelvis;
        _camera->m_Follow = _pelvis;
    }
    // The impact jolts the camera: drawn only, the run is over.
    if (_camera) _camera->noise().Impulse(kCrashShakeDegrees, kCrashShakeSeconds);
    if (LevelManager* level = LevelManager::Instance()) {
        level->LevelFailed();
    } else {
        // Without a level to end, the rider stops on its own.
        SetIsGameRunnig(false);
    }
}

// ------------------------------------------------------------- contacts

void PlayerController::OnTriggerContact(PhysicsDetection& /*sender*/, engine::Collider& other) {
    // Contacts made after the run has ended are ignored, so a body still touching volumes cannot
    // collect coins or finish.
    if (!IsGameRunnig() || !LevelContinues()) return;
    engine::GameObject* object = other.gameObject();

    // One track component per volume, the first found in this order.
    if (const auto* point = object->GetComponent<TriggerPoint>()) {
        EnterSegment(point->StartEndDistance(), point->WayDirection(), point->RotationCurve());
    } else if (const auto* skill = object->GetComponent<SkillTrigger>()) {
        // A skill index of -1 marks a zone that changes the lean limit instead of playing a trick:
        // 0.7 on a straight, 1 in a turn. The limit only affects the lean and its effects, not how
        // far the rider moves sideways.
        if (skill->SkillIndex() == -1)
            _maxTargetHorV = skill->WayDirection() == Direction::Forward ? 0.7f : 1.0f;
        else if (_animController)
            _animController->UseSkill(skill->SkillIndex());
        engine::Haptics::Haptic(engine::HapticTypes::MediumImpact);
    } else if (const auto* coin = object->GetComponent<CoinBehavour>()) {
        CollectCoin(*coin);
    }

    // Tags are checked separately from the components above, so one volume can be, for example,
    // both a skill zone and a near miss.
    if (object->CompareTag(FinishTag)) {
        if (_animController) _animController->IsIdle(true);
        engine::Haptics::Haptic(engine::HapticTypes::Success);
        if (LevelManager* level = LevelManager::Instance()) level->LevelCompleted();
    }
    if (object->CompareTag(NearTag)) StartCoroutine(NearMissRoutine());
    // The level is asked again because the finish branch may have completed it during this same
    // call; a finished run must not also crash. _isFail keeps a second crash volume from repeating
    // the failure.
    if (object->CompareTag(CrashTag) && LevelContinues() && !_isFail) {
        Vector3 away = transform()->position() - object->transform()->position();
        // Flattened so that the push points sideways away from the obstacle; Fail adds the upward
        // part itself.
        away.y = 0.0f;
        if (_animController) _animController->Fail(away.normalized());
        if (_hitParticle) {
            _hitParticle->transform()->SetPosition(transform()->position() + Vector3{0.0f, kCrashEffectHeight, 0.0f});
            _hitParticle->Play();
        }
        FailureStep();
    }
}

void PlayerController::CollectCoin(const CoinBehavour& coin) {
    if (_pickupParticule) {
        _pickupParticule->Simulate(0.0f, true, true);
        _pickupParticule->Play();
    }
    // Only whole coins count; an unusable score counts nothing.
    const float score = coin.Score();
    // Converting a float outside the range of int64_t is undefined, so NaN, infinity and anything
    // from 9.0e18 up are sorted out first. The cast drops the fraction: 2.7 becomes 2.
    const int64_t worth = std::isfinite(score) && std::fabs(score) < 9.0e18f ? static_cast<int64_t>(score) : 0;
    int64_t total = worth;
    if (LevelManager* level = LevelManager::Instance()) {
        // With 10 coins held, a score of 2.7 brings the total to 12. Without a level the total
        // shown is just this coin's worth.
        total = level->CurrentCoin() + worth;
        level->SetCurrentCoin(total);
    }
    RiderInterface::SetTotalCoins(total, true);
    // Switching the object off takes the coin out of play, so it cannot be collected twice.
    coin.gameObject()->SetActive(false);
    // The pulse depends on the running total and not on the number of pickups: a total of 12 gives
    // one, 13 does not.
    if (total % 3 == 0) engine::Haptics::Haptic(engine::HapticTypes::SoftImpact);
}

void PlayerController::OnCollisionContact(PhysicsDetection& sender, const engine::Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag(ObstacleTag)) return;
    if (collision.rigidbody) {
        Vector3 v = sender.Velocity();
        v.y = 0.0f;
        // The vertical speed is dropped before normalizing, so the kick does not depend on how
        // fast the rider goes. For a rider moving along z it is an impulse of 5 forward and 1 up.
        collision.rigidbody->AddForce((Vector3{0.0f, kObstacleLift, 0.0f} + v.normalized()) * kObstacleKick,
                                      engine::ForceMode::Impulse);
    }
    engine::Haptics::Haptic(engine::HapticTypes::MediumImpact);
}

engine::Routine PlayerController::NearMissRoutine() {
    if (_textGUI) _textGUI->SetEnabled(true);
    co_await MorvaneNamespace::BetterWaitForSeconds::Wait(kNearMissLabelSeconds);
    if (_textGUI) _textGUI->SetEnabled(false);
}

// The press is tested before the first wait, so one made in the frame the routine starts already
// counts.
engine::Routine PlayerController::Tutorial() {
    while (!engine::Input::GetMouseButtonDown()) co_await engine::NextFrame{};
    engine::Time::SetTimeScale(1.0f);
    RiderInterface::HideTapTutorial();
}

void PlayerController::Stop() {
    if (_rigidPhysic && _rigidPhysic->Body()) _rigidPhysic->Body()->SetVelocity(Vector3::zero());
    if (_animController) _animController->SetVerticalValue(0.0f);
    StopSideParticles();
    StopEmitting(_speedParticle);
}

// ---------------------------------------------------------- physics step

void PlayerController::FixedUpdate() {
    // Speed and offset are computed after the move, so each step travels with the values of the
    // step before. The camera comes last and sees the distance just reached.
    const float dt = engine::Time::fixedDeltaTime();
    engine::Rigidbody* body = _rigidPhysic ? _rigidPhysic->Body() : nullptr;

    if (IsGameRunnig() && _pathFollower && body) {
        // The ground test is made from the model, apart from the edge probes: it decides about
        // trails and wheel effects, not about falling.
        _onGround = _model && engine::Physics::Raycast(_model->position(), Vector3::down(), kGroundRayLength,
                                                       _groundLayer);
        _pathFollower->UpdateHandle(dt);
        _distance = _pathFollower->Distance();
        const engine::Transform* follower = _pathFollower->transform();
        // The follower's right axis points across the track, so the offset keeps its meaning
        // through turns.
        const Vector3 target = follower->position() + follower->right() * _xOffset;
        // Only the horizontal position is imposed; height stays under physics.
        body->MovePosition({target.x, body->position().y, target.z});
    }

    // The curve works on fractions of the limit: a speed of 4.5 with a limit of 9 is looked up at
    // 0.5, and the result is scaled back by 9.
    _targetSpeed = _speedCurve.Evaluate(SpeedFraction(_speed)) * _maxSpeed;
    if (_pathFollower) _pathFollower->SetSpeed(_targetSpeed);
    // With a limit of 9 the effect starts above 3.6. With a limit of 0 the fraction is 0, so it
    // does not start.
    if (SpeedFraction(_targetSpeed) > 0.4f && _speedParticle && _speedParticle->isStopped()) _speedParticle->Play();
    _xOffset = Lerp(_xOffset, _tempXOffset, dt * _xOffsetSmoothness);

    if (body) transform()->SetPosition(body->position());
    // The look direction is zero until the first frame has read it from the track, and a zero
    // vector gives no rotation to turn to.
    if (_lookPosition != Vector3::zero())
        transform()->SetRotation(
            Quaternion::Slerp(transform()->rotation(), Quaternion::LookRotation(_lookPosition, Vector3::up()), dt * 8.0f));
    CameraStep(dt);
}

void PlayerController::CameraStep(float dt) {
    if (!_camera || !_cameraTransposer) return;
    _cameraFollowOffset = _cameraTransposer->m_FollowOffset;
    _cameraView = _camera->m_Lens.FieldOfView;

    float& fov = _cameraView;
    if (_direction != Direction::Forward) {
        // The further the view is above its goal, the faster it closes in. From 80 toward 60 with
        // a step of 0.02 s the factor is about 0.053, so the view drops to about 78.9. The check
        // keeps the division away from zero.
        if (_rotationView > 0.0f) fov = Lerp(fov, _rotationView, 2.0f * (fov / _rotationView) * dt);
    } else if (_targetSpeed >= 0.5f * _maxSpeed) {
        // On a straight the view changes only from half the top speed upward; below that it holds
        // its last value.
        if (_movementView != 0.0f) fov = Lerp(fov, _movementView, 2.0f * std::fabs(fov / _movementView) * dt);
    }
    _camera->m_Lens.FieldOfView = fov;

    // While running the camera eases in slowly, from -2.59 to about -2.54 in a first step of 0.02
    // s; when the game is not running it snaps to the idle distance.
    _cameraFollowOffset.z =
        IsGameRunnig() ? Lerp(_cameraFollowOffset.z, kRunningCameraDistance, dt) : kIdleCameraDistance;
    // Uses the swing computed at the end of the previous step, since _cameraOffsetX is updated
    // below.
    _cameraFollowOffset.x = _rotatonXOffset * _cameraOffsetX;
    _cameraTransposer->m_FollowOffset = _cameraFollowOffset;

    if (_direction != Direction::Forward) {
        // For a segment from 100 to 140, a distance of 110 gives a progress of 0.25. Left is -1,
        // so the minus sign below turns a curve value of 0.5 into a swing of +0.5, and into -0.5
        // for Right.
        const float p = ExtensionMethods::ReMapping(_distance, _rotDistanceMaxMin.x, _rotDistanceMaxMin.y, 0.0f, 1.0f);
        // A segment of no length has no progress; the swing holds.
        if (std::isfinite(p)) _cameraOffsetX = -(_camRotationCurve.Evaluate(p) * static_cast<float>(_direction));
    } else {
        // Back on a straight the swing fades toward zero over several steps, so leaving a turn
        // does not make the camera jump.
        _cameraOffsetX = engine::Mathf::SmoothStep(_cameraOffsetX, 0.0f, dt * 8.0f);
    }
}
