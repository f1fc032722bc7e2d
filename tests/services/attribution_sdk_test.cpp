/*
 * Starts the attribution SDK with good and bad settings and checks what it accepts, logs and
 * journals. The app token must never appear in the log or journal; only its presence and length
 * are recorded. A refused start leaves the SDK unstarted, so a valid one can follow, while a start
 * after a successful one changes nothing.
 */
#include "engine/services/attribution_sdk.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "tests/services/services_fixture.h"

using namespace engine;

using Attribution = ServicesTest;

TEST_F(Attribution, StartIsRecordedWithoutTheToken) {
    Runtime runtime;
    const std::string token = "q7w3e9r1t5y2";
    AttributionConfig config(token, AttributionEnvironment::Production, true);
    config.setLogLevel(AttributionLogLevel::Info);
    config.setSendInBackground(true);
    GameObject* host = GameObject::Create("Adjust");
    host->AddComponent<AttributionHost>();
    LogCapture log;
    AttributionSdk::Start(config);

    EXPECT_TRUE(AttributionSdk::IsStarted());
    EXPECT_EQ(AttributionSdk::environment(), AttributionEnvironment::Production);
    // The host was created in the ordinary way, and by the time Start returns it belongs to the
    // persistent scene.
    EXPECT_EQ(host->sceneHandle(), runtime.persistentSceneHandle());  // outlives the start-up scene
    const auto starts = SdkJournal::CallsOf("attribution", "start");
    ASSERT_EQ(starts.size(), 1u);
    const nlohmann::json& a = starts[0].arguments;
    EXPECT_EQ(a["appTokenSet"], true);
    EXPECT_EQ(a["appTokenLength"], 12);
    EXPECT_EQ(a["environment"], "production");
    EXPECT_EQ(a["logLevel"], "info");
    EXPECT_EQ(a["sendInBackground"], true);
    EXPECT_EQ(a["accepted"], true);
    // Searches the raw file text, so the token would be found in whatever field it leaked into.
    EXPECT_EQ(JournalText().find(token), std::string::npos);
    EXPECT_NE(JournalText().find("\"appTokenLength\":12"), std::string::npos);
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(Attribution, BadTokensAndSecondStartsAreRefusedWithoutQuotingTheToken) {
    LogCapture log;
    // In turn: empty, upper case, too short, and a well-formed token with extra characters at the
    // end.
    for (const std::string token : {"", "SHOUTING1234", "short", "q7w3e9r1t5y2-extra"}) {
        log.clear();
        AttributionSdk::Start(AttributionConfig(token, AttributionEnvironment::Sandbox));
        EXPECT_FALSE(AttributionSdk::IsStarted()) << token;
        ASSERT_EQ(log.Count(LogLevel::Error), 1) << token;
        // An empty string is found at position 0 of any message, so the leak check would fail for
        // the empty token.
        if (!token.empty()) {
            EXPECT_EQ(log.entries()[0].message.find(token), std::string::npos);
        }
    }
    EXPECT_EQ(JournalText().find("SHOUTING"), std::string::npos);

    AttributionSdk::Start(AttributionConfig("abcdef123456", AttributionEnvironment::Sandbox));
    EXPECT_TRUE(AttributionSdk::IsStarted());
    log.clear();
    AttributionSdk::Start(AttributionConfig("abcdef123456", AttributionEnvironment::Production));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "already started"));
    // The refused second start asked for Production, and the first start's environment stays in
    // force.
    EXPECT_EQ(AttributionSdk::environment(), AttributionEnvironment::Sandbox);
}

// The third constructor argument decides whether Suppress is allowed. Without it, the request
// falls back to Assert instead of being refused.
TEST_F(Attribution, SuppressNeedsPermission) {
    AttributionConfig strict("abcdef123456", AttributionEnvironment::Sandbox, false);
    strict.setLogLevel(AttributionLogLevel::Suppress);
    EXPECT_EQ(strict.logLevel(), AttributionLogLevel::Assert);
    AttributionConfig lenient("abcdef123456", AttributionEnvironment::Sandbox, true);
    lenient.setLogLevel(AttributionLogLevel::Suppress);
    EXPECT_EQ(lenient.logLevel(), AttributionLogLevel::Suppress);
}
