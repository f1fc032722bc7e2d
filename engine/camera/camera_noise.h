#pragma once
// Procedural camera shake: smooth deterministic gradient noise per axis,
// scaled by a profile and by two live gains (amplitude and frequency), so
// gameplay can dial the shake up, down or off.
#include "engine/core/fields.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

struct NoiseChannel {
    float amplitude = 0.0f;  // world units (position) or degrees (orientation)
    float frequency = 1.0f;  // cycles per second at a frequency gain of 1
};

// The shape of a shake.
struct NoiseProfile {
    NoiseChannel position[3];
    NoiseChannel orientation[3] = {{1.0f, 0.6f}, {1.0f, 0.45f}, {0.5f, 0.3f}};
    static void DeclareFields(Fields<NoiseProfile>& f);
};

// The noise stage of a virtual camera.
struct NoiseSettings {
    float m_AmplitudeGain = 0.0f;
    float m_FrequencyGain = 1.0f;
    NoiseProfile m_NoiseProfile;

    // Offsets for the current noise time; zero when the amplitude gain is 0
    // and no impulse is under way.
    void Evaluate(Vector3& positionOffset, Quaternion& orientationOffset) const;
    void Advance(float deltaTime);
    double time() const { return time_; }

    // A short, hard jolt on top of the steady shake (an impact): up to
    // `degrees` of turn, dying away over `seconds`. A stronger one
    // replaces a weaker one under way.
    void Impulse(float degrees, float seconds);
    float impulseStrength() const;

    static void DeclareFields(Fields<NoiseSettings>& f);

private:
    double time_ = 0.0;
    double impulseTime_ = 0.0;
    float impulseDegrees_ = 0.0f;
    float impulseDuration_ = 0.0f;
    float impulseLeft_ = 0.0f;
};

// Smooth 1-D gradient noise in [-1, 1]; 0 at whole numbers.
float GradientNoise(double x);

}  // namespace engine
