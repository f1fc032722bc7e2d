/*
 * Tracks progress by walking a waypoint along the level's spline. Start seeds the distance from
 * the spline point closest to the skater, FixedUpdate advances it, and the driver reads the result
 * through the getters. If Start finds no track, the waypoint never moves, because FixedUpdate
 * returns at its first check.
 */
#include "game/track/player_position.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "game/riding/spline_manager.h"
#include "game/track/skater_controller.h"

using engine::Vector3;

ENGINE_REGISTER_COMPONENT(PlayerPosition);

engine::SplineComponent* PlayerPosition::Spline() const {
    SplineManager* manager = SplineManager::Instance();
    return manager ? manager->Spline() : nullptr;
}

void PlayerPosition::Awake() {
    _stakerController = GetComponent<SkaterController>();
    if (!_stakerController)
        engine::Log::Error("Player Position needs a Skater Controller on its object!", gameObject());
}

void PlayerPosition::Start() {
    engine::SplineComponent* spline = Spline();
    if (!spline) {
        engine::Log::Error("Player Position found no level track (SplineManager)!", gameObject());
        return;
    }
    const engine::SplinePath& path = spline->path();
    _progressDistance = path.ClosestDistance(transform()->position());
    _progressWayPoint = path.PointAndDirectionAtDistance(_progressDistance);
    _placed = true;
}

// Projects the offset from the position to the waypoint onto the track direction, so only the part
// along the track decides and a sideways distance has no effect. Zero, exactly level, counts as
// ahead and stops the advance.
bool PlayerPosition::WaypointAhead(Vector3 position) const {
    return Vector3::Dot(_progressWayPoint.position - position, _progressWayPoint.direction) >= 0.0f;
}

void PlayerPosition::FixedUpdate() {
    if (!_placed) return;
    engine::SplineComponent* spline = Spline();
    if (!spline) return;
    const engine::SplinePath& path = spline->path();
    const Vector3 position = transform()->position();
    if (WaypointAhead(position)) return;

    const float speed = _stakerController ? _stakerController->VelocityF() : 0.0f;
    // At 30 units per second and a physics step of 0.02 s this gives 0.6, while 10 units per
    // second gives 0.2 and is raised to 0.5. The floor also keeps the divisor below above zero for
    // a standing skater.
    const float step = std::max(kMinStep, speed * engine::Time::fixedDeltaTime());
    // Within a lap the waypoint comes level again on any closed track; a
    // skater far off the track gets no more than one lap per step.
    const int bound = static_cast<int>(std::ceil(path.Length() / step)) + 1;
    for (int i = 0; i < bound; ++i) {
        _progressDistance += step;
        _progressWayPoint = path.PointAndDirectionAtDistance(_progressDistance);
        if (WaypointAhead(position)) break;
    }
}
