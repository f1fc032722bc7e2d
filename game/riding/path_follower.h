#pragma once
// The track follower: a scene object carried along the level's track by
// distance. It has no hooks of its own beyond taking the track; the rider
// advances it from its physics step. Its frame is upright: forward along
// the direction of travel, right across the track to the rider's right.
//
// Speed is a speed value, not a distance per second: each advance moves
// the follower by Lerp(d, d + speed, 2 × step) − d, so 2 × speed units per
// second while the step stays under half a second.
#include "engine/core/field_codecs.h"
#include "engine/math/quaternion.h"
#include "engine/path/spline_component.h"

class PathFollower : public engine::Component {
    ENGINE_COMPONENT(PathFollower)
public:
    PathFollower() = default;

    engine::SplineComponent* Spline() const { return _spline.get(); }
    float Distance() const { return _pathDistance; }
    // Read from the track every time; 0 without one.
    float Length() const { return _spline ? _spline->Length() : 0.0f; }

    // Advances by the current speed over a step of `time` seconds, wraps
    // onto the loop, then places and orients the follower.
    void UpdateHandle(float time);
    // Moves to the point at `distance` (stored as its remainder by the
    // length); the orientation is left as it is.
    void SetAtDistance(float distance);
    // Moves to the track point nearest to `position`, placed and oriented.
    void SetPosition(engine::Vector3 position);
    void ModDistance();
    // Track direction / rider frame `nextIndex` world units ahead.
    engine::Vector3 NextPointDirection(float nextIndex) const;
    engine::Quaternion NextPointRotation(float nextIndex) const;
    void SetSpeed(float value) { _speed = value; }
    float speed() const { return _speed; }

    static void DeclareFields(engine::Fields<PathFollower>& f) {
        f("_speed", &PathFollower::_speed)("_pathDistance", &PathFollower::_pathDistance);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    // Takes the level's track when it does not hold one yet.
    bool TakeSpline();
    void Place();
    static engine::Quaternion Upright(engine::Quaternion trackRotation);

    float _speed = 0.0f;
    float _pathDistance = 0.0f;
    engine::Ref<engine::SplineComponent> _spline;
};
