#pragma once
// The opponent's driver. Every physics step it picks two points ahead of
// the skater's progress on the track (further ahead the faster it goes),
// steers at their midpoint and throttles toward a desired speed: the
// skater's maximum when that point is dead ahead, falling to its minimum
// as the point swings `_lookAngleSpeedFactor` degrees or more to a side.
// Too fast means no throttle; there is no brake.
#include <array>

#include "engine/core/field_codecs.h"
#include "engine/path/path_waypoint.h"

class PlayerPosition;
class SkaterController;

class SupportController : public engine::Component {
    ENGINE_COMPONENT(SupportController)
public:
    SupportController() = default;

    engine::Vector3 TargetPoint() const { return _targetPoint; }
    const std::array<engine::PathWaypoint, 2>& TargetPoints() const { return _targetPoints; }
    float SteerAngleSensitivity() const { return _setSteerAngleSensitivity; }
    // The inputs last written to the skater: steering −1 to 1, throttle 0 to 1.
    float Horizontal() const { return _horizontal; }
    float Vertical() const { return _vertical; }

    static void DeclareFields(engine::Fields<SupportController>& f) {
        f("_accelSensitivity", &SupportController::_accelSensitivity)(
            "_brakeSensitivity", &SupportController::_brakeSensitivity)(
            "_lookAheadTargetOffset1", &SupportController::_lookAheadTargetOffset1)(
            "_lookAheadTargetOffset2", &SupportController::_lookAheadTargetOffset2)(
            "_lookAheadTargetFactor1", &SupportController::_lookAheadTargetFactor1)(
            "_lookAheadTargetFactor2", &SupportController::_lookAheadTargetFactor2)(
            "_setSteerAngleSensitivity", &SupportController::_setSteerAngleSensitivity)(
            "_lookAngleSpeedFactor", &SupportController::_lookAngleSpeedFactor);
    }

    // The share of the speed range (0 at the minimum, 1 at the maximum) a
    // target `angle` degrees off the heading allows.
    static float SpeedShare(float angle, float lookAngleSpeedFactor);
    // The steering (−1 to 1) that points a skater of `maxSteerAngle` at a
    // target at `local` in its own frame.
    static float SteerToward(engine::Vector3 local, float maxSteerAngle);

protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    float _horizontal = 0.0f;
    float _vertical = 0.0f;
    engine::Ref<SkaterController> _controller;
    engine::Ref<PlayerPosition> _playerPosition;
    float _accelSensitivity = 0.0f;
    float _brakeSensitivity = 0.0f;
    float _lookAheadTargetOffset1 = 0.0f;
    float _lookAheadTargetOffset2 = 0.0f;
    float _lookAheadTargetFactor1 = 0.0f;
    float _lookAheadTargetFactor2 = 0.0f;
    float _setSteerAngleSensitivity = 0.0f;
    float _lookAngleSpeedFactor = 0.0f;
    engine::Vector3 _targetPoint;
    std::array<engine::PathWaypoint, 2> _targetPoints{};
};
