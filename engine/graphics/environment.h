#pragma once
// The look of the world around the scene: a sky from zenith to horizon,
// the ground that stretches beyond everything drawn, fog toward the
// horizon, the sun, light from the sky, shadows and how far away things
// are still drawn. One environment is in force at a time: the most
// recently enabled one (a level brings its own and takes it away again).
//
// The sun is placed relative to where the camera looks (elevation above
// the horizon, azimuth from straight ahead, positive to the right), so on
// a track that winds every way the lit side and the shadows stay the same
// on screen.
//
// Authored: "_skyZenith", "_skyHorizon", "_fogColor" (default: the
// horizon), "_groundColor" and "_groundColor2" with "_groundPattern"
// (0 plain, 1 grass, 2 paving, 3 water, 4 sand), "_groundHeight",
// "_fogStart", "_fogEnd", "_sunColor", "_sunIntensity", "_sunElevation",
// "_sunAzimuth", "_ambientSky", "_ambientGround", "_shadowStrength",
// "_drawDistance".
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"

namespace engine {

enum class GroundPattern : int32_t { Plain = 0, Grass = 1, Paving = 2, Water = 3, Sand = 4 };

class Environment : public Component {
    ENGINE_COMPONENT(Environment)
public:
    Environment() = default;

    Color skyZenith() const { return _skyZenith; }
    Color skyHorizon() const { return _skyHorizon; }
    Color fogColor() const { return _hasFogColor ? _fogColor : _skyHorizon; }
    Color groundColor() const { return _groundColor; }
    Color groundColor2() const { return _groundColor2; }
    GroundPattern groundPattern() const { return _groundPattern; }
    float groundHeight() const { return _groundHeight; }
    float fogStart() const { return _fogStart; }
    float fogEnd() const { return _fogEnd; }
    Color sunColor() const { return _sunColor; }
    float sunIntensity() const { return _sunIntensity; }
    Color ambientSky() const { return _ambientSky; }
    Color ambientGround() const { return _ambientGround; }
    float shadowStrength() const { return _shadowStrength; }
    float drawDistance() const { return _drawDistance; }

    void SetSky(Color zenith, Color horizon) {
        _skyZenith = zenith;
        _skyHorizon = horizon;
    }
    void SetGround(Color a, Color b, GroundPattern pattern, float height) {
        _groundColor = a;
        _groundColor2 = b;
        _groundPattern = pattern;
        _groundHeight = height;
    }
    void SetFog(Color color, float start, float end) {
        _fogColor = color;
        _hasFogColor = true;
        _fogStart = start;
        _fogEnd = end;
    }
    void SetSun(Color color, float intensity, float elevationDegrees, float azimuthDegrees) {
        _sunColor = color;
        _sunIntensity = intensity;
        _sunElevation = elevationDegrees;
        _sunAzimuth = azimuthDegrees;
    }
    void SetAmbient(Color sky, Color ground) {
        _ambientSky = sky;
        _ambientGround = ground;
    }
    void SetShadowStrength(float strength) { _shadowStrength = strength; }
    void SetDrawDistance(float distance) { _drawDistance = distance; }

    // The way sunlight travels (a unit vector pointing down from the sun)
    // for a camera looking along `viewForward`.
    Vector3 SunDirection(Vector3 viewForward) const;

    // The environment in force in the current runtime, or null.
    static Environment* current();

    static void DeclareFields(Fields<Environment>& f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Color _skyZenith{0.28f, 0.52f, 0.86f, 1};
    Color _skyHorizon{0.78f, 0.86f, 0.94f, 1};
    Color _fogColor{0.78f, 0.86f, 0.94f, 1};
    bool _hasFogColor = false;
    Color _groundColor{0.36f, 0.52f, 0.28f, 1};
    Color _groundColor2{0.30f, 0.45f, 0.24f, 1};
    GroundPattern _groundPattern = GroundPattern::Grass;
    float _groundHeight = -0.6f;
    float _fogStart = 70.0f;
    float _fogEnd = 240.0f;
    Color _sunColor{1.0f, 0.96f, 0.88f, 1};
    float _sunIntensity = 1.0f;
    float _sunElevation = 42.0f;
    float _sunAzimuth = 50.0f;
    Color _ambientSky{0.42f, 0.46f, 0.55f, 1};
    Color _ambientGround{0.26f, 0.24f, 0.22f, 1};
    float _shadowStrength = 0.6f;
    float _drawDistance = 260.0f;
};

}  // namespace engine
