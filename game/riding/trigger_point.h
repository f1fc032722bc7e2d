#pragma once
// A trigger volume that starts a stretch of track: the rider entering it
// takes the stretch's turn direction, its camera swing and its
// (start, end) distance, the end being where the next point starts.
#include "engine/core/field_codecs.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector2.h"
#include "game/riding/direction.h"

class TriggerPoint : public engine::Component {
    ENGINE_COMPONENT(TriggerPoint)
public:
    TriggerPoint() = default;

    bool IsStartPoint() const { return _isStartPoint; }
    Direction WayDirection() const { return _wayDirection; }
    const engine::AnimationCurve& RotationCurve() const { return _rotationCurve; }
    TriggerPoint* NextPoint() const { return _nextPoint.get(); }
    engine::Vector2 StartEndDistance() const { return _startEndDistance; }

    static void DeclareFields(engine::Fields<TriggerPoint>& f);

protected:
    void Awake() override;
    // Every point has its start by now, so the next one's can be read.
    void Start() override;

private:
    engine::Vector2 _startEndDistance;
    bool _isStartPoint = false;
    engine::Ref<TriggerPoint> _nextPoint;
    float _distance = 0.0f;
    Direction _wayDirection = Direction::Forward;
    engine::AnimationCurve _rotationCurve;
};
