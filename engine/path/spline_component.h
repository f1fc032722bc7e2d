#pragma once
// A track spline as a scene component: the closed path through authored
// control points. The points (and optional up hints, one per point) are
// in the object's local frame and are baked into world space when the
// path is first needed (at Awake at the latest), so a level can place and
// turn its track as one object. Moving the object afterwards does not move
// the path; call Rebuild() for that.
//
// Authored: "_controlPoints": [[x, y, z], ...], "_upHints": [[x, y, z], ...].
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/path/spline_path.h"

namespace engine {

class SplineComponent : public Component {
    ENGINE_COMPONENT(SplineComponent)
public:
    SplineComponent() = default;

    // The world-space path; built on first use. Empty (length 0) when the
    // authored points cannot make one, which is reported to the log.
    const SplinePath& path();
    float Length() { return path().Length(); }

    // Replaces the control points (local frame) and rebuilds. Returns false,
    // keeping the previous path, when they cannot make one.
    bool SetControlPoints(std::vector<Vector3> points, std::vector<Vector3> upHints = {});
    // Bakes the current control points with the object's current pose.
    bool Rebuild();

    const std::vector<Vector3>& controlPoints() const { return _controlPoints; }
    const std::vector<Vector3>& upHints() const { return _upHints; }

    static void DeclareFields(Fields<SplineComponent>& f) {
        f("_controlPoints", &SplineComponent::_controlPoints)("_upHints", &SplineComponent::_upHints);
    }

protected:
    void Awake() override;

private:
    std::vector<Vector3> _controlPoints;
    std::vector<Vector3> _upHints;

    SplinePath path_;
    bool built_ = false;
};

}  // namespace engine
