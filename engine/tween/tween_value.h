#pragma once
// The value types a tween can drive. A value travels through the engine as
// up to four floats and is interpolated per component; add a
// specialisation to make another plain numeric type tweenable.
#include <concepts>

#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

inline constexpr int kMaxTweenComponents = 4;

template <class T>
struct TweenValueTraits;  // undefined: T is not tweenable

template <>
struct TweenValueTraits<float> {
    static constexpr int kComponents = 1;
    static void Pack(float v, float* out) { out[0] = v; }
    static float Unpack(const float* in) { return in[0]; }
};

template <>
struct TweenValueTraits<Vector2> {
    static constexpr int kComponents = 2;
    static void Pack(Vector2 v, float* out) { out[0] = v.x, out[1] = v.y; }
    static Vector2 Unpack(const float* in) { return {in[0], in[1]}; }
};

template <>
struct TweenValueTraits<Vector3> {
    static constexpr int kComponents = 3;
    static void Pack(Vector3 v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
    static Vector3 Unpack(const float* in) { return {in[0], in[1], in[2]}; }
};

template <>
struct TweenValueTraits<Color> {
    static constexpr int kComponents = 4;
    static void Pack(Color v, float* out) { out[0] = v.r, out[1] = v.g, out[2] = v.b, out[3] = v.a; }
    static Color Unpack(const float* in) { return {in[0], in[1], in[2], in[3]}; }
};

template <class T>
concept Tweenable = requires(T v, float* out, const float* in) {
    { TweenValueTraits<T>::kComponents } -> std::convertible_to<int>;
    TweenValueTraits<T>::Pack(v, out);
    { TweenValueTraits<T>::Unpack(in) } -> std::convertible_to<T>;
} && TweenValueTraits<T>::kComponents >= 1 && TweenValueTraits<T>::kComponents <= kMaxTweenComponents;

}  // namespace engine
