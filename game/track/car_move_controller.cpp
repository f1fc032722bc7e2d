#include "game/track/car_move_controller.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"

using engine::Quaternion;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(CarMoveController);

void CarMoveController::Start() {
    _currentDistance = _distance;
    if (!_spline) engine::Log::Warning("Unassigned spline in Car Move Controller!", gameObject());
}

void CarMoveController::ILikeThatMoveItMoveIt() {
    _canMove = true;
    _currentTime = engine::Time::time();
}

void CarMoveController::Update() {
    if (!_canMove) return;
    if (_spline) Drive(_spline->path());
    if (engine::Time::time() - _currentTime >= _durationTime) _canMove = false;
}

void CarMoveController::Drive(const engine::SplinePath& path) {
    static const Quaternion kRoll = Quaternion::Euler(0.0f, 0.0f, 90.0f);

    // Kept folded onto the loop so a car that drives for a long time keeps
    // its precision.
    _currentDistance = path.FoldDistance(_currentDistance + _speed * engine::Time::deltaTime());
    Vector3 position;
    Quaternion onTrack;
    path.PoseAtDistance(_currentDistance, position, onTrack);  // one lookup for both
    position += _offset;

    // Solid ground only: trigger volumes on or around the car (its own crash
    // zone, say) must not lift it.
    engine::RaycastHit hit;
    if (engine::Physics::Raycast(position, Vector3::down(), kGroundProbeLength, engine::Physics::AllLayers, hit))
        position.y = hit.point.y;

    const Quaternion rotation = onTrack * kRoll * Quaternion::Euler(_rotateOffset);
    transform()->SetPositionAndRotation(position, rotation);
}
