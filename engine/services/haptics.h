#pragma once
// Haptic feedback: named kinds of vibration and the player's on/off switch,
// kept in the preference store (key "HapticsVibrationEnabled", on by
// default). This machine has no vibration motor, so each feedback that
// would play is recorded in the SDK journal (sdk "haptics").
#include <cstdint>
#include <string_view>

namespace engine {

enum class HapticTypes : int32_t {
    Selection = 0,
    Success = 1,
    Warning = 2,
    Failure = 3,
    LightImpact = 4,
    MediumImpact = 5,
    HeavyImpact = 6,
    RigidImpact = 7,
    SoftImpact = 8,
};

std::string_view ToString(HapticTypes type);

namespace Haptics {
inline constexpr std::string_view kVibrationEnabledKey = "HapticsVibrationEnabled";

// The iOS haptic engine set-up; nothing to prepare here.
void iOSInitializeHaptics();
bool VibrationEnabled();
void SetVibrationEnabled(bool enabled);
// Plays the feedback when vibration is on; an unknown kind is an error.
void Haptic(HapticTypes type);
}  // namespace Haptics

}  // namespace engine
