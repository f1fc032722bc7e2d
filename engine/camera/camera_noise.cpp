/*
 * Turns noise settings and elapsed time into a position and rotation offset. Advance moves two
 * clocks, one for the steady shake and one for jolts; Evaluate samples GradientNoise at them and
 * changes no state. There is no random source, so the same calls with the same settings repeat the
 * same shake.
 */
#include "engine/camera/camera_noise.h"

#include <algorithm>
#include <cmath>

#include <cmath>
#include <cstdint>

#include "engine/core/field_codecs.h"

namespace engine {

// The specializations must stand before the code that uses them, as the array codec below does
// with this one.
template <>
struct FieldCodec<NoiseChannel> {
    static void Read(const Json& v, NoiseChannel& out, BindContext& ctx) {
        float pair[2];
        detail::ReadFloats(v, ctx, pair, 2, 2);  // [amplitude, frequency]
        out = {pair[0], pair[1]};
    }
};
template <>
struct FieldCodec<NoiseChannel[3]> {
    static void Read(const Json& v, NoiseChannel (&out)[3], BindContext& ctx) {
        if (!v.is_array() || v.size() != 3) ctx.Fail("expected three [amplitude, frequency] pairs (x, y, z)");
        for (size_t i = 0; i < 3; ++i) {
            BindContext::Scope scope(ctx, i);
            FieldCodec<NoiseChannel>::Read(v[i], out[i], ctx);
        }
    }
};
template <>
struct FieldCodec<NoiseProfile> {
    static void Read(const Json& v, NoiseProfile& out, BindContext& ctx) {
        static const FieldSet fields = FieldsOf<NoiseProfile>();
        BindFields(fields, "NoiseProfile", &out, v, ctx);
    }
};

void NoiseProfile::DeclareFields(Fields<NoiseProfile>& f) {
    f("position", &NoiseProfile::position)("orientation", &NoiseProfile::orientation);
}
void NoiseSettings::DeclareFields(Fields<NoiseSettings>& f) {
    f("m_AmplitudeGain", &NoiseSettings::m_AmplitudeGain)("m_FrequencyGain", &NoiseSettings::m_FrequencyGain)(
        "m_NoiseProfile", &NoiseSettings::m_NoiseProfile);
}

namespace {
float Gradient(int64_t cell) {
    // Scrambles the cell number so that neighbours get unrelated slopes. Unsigned arithmetic
    // wraps, so negative cells work too. The low 16 bits map 0 to -1 and 65535 to 1.
    uint32_t h = static_cast<uint32_t>(cell) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return static_cast<float>(h & 0xFFFF) / 32767.5f - 1.0f;  // slope in [-1, 1]
}
}  // namespace

float GradientNoise(double x) {
    const double cell = std::floor(x);
    const float t = static_cast<float>(x - cell);
    const int64_t i = static_cast<int64_t>(cell);
    const float a = Gradient(i) * t;
    const float b = Gradient(i + 1) * (t - 1.0f);
    // The ease curve is flat at both ends, so cells join without a kink. At x = 2.5 both t and s
    // are 0.5, and the result is half the difference of the slopes of cells 2 and 3.
    const float s = t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
    return 2.0f * (a + (b - a) * s);
}

void NoiseSettings::Evaluate(Vector3& positionOffset, Quaternion& orientationOffset) const {
    positionOffset = Vector3::zero();
    orientationOffset = Quaternion::identity();
    const float jolt = impulseStrength();
    if (m_AmplitudeGain == 0.0f && jolt == 0.0f) return;
    float p[3], r[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Each channel reads its own stretch of the noise line.
        const NoiseChannel& pc = m_NoiseProfile.position[axis];
        const NoiseChannel& rc = m_NoiseProfile.orientation[axis];
        // The shifts of 101.3, 202.6 and 303.9 keep axes of equal frequency from moving in step.
        p[axis] = pc.amplitude * m_AmplitudeGain * GradientNoise(time_ * pc.frequency + 101.3 * (axis + 1));
        r[axis] = rc.amplitude * m_AmplitudeGain * GradientNoise(time_ * rc.frequency + 517.7 * (axis + 1));
        // A jolt ignores the profile and the gains, so it shows even at an amplitude gain of 0. A
        // strength of 5 turns up to 5 degrees and moves up to 0.1 units per axis.
        if (jolt > 0.0f) {
            const float n = GradientNoise(impulseTime_ + 0.37 + 211.9 * (axis + 1));
            r[axis] += jolt * n;
            p[axis] += jolt * 0.02f * GradientNoise(impulseTime_ + 0.61 + 331.1 * (axis + 1));
        }
    }
    positionOffset = {p[0], p[1], p[2]};
    orientationOffset = Quaternion::Euler(r[0], r[1], r[2]);
}

void NoiseSettings::Advance(float deltaTime) {
    // Adding up scaled steps lets the frequency gain change the speed without a jump in the shake;
    // a gain of 0 freezes it.
    time_ += deltaTime * m_FrequencyGain;
    if (impulseLeft_ > 0.0f) {
        constexpr double kJoltsPerSecond = 14.0;
        impulseTime_ += deltaTime * kJoltsPerSecond;
        impulseLeft_ = std::max(0.0f, impulseLeft_ - deltaTime);
    }
}

void NoiseSettings::Impulse(float degrees, float seconds) {
    if (!std::isfinite(degrees) || !std::isfinite(seconds) || degrees <= 0.0f || seconds <= 0.0f) return;
    // Compares with what is left of the current jolt, not with its starting strength. An equal one
    // replaces it.
    if (degrees < impulseStrength()) return;
    impulseDegrees_ = degrees;
    impulseDuration_ = seconds;
    impulseLeft_ = seconds;
}

float NoiseSettings::impulseStrength() const {
    if (impulseLeft_ <= 0.0f || impulseDuration_ <= 0.0f) return 0.0f;
    const float left = impulseLeft_ / impulseDuration_;
    // Squaring makes the jolt fade fast at first: 4 degrees over one second is down to 1 degree
    // after half a second.
    return impulseDegrees_ * left * left;
}

}  // namespace engine
