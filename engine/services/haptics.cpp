/*
 * Turns haptic requests into journal entries, subject to an on/off switch held in the preference
 * store. Haptic first maps the kind to its name, then reads the switch, then records, so the
 * setting takes effect on the next request.
 */
#include "engine/services/haptics.h"

#include <string>

#include "engine/core/log.h"
#include "engine/services/sdk_journal.h"
#include "engine/storage/preferences.h"

namespace engine {

std::string_view ToString(HapticTypes type) {
    switch (type) {
        case HapticTypes::Selection: return "Selection";
        case HapticTypes::Success: return "Success";
        case HapticTypes::Warning: return "Warning";
        case HapticTypes::Failure: return "Failure";
        case HapticTypes::LightImpact: return "LightImpact";
        case HapticTypes::MediumImpact: return "MediumImpact";
        case HapticTypes::HeavyImpact: return "HeavyImpact";
        case HapticTypes::RigidImpact: return "RigidImpact";
        case HapticTypes::SoftImpact: return "SoftImpact";
    }
    // The empty name marks a value outside the enum, and Haptic relies on it to detect one.
    return {};
}

namespace Haptics {

void iOSInitializeHaptics() { SdkJournal::Record("haptics", "ios_initialize"); }

// A missing preference counts as 1, so vibration is on until switched off.
bool VibrationEnabled() { return Preferences::GetInt(kVibrationEnabledKey, 1) != 0; }

void SetVibrationEnabled(bool enabled) {
    Preferences::SetInt(kVibrationEnabledKey, enabled ? 1 : 0);
    SdkJournal::Record("haptics", "set_vibration_enabled", {{"enabled", enabled}});
}

void Haptic(HapticTypes type) {
    // Checked before the switch so that an unknown kind is reported even with vibration off.
    const std::string_view name = ToString(type);
    if (name.empty()) {
        Log::Error("Unknown haptic feedback kind " + std::to_string(static_cast<int32_t>(type)));
        return;
    }
    if (!VibrationEnabled()) return;
    SdkJournal::Record("haptics", "haptic", {{"type", name}});
}

}  // namespace Haptics
}  // namespace engine
