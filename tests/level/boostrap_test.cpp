// The startup scene: the attribution start, the wait for the app-events
// SDK, and where the attribution token comes from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/services/attribution_sdk.h"
#include "game/level/boostrap.h"
#include "tests/level/level_fixture.h"

namespace level_test {
namespace {

// The tests plant this text in settings.json and later search the journal and the log for it, so
// it has to be distinctive enough not to turn up there by chance.
constexpr const char* kToken = "k3v9q2m8x7c1";

class BoostrapTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        // The variable takes precedence over settings.json, so a value inherited from the shell
        // would replace the token that the tests expect.
        unsetenv("SKATER_ATTRIBUTION_APP_TOKEN");
        // The position in this list is the build index: Startup is 0, which RunStartup loads, and
        // Game is 1, which the subscriber below waits for.
        WriteAsset("build.json", json{{"scenes", {"Startup", "Game"}}});
        WriteAsset("scenes/Startup.json",
                   json{{"objects", {{{"name", "Boostrap"}, {"components", {{{"type", "Boostrap"}}}}}}}});
        WriteAsset("scenes/Game.json", json{{"objects", {{{"name", "Marker"}}}}});
        WriteAsset("settings.json", json{{"attribution", {{"appToken", kToken}}}});
        // Keeps the first load time only. The subscription belongs to this runtime, so a test that
        // replaces the runtime has to subscribe again.
        runtime->activeSceneChanged().Subscribe([this](const engine::Scene&, const engine::Scene& now) {
            if (now.buildIndex == 1 && gameLoadedAt < 0) gameLoadedAt = engine::Time::realtimeSinceStartup();
        });
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a token set by one test would otherwise
        // reach the next.
        unsetenv("SKATER_ATTRIBUTION_APP_TOKEN");
        LevelFixture::TearDown();
    }
    // Runs the startup scene until the game scene is active (or 5 s).
    void RunStartup() {
        // A failed ASSERT returns from this helper, not from the test. The callers notice because
        // gameLoadedAt then stays negative.
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        for (int i = 0; i < 300 && gameLoadedAt < 0; ++i) Frame();
    }
    int AttributionStarts() const { return static_cast<int>(engine::SdkJournal::CallsOf("attribution", "start").size()); }

    // Negative means not loaded yet. Zero cannot serve for that, because it is a possible clock
    // reading.
    double gameLoadedAt = -1.0;
};

// Seconds of real time from start-up to the game scene: ready at once,
// ready after 1 s (found after the fourth 0.3 s wait), never ready (8 waits).
TEST_F(BoostrapTest, LoadsTheGameSceneAsSoonAsTheSdkIsReady) {
    struct Case {
        const char* name;
        double readyAfter;  // < 0: never
        double loadedAt;
    };
    for (const Case& c : {Case{"ready at once", 0.0, 0.0}, Case{"ready after 1 s", 1.0, 1.2},
                          Case{"never ready", -1.0, 2.4}}) {
        SCOPED_TRACE(c.name);
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
        engine::SdkJournal::Clear();
        // Destroys the old runtime first. With the assignment below alone, the new one would be
        // constructed while the old one still existed.
        runtime = nullptr;
        runtime = std::make_unique<engine::Runtime>();
        // A time left over from the previous case would end the loop in RunStartup before its
        // first frame.
        gameLoadedAt = -1.0;
        runtime->activeSceneChanged().Subscribe([this](const engine::Scene&, const engine::Scene& now) {
            if (now.buildIndex == 1 && gameLoadedAt < 0) gameLoadedAt = engine::Time::realtimeSinceStartup();
        });
        if (c.readyAfter == 0.0) {
            // Initialised before the startup scene's first frame.
            InitAppEvents();
            Frame();
            ASSERT_TRUE(engine::AppEventsSdk::IsInitialized());
        } else if (c.readyAfter > 0.0) {
            // No frame runs between this call and the reading of startedAt, so the SDK's delay and
            // the measured time count from the same moment.
            InitAppEvents(c.readyAfter);
        }
        const double startedAt = engine::Time::realtimeSinceStartup();
        RunStartup();
        ASSERT_GE(gameLoadedAt, 0.0) << "the game scene never loaded";
        // Waits end on the first frame at or past their time.
        EXPECT_GE(gameLoadedAt - startedAt, c.loadedAt - 1e-4);
        EXPECT_LT(gameLoadedAt - startedAt, c.loadedAt + 3.0 / 60.0);
        // Holds for the never-ready case too: attribution starts once whether or not the
        // app-events SDK comes up.
        EXPECT_EQ(AttributionStarts(), 1);
    }
}

