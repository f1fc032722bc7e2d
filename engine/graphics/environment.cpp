/*
 * Holds the look of the surroundings and turns a viewing direction into a sun direction. Awake
 * brings the loaded field values into range once; the setters store their arguments as given, so
 * later callers keep the ranges themselves. Enabling and disabling add and remove the component in
 * the render registry, which the static lookup asks for the one in force.
 */
#include "engine/graphics/environment.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/runtime.h"
#include "engine/graphics/render_registry.h"
#include "engine/math/mathf.h"

namespace engine {

void Environment::DeclareFields(Fields<Environment>& f) {
    f("_skyZenith", &Environment::_skyZenith)("_skyHorizon", &Environment::_skyHorizon)(
        "_fogColor", &Environment::_fogColor)("_groundColor", &Environment::_groundColor)(
        "_groundColor2", &Environment::_groundColor2)("_groundPattern", &Environment::_groundPattern)(
        "_groundHeight", &Environment::_groundHeight)("_fogStart", &Environment::_fogStart)(
        "_fogEnd", &Environment::_fogEnd)("_sunColor", &Environment::_sunColor)(
        "_sunIntensity", &Environment::_sunIntensity)("_sunElevation", &Environment::_sunElevation)(
        "_sunAzimuth", &Environment::_sunAzimuth)("_ambientSky", &Environment::_ambientSky)(
        "_ambientGround", &Environment::_ambientGround)("_shadowStrength", &Environment::_shadowStrength)(
        "_drawDistance", &Environment::_drawDistance);
}
ENGINE_REGISTER_COMPONENT(Environment);

void Environment::Awake() {
    // An authored fog colour differs from the default; without one the fog
    // takes the horizon's colour whatever the sky is.
    const Color defaultFog{0.78f, 0.86f, 0.94f, 1};
    // Compared by value, so authoring exactly the default colour counts as authoring none.
    _hasFogColor = !(_fogColor == defaultFog);
    // Numbers that would break drawing are brought into range.
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    // The finite check comes first because std::clamp would hand a NaN back unchanged.
    _fogStart = std::max(0.0f, finite(_fogStart, 70.0f));
    // Must follow the cleaning of the start, which it builds on: start 300 with end 240 gives end
    // 301.
    _fogEnd = std::max(_fogStart + 1.0f, finite(_fogEnd, 240.0f));
    _drawDistance = std::clamp(finite(_drawDistance, 260.0f), 10.0f, 5000.0f);
    _shadowStrength = std::clamp(finite(_shadowStrength, 0.6f), 0.0f, 1.0f);
    _sunIntensity = std::max(0.0f, finite(_sunIntensity, 1.0f));
    _sunElevation = std::clamp(finite(_sunElevation, 42.0f), 5.0f, 90.0f);
    _sunAzimuth = finite(_sunAzimuth, 0.0f);
    _groundHeight = finite(_groundHeight, -0.6f);
}

Vector3 Environment::SunDirection(Vector3 viewForward) const {
    Vector3 ahead{viewForward.x, 0.0f, viewForward.z};
    // Looking straight up or down leaves almost no horizontal part to normalize, so world forward
    // stands in.
    ahead = ahead.sqrMagnitude() > 1e-8f ? ahead.normalized() : Vector3::forward();
    // Left-handed, y up: right of "ahead" is up × ahead.
    const Vector3 right = Vector3::Cross(Vector3::up(), ahead);
    const float elevation = _sunElevation * Mathf::Deg2Rad, azimuth = _sunAzimuth * Mathf::Deg2Rad;
    // At elevation 30 and azimuth 90 this is 0 ahead, 0.87 right and 0.5 up; negated below, the
    // light travels left and down.
    const Vector3 toSun = ahead * (std::cos(elevation) * std::cos(azimuth)) +
                          right * (std::cos(elevation) * std::sin(azimuth)) + Vector3::up() * std::sin(elevation);
    return (toSun * -1.0f).normalized();
}

Environment* Environment::current() {
    if (!Runtime::HasCurrent()) return nullptr;
    auto* registry = Runtime::Current().FindService<RenderRegistry>();
    return registry ? registry->environment() : nullptr;
}

void Environment::OnEnable() { Runtime::Current().Service<RenderRegistry>().Add(this); }
void Environment::OnDisable() {
    if (auto* r = Runtime::Current().FindService<RenderRegistry>()) r->Remove(this);
}

}  // namespace engine
