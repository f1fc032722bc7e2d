/*
 * Builds each stretch in two passes, its own start in Awake and its end in Start.
 */
#include "game/riding/trigger_point.h"

#include "engine/core/component_registry.h"
#include "engine/math/animation_curve_field.h"

ENGINE_REGISTER_COMPONENT(TriggerPoint);

void TriggerPoint::DeclareFields(engine::Fields<TriggerPoint>& f) {
    f("_isStartPoint", &TriggerPoint::_isStartPoint)("_nextPoint", &TriggerPoint::_nextPoint)(
        "_distance", &TriggerPoint::_distance)("_wayDirection", &TriggerPoint::_wayDirection)(
        "_rotationCurve", &TriggerPoint::_rotationCurve);
}

// Both ends begin equal, so a point without a next one keeps an empty stretch; starts at 10 and 35
// give the first (10, 35).
void TriggerPoint::Awake() { _startEndDistance = {_distance, _distance}; }

void TriggerPoint::Start() {
    if (_nextPoint) _startEndDistance.y = _nextPoint->StartEndDistance().x;
}
