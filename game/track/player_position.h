#pragma once
// How far along the level's track a skater has got. The progress waypoint
// is moved forward along the track, never back, whenever the skater has
// passed it (it lies behind the skater along the track's direction), until
// it is level with the skater or ahead again. The distance keeps growing
// lap after lap; the track lookups fold it onto the loop.
#include "engine/core/field_codecs.h"
#include "engine/path/path_waypoint.h"
#include "engine/path/spline_component.h"

class SkaterController;

class PlayerPosition : public engine::Component {
    ENGINE_COMPONENT(PlayerPosition)
public:
    PlayerPosition() = default;

    // The smallest advance of the waypoint per try, world units.
    static constexpr float kMinStep = 0.5f;

    const engine::PathWaypoint& ProgressWayPoint() const { return _progressWayPoint; }
    float ProgressDistance() const { return _progressDistance; }
    // The level's track, or null without one.
    engine::SplineComponent* Spline() const;

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

private:
    // Whether the waypoint lies level with `position` or ahead of it.
    bool WaypointAhead(engine::Vector3 position) const;

    engine::Ref<SkaterController> _stakerController;
    engine::PathWaypoint _progressWayPoint;
    float _progressDistance = 0.0f;
    bool _placed = false;
};
