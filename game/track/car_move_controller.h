#pragma once
// A car that drives a stretch of a spline once released: from its current
// distance it moves `_speed` world units per second along the spline for
// `_durationTime` seconds of game time, then stops where it is. Each
// release restarts the timer; the car carries on from where it stopped.
//
// Every driving frame it stands on whatever lies up to 5 units below the
// spline point (plus `_offset`), and takes the spline's upright frame
// turned by `_rotateOffset`.
#include "engine/core/field_codecs.h"
#include "engine/math/quaternion.h"
#include "engine/path/spline_component.h"

class CarMoveController : public engine::Component {
    ENGINE_COMPONENT(CarMoveController)
public:
    CarMoveController() = default;

    // Releases the car (bound to scene events; CarMoveTrigger calls it).
    void ILikeThatMoveItMoveIt();

    bool CanMove() const { return _canMove; }
    float CurrentDistance() const { return _currentDistance; }

    static constexpr float kGroundProbeLength = 5.0f;

    static void DeclareFields(engine::Fields<CarMoveController>& f) {
        f("_offset", &CarMoveController::_offset)("_rotateOffset", &CarMoveController::_rotateOffset)(
            "_spline", &CarMoveController::_spline)("_speed", &CarMoveController::_speed)(
            "_distance", &CarMoveController::_distance)("_durationTime", &CarMoveController::_durationTime);
    }

protected:
    void Start() override;
    void Update() override;

private:
    void Drive(const engine::SplinePath& path);

    float _currentTime = 0.0f;
    float _currentDistance = 0.0f;
    bool _canMove = false;
    engine::Vector3 _offset;
    engine::Vector3 _rotateOffset;
    engine::Ref<engine::SplineComponent> _spline;
    float _speed = 0.0f;
    float _distance = 0.0f;
    float _durationTime = 5.0f;
};
