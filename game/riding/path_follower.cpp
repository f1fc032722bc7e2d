/*
 * Turns a distance along the level's track into a position and an upright orientation. The moves
 * store a distance, wrap it and sample the spline, while the look-ahead queries sample further on
 * and change nothing. The spline comes from the level's spline manager, and each move asks again
 * until one is held.
 */
#include "game/riding/path_follower.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "game/riding/spline_manager.h"

using engine::Mathf::Lerp;
using engine::Quaternion;
using engine::Vector3;

ENGINE_REGISTER_COMPONENT(PathFollower);

// Taking the track at creation as well as on the first frame lets a rider
// place itself on its own first frame, whichever first-frame hook runs first.
void PathFollower::Awake() { TakeSpline(); }

void PathFollower::Start() {
    if (TakeSpline()) transform()->SetPosition(_spline->path().PointAtDistance(_pathDistance));
}

// A track already held is kept. On false the caller must not touch _spline.
bool PathFollower::TakeSpline() {
    if (_spline) return true;
    if (SplineManager* manager = SplineManager::Instance()) _spline = manager->Spline();
    return _spline != nullptr;
}

Quaternion PathFollower::Upright(Quaternion trackRotation) {
    static const Quaternion kRoll = Quaternion::Euler(0.0f, 0.0f, 90.0f);
    return trackRotation * kRoll;
}

void PathFollower::ModDistance() {
    const float length = Length();
    // On a track of 100, a distance of 250 becomes 50. Without a length the distance is left
    // alone, since fmod by zero gives NaN.
    if (length > 0.0f) _pathDistance = std::fmod(_pathDistance, length);
}

void PathFollower::Place() {
    Vector3 point;
    Quaternion rotation;
    _spline->path().PoseAtDistance(_pathDistance, point, rotation);
    transform()->SetPositionAndRotation(point, Upright(rotation));
}

void PathFollower::UpdateHandle(float time) {
    if (!TakeSpline()) return;
    _pathDistance = Lerp(_pathDistance, _pathDistance + _speed, 2.0f * time);
    ModDistance();
    Place();
}

void PathFollower::SetAtDistance(float distance) {
    // Stored before the track check, so Start can still place the follower from it once a track
    // exists.
    _pathDistance = distance;
    if (!TakeSpline()) return;
    ModDistance();
    transform()->SetPosition(_spline->path().PointAtDistance(_pathDistance));
}

void PathFollower::SetPosition(Vector3 position) {
    if (!TakeSpline()) return;
    _pathDistance = _spline->path().ClosestDistance(position);
    ModDistance();
    Place();
}

// Being const, it cannot fetch the track; until one is held the answer is plain forward.
Vector3 PathFollower::NextPointDirection(float nextIndex) const {
    if (!_spline) return Vector3::forward();
    return _spline->path().DirectionAtDistance(_pathDistance + nextIndex);
}

Quaternion PathFollower::NextPointRotation(float nextIndex) const {
    if (!_spline) return Quaternion::identity();
    return Upright(_spline->path().RotationAtDistance(_pathDistance + nextIndex));
}
