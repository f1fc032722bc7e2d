/*
 * Carries local control points and up hints into world space and builds the path from them. The
 * baked path stays as it is until Rebuild runs again, which SetControlPoints does itself.
 */
#include "engine/path/spline_component.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SplineComponent);

void SplineComponent::Awake() {
    if (!built_) Rebuild();
}

const SplinePath& SplineComponent::path() {
    if (!built_) Rebuild();
    return path_;
}

bool SplineComponent::SetControlPoints(std::vector<Vector3> points, std::vector<Vector3> upHints) {
    _controlPoints = std::move(points);
    _upHints = std::move(upHints);
    return Rebuild();
}

bool SplineComponent::Rebuild() {
    // Set before the outcome is known, so points that cannot make a path are logged once and not
    // again on each path() call. Build leaves path_ untouched when it fails.
    built_ = true;
    std::vector<Vector3> world;
    std::vector<Vector3> ups;
    world.reserve(_controlPoints.size());
    ups.reserve(_upHints.size());
    const Transform* frame = gameObject() ? transform() : nullptr;
    for (const Vector3& p : _controlPoints) world.push_back(frame ? frame->TransformPoint(p) : p);
    for (const Vector3& u : _upHints) ups.push_back(frame ? frame->TransformDirection(u) : u);

    std::string error;
    if (path_.Build(world, ups, &error)) return true;
    const std::string owner = gameObject() ? std::string(gameObject()->name()) : std::string("(no object)");
    Log::Error("SplineComponent on \"" + owner + "\": " + error + "; the track keeps its previous shape", this);
    return false;
}

}  // namespace engine