TEST_F(BoostrapTest, StartsAttributionInProductionWithAHostThatSurvivesTheLoad) {
    InitAppEvents();
    Frame();
    RunStartup();
    const auto starts = engine::SdkJournal::CallsOf("attribution", "start");
    ASSERT_EQ(starts.size(), 1u);
    const json& args = starts[0].arguments;
    EXPECT_EQ(args["environment"], "production");
    EXPECT_EQ(args["logLevel"], "info");
    EXPECT_EQ(args["sendInBackground"], true);
    EXPECT_EQ(args["allowSuppressLogLevel"], true);
    EXPECT_EQ(args["accepted"], true);
    EXPECT_TRUE(engine::AttributionSdk::IsStarted());
    // Game.json defines nothing but Marker, so a host found once that scene is active must have
    // been carried over from the startup scene.
    engine::GameObject* host = engine::GameObject::Find("Adjust");
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host->GetComponent<engine::AttributionHost>(), nullptr);
    EXPECT_NE(engine::GameObject::Find("Marker"), nullptr);
}

TEST_F(BoostrapTest, TheEnvironmentOverridesTheSettingsFile) {
    EXPECT_EQ(Boostrap::ConfiguredAppToken(), kToken);
    setenv("SKATER_ATTRIBUTION_APP_TOKEN", "zz11yy22xx33", 1);
    EXPECT_EQ(Boostrap::ConfiguredAppToken(), "zz11yy22xx33");
}

TEST_F(BoostrapTest, TheTokenNeverReachesTheJournalOrTheLog) {
    // Opened before the SDK and the scene start, so that whatever they log during start-up is
    // searched as well.
    engine::LogCapture log;
    InitAppEvents();
    Frame();
    RunStartup();
    // Dumping the arguments to text finds the token at any depth, whichever key holds it.
    for (const engine::SdkCall& call : engine::SdkJournal::Calls())
        EXPECT_EQ(call.arguments.dump().find(kToken), std::string::npos) << call.sdk << " " << call.call;
    for (const engine::LogEntry& entry : log.entries()) EXPECT_EQ(entry.message.find(kToken), std::string::npos);
}

// Missing or damaged settings: a clear message, no attribution, and the
// game still starts.
TEST_F(BoostrapTest, UnusableSettingsFallBackToNoToken) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        const char* message;
    };
    for (const Case& c : {Case{"missing", nullptr, "cannot read the settings"},
                          Case{"not JSON", "{\"attribution\": ", "not valid JSON"},
                          Case{"no token", "{\"attribution\": {}}", "/attribution/appToken"},
                          Case{"token not text", "{\"attribution\": {\"appToken\": 7}}", "/attribution/appToken"}}) {
        SCOPED_TRACE(c.name);
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
        engine::SdkJournal::Clear();
        runtime = nullptr;
        runtime = std::make_unique<engine::Runtime>();
        gameLoadedAt = -1.0;
        runtime->activeSceneChanged().Subscribe([this](const engine::Scene&, const engine::Scene& now) {
            // Serves as a plain flag here, since this test asks whether the game scene loads and
            // not when.
            if (now.buildIndex == 1 && gameLoadedAt < 0) gameLoadedAt = 1.0;
        });
        // SetUp wrote a valid file and the previous case may have left a damaged one. Without the
        // removal the "missing" case would read one of them.
        fs::remove(folder / "assets" / "settings.json");
        // The explicit std::string selects the overload that writes the text unchanged. A bare
        // const char* converts to json just as well, which would make the call ambiguous.
        if (c.text) WriteAsset("settings.json", std::string(c.text));
        // One capture per case, so a warning from an earlier case cannot satisfy the checks below.
        engine::LogCapture log;
        InitAppEvents();
        Frame();
        RunStartup();
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.message));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "settings.json"));
        EXPECT_EQ(AttributionStarts(), 0);
        EXPECT_GE(gameLoadedAt, 0.0);
    }
}

}  // namespace
}  // namespace level_test
