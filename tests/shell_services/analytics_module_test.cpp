/*
 * Checks how the analytics module reads remote values, starts the app events SDK and describes
 * level events. The remote tests write typed values straight into the module's table and read them
 * back as int, float, string or bool, so they need no SDK start. The SDK tests set the simulated
 * start first, then call Initialize and tick the runtime until the outcome is due. SDK state is
 * static, so the fixture resets it on both sides of a test.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/services/app_events_sdk.h"
#include "shell/services/analytics_module.h"

using namespace engine;
using MorvaneNamespace::AnalyticsModule;

namespace {
class Analytics : public ::testing::Test {
protected:
    void SetUp() override {
        AppEventsSdk::Reset();
        module = GameObject::Create("Analytics")->AddComponent<AnalyticsModule>();
    }
    void TearDown() override { AppEventsSdk::Reset(); }
    // Constructed with the fixture, before SetUp, so a runtime already exists when the module's
    // object is created.
    Runtime runtime;
    AnalyticsModule* module = nullptr;
};
}  // namespace

TEST_F(Analytics, RemoteQueriesFollowTheParsingTable) {
    using V = AnalyticsModule::RemoteValue;
    auto& data = module->remoteData();
    data["half"] = V(std::string("2.5"));
    data["threehalf"] = V(std::string("3.5"));
    data["spaced"] = V(std::string("  42 "));
    data["thousands"] = V(std::string("1,000"));
    data["TRUE"] = V(std::string("TRUE"));
    data["one"] = V(std::string("1"));
    data["yes"] = V(std::string("yes"));
    data["zero"] = V(std::string("0"));
    data["spaceone"] = V(std::string(" 1"));
    data["int3"] = V(int32_t{3});
    data["float"] = V(2.5f);
    data["flag"] = V(true);
    data["none"] = V();

    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Truncation would give 3 for
    // the second, and rounding halves up would give 3 for the first.
    EXPECT_EQ(module->GetRemoteIntValue("half", -1), 2);
    EXPECT_EQ(module->GetRemoteIntValue("threehalf", -1), 4);
    EXPECT_EQ(module->GetRemoteIntValue("spaced", -1), 42);
    EXPECT_EQ(module->GetRemoteIntValue("thousands", -1), -1);
    EXPECT_EQ(module->GetRemoteIntValue("float", -1), 2);
    EXPECT_EQ(module->GetRemoteIntValue("flag", -1), -1);  // "True" is no number
    EXPECT_FLOAT_EQ(module->GetRemoteFloatValue("int3", -1), 3.0f);
    EXPECT_FLOAT_EQ(module->GetRemoteFloatValue("thousands", -1), -1.0f);
    EXPECT_EQ(module->GetRemoteStringValue("flag", "x"), "True");
    EXPECT_EQ(module->GetRemoteStringValue("float", "x"), "2.5");

    for (const char* key : {"TRUE", "one", "int3", "flag"}) EXPECT_TRUE(module->GetRemoteBoolValue(key, false)) << key;
    // The default is true here, so a false result proves the text itself was judged. The bool
    // query does not trim " 1", although the int query accepts "  42 ".
    for (const char* key : {"yes", "zero", "spaceone"}) EXPECT_FALSE(module->GetRemoteBoolValue(key, true)) << key;
    // The default only when absent or none.
    EXPECT_TRUE(module->GetRemoteBoolValue("missing", true));
    EXPECT_TRUE(module->GetRemoteBoolValue("none", true));
    EXPECT_FLOAT_EQ(module->GetRemoteFloatValue("fail_v2_timer", 5.0f), 5.0f);
}

TEST_F(Analytics, ParsersAcceptOnlyTheInvariantForms) {
    struct Case {
        const char* text;
        bool intOk;
        bool floatOk;
    };
    // 2147483648 is one above the largest 32-bit int, so only the float parser takes it. "1.5"
    // fails as an int here, yet the remote int query rounds "2.5", so that query accepts more than
    // this parser does.
    const Case cases[] = {{"12", true, true},    {"-7", true, true},      {"+3", true, true},  {"1.5", false, true},
                          {"1e3", false, true},  {"1,5", false, false},   {"", false, false},  {"inf", false, false},
                          {"0x10", false, false}, {"2147483648", false, true}, {".5", false, true}, {"5.", false, true}};
    for (const Case& c : cases) {
        int i = 0;
        float f = 0;
        EXPECT_EQ(AnalyticsModule::ParseInvariantInt(c.text, i), c.intOk) << c.text;
        EXPECT_EQ(AnalyticsModule::ParseInvariantFloat(c.text, f), c.floatOk) << c.text;
    }
}

TEST_F(Analytics, StartsTheSdkAndPausesWhileItCoversTheGame) {
    AppEventsSdk::SetInitDelay(0.01);  // a slow SDK: ready a frame later
    module->Initialize();
    EXPECT_EQ(module->RemoteDataStatus(), AnalyticsModule::OnlineStatus::Pending);
    EXPECT_FALSE(AppEventsSdk::IsInitialized());
    // The delay of 0.01 s is shorter than one frame of about 0.0167 s, so two ticks are enough for
    // the start to finish.
    runtime.Tick(1.0 / 60);
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(AppEventsSdk::IsInitialized());

    // Hiding the game sets the global time scale to 0, and showing it again must bring back 1, or
    // the game would stay frozen.
    AppEventsSdk::SetGameShown(false);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    AppEventsSdk::SetGameShown(true);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(Analytics, FailedSdkStartIsReportedAsInformation) {
    AppEventsSdk::SetInitSucceeds(false);
    // Capturing begins before Initialize so that no message of the failing start is missed.
    LogCapture log;
    module->Initialize();
    runtime.Tick(1.0 / 60);
    runtime.Tick(1.0 / 60);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Failed to Initialize the Facebook SDK"));
}

TEST_F(Analytics, OnlyTheSocialNetworkBackEndIsOnAndEventRecordsAreReadOnly) {
    EXPECT_TRUE(AnalyticsModule::FacebookSDKEnabled());
    for (bool other : {AnalyticsModule::GameAnalyticsSDKEnabled(), AnalyticsModule::FirebaseSDKEnabled(),
                       AnalyticsModule::AppsFlyerSDKEnabled(), AnalyticsModule::AdjustSDKEnabled(),
                       AnalyticsModule::AppMetricaSDKEnabled()})
        EXPECT_FALSE(other);
    static_assert(!std::is_assignable_v<AnalyticsModule::Progression&, AnalyticsModule::Progression>);
    // The double parentheses make decltype yield a reference to the member. With single ones it
    // would yield a plain int type, which can never be assigned to, and the check would pass even
    // for a writable field.
    static_assert(!std::is_assignable_v<decltype((std::declval<AnalyticsModule::Progression&>().level)), int>);
    static_assert(!std::is_assignable_v<AnalyticsModule::Checkpoint&, AnalyticsModule::Checkpoint>);
    // Passing a checkpoint sets hasCheckpoint, while leaving out the score keeps hasScore false.
    const AnalyticsModule::Progression progression(4, "Level 4", {2, AnalyticsModule::Checkpoint::CheckpointState::Middle});
    EXPECT_TRUE(progression.hasCheckpoint);
    EXPECT_EQ(progression.checkpoint.index, 2);
    EXPECT_FALSE(progression.hasScore);
    module->LevelCompletedEvent(progression);  // reaches no back-end, and does not fail
}
