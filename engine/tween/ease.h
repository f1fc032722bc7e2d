#pragma once
// Easing functions: map a tween's time fraction t in [0, 1] to its value
// fraction. Every ease maps 0 to 0 and 1 to 1; the Back eases overshoot in
// between, so values are interpolated unclamped.
#include <cstdint>

namespace engine {

enum class Ease : int32_t {
    Linear = 0,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// What a tween uses until SetEase is called: a gentle deceleration.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// False for values outside the enumeration (for example an int read from
// authored data).
bool IsValidEase(Ease ease);

// t is clamped to [0, 1]. An invalid ease evaluates as Linear.
float EvaluateEase(Ease ease, float t);

const char* ToString(Ease ease);

}  // namespace engine
