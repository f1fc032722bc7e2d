/*
 * Drives a skater along the track by writing its throttle and steering every physics step.
 * FixedUpdate takes speed and progress from the two sibling components, turns them into a target
 * point, and derives the inputs through SpeedShare and SteerToward. If a sibling or the track is
 * missing, it returns before writing any input.
 */
#include "game/track/support_controller.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "game/track/player_position.h"
#include "game/track/skater_controller.h"

using engine::Vector3;
namespace Mathf = engine::Mathf;

ENGINE_REGISTER_COMPONENT(SupportController);

void SupportController::Awake() {
    _controller = GetComponent<SkaterController>();
    _playerPosition = GetComponent<PlayerPosition>();
    if (!_controller) engine::Log::Error("Support Controller needs a Skater Controller on its object!", gameObject());
    if (!_playerPosition) engine::Log::Error("Support Controller needs a Player Position on its object!", gameObject());
}

float SupportController::SpeedShare(float angle, float lookAngleSpeedFactor) {
    // No slowing band at all: only a target dead ahead allows full speed.
    if (!(lookAngleSpeedFactor > 0.0f)) return angle == 0.0f ? 1.0f : 0.0f;
    // With a factor of 90, an angle of 45 on either side gives 1 − 45 / 90 = 0.5, and 120 is
    // clamped to 90 and gives 0.
    const float c = Mathf::Clamp(std::fabs(angle), 0.0f, lookAngleSpeedFactor);
    return Mathf::Clamp01(std::fabs(1.0f - c / lookAngleSpeedFactor));
}

float SupportController::SteerToward(Vector3 local, float maxSteerAngle) {
    // A skater that cannot steer is given no steering.
    if (!(maxSteerAngle > 0.0f)) return 0.0f;
    // The bearing to the target is converted from radians to degrees and divided by the steering
    // limit. With a limit of 30, a target 15 degrees to the right gives 0.5 and one at 60 degrees
    // is held at 1.
    return Mathf::Clamp(std::atan2(local.x, local.z) * 57.29578f / maxSteerAngle, -1.0f, 1.0f);
}

void SupportController::FixedUpdate() {
    SkaterController* skater = _controller.get();
    PlayerPosition* progress = _playerPosition.get();
    if (!skater || !progress) return;
    engine::SplineComponent* spline = progress->Spline();
    if (!spline) return;
    const engine::SplinePath& path = spline->path();

    const float speed = skater->VelocityF();
    const float distance = progress->ProgressDistance();
    // With an offset of 5 and a factor of 0.2, a skater at speed 10 looks 5 + 2 = 7 units past its
    // progress.
    _targetPoints[0] =
        path.PointAndDirectionAtDistance(distance + _lookAheadTargetOffset1 + _lookAheadTargetFactor1 * speed);
    _targetPoints[1] =
        path.PointAndDirectionAtDistance(distance + _lookAheadTargetOffset2 + _lookAheadTargetFactor2 * speed);
    _targetPoint = (_targetPoints[0].position + _targetPoints[1].position) * 0.5f;

    const Vector3 local = transform()->InverseTransformPoint(_targetPoint);
    // Signed angle about world up from the local forward to the target.
    const Vector3 forward = Vector3::forward();
    float angle = Vector3::Angle(forward, local);
    if (Vector3::Dot(Vector3::up(), Vector3::Cross(forward, local)) < 0.0f) angle = -angle;

    const engine::Vector2 range = skater->SpeedMinMax();
    const float share = SpeedShare(angle, _lookAngleSpeedFactor);
    const float desired = Mathf::Clamp(range.x + share * (range.y - range.x), range.x, range.y);
    const float gain = desired < speed ? _brakeSensitivity : _accelSensitivity;
    // With a range of 5 to 15 and a share of 0.5 the desired speed is 10; at speed 8 and a gain of
    // 0.25 the throttle is 0.5.
    _vertical = Mathf::Clamp((desired - speed) * gain, 0.0f, 1.0f);

    const float steer = SteerToward(local, skater->MaxSteerAngle());
    // Limits how fast the steering may change: a sensitivity of 2 at a 0.02 s step allows 0.04, so
    // going from straight to full takes 25 steps.
    _horizontal = Mathf::MoveTowards(_horizontal, steer, _setSteerAngleSensitivity * engine::Time::fixedDeltaTime());

    skater->SetSpeed(_vertical);
    skater->SetSteering(_horizontal);
}
