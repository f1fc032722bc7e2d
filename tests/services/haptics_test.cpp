/*
 * Checks that the vibration setting persists through the preferences and that it gates haptic
 * feedback. Played effects are read back from the SDK journal, which holds no entry for feedback
 * requested while vibration is off.
 */
#include "engine/services/haptics.h"

#include "engine/core/log.h"
#include "tests/services/services_fixture.h"

using namespace engine;

using Haptics_ = ServicesTest;

TEST_F(Haptics_, VibrationSwitchIsStoredAndSurvivesARestart) {
    EXPECT_TRUE(Haptics::VibrationEnabled());  // on for a new player
    Haptics::SetVibrationEnabled(false);
    EXPECT_FALSE(Haptics::VibrationEnabled());
    Preferences::Reopen();  // as after a restart
    EXPECT_FALSE(Haptics::VibrationEnabled());
    // The -1 default tells a stored 0 apart from a key that was never written.
    EXPECT_EQ(Preferences::GetInt(Haptics::kVibrationEnabledKey, -1), 0);
    Haptics::SetVibrationEnabled(true);
    Preferences::Reopen();
    EXPECT_TRUE(Haptics::VibrationEnabled());
}

TEST_F(Haptics_, FeedbackPlaysOnlyWhileVibrationIsOn) {
    Haptics::iOSInitializeHaptics();
    Haptics::Haptic(HapticTypes::MediumImpact);
    Haptics::SetVibrationEnabled(false);
    // Dropped, not queued: it does not play when vibration is switched on again.
    Haptics::Haptic(HapticTypes::Failure);
    Haptics::SetVibrationEnabled(true);
    Haptics::Haptic(HapticTypes::SoftImpact);

    std::vector<std::string> played;
    for (const SdkCall& c : SdkJournal::CallsOf("haptics", "haptic")) played.push_back(c.arguments["type"]);
    EXPECT_EQ(played, (std::vector<std::string>{"MediumImpact", "SoftImpact"}));
    EXPECT_EQ(SdkJournal::CallsOf("haptics", "ios_initialize").size(), 1u);

    LogCapture log;
    Haptics::Haptic(static_cast<HapticTypes>(42));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "42"));
    // The unknown type is logged as an error and leaves no record, so the count stays at the two
    // effects played earlier.
    EXPECT_EQ(SdkJournal::CallsOf("haptics", "haptic").size(), 2u);
}
