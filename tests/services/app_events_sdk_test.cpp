/*
 * Exercises the app events SDK from start-up to logging, checking results through its state, the
 * captured log and the SDK journal. Init takes a completion callback and a callback that pauses or
 * resumes the game through the time scale. Events are accepted only after initialisation, and
 * calls are checked both in the in-memory journal and in the file written beside it.
 */
#include "engine/services/app_events_sdk.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "tests/services/services_fixture.h"

using namespace engine;

namespace {
class AppEvents : public ServicesTest {
protected:
    Runtime runtime;
    int completions = 0;
    void Init() {
        // The completion callback holds a pointer to this fixture, so it must not run after the
        // test object is gone.
        AppEventsSdk::Init([this] { ++completions; }, [](bool shown) { Time::SetTimeScale(shown ? 1.0f : 0.0f); });
    }
};
}  // namespace

TEST_F(AppEvents, WithoutADelayInitialisationCompletesWithinInit) {
    runtime.Tick(0.1);
    Init();
    EXPECT_TRUE(AppEventsSdk::IsInitialized());
    EXPECT_EQ(completions, 1);
    // A further frame shows that the completion callback is not called a second time by the tick.
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(completions, 1);

    LogCapture log;
    Init();  // a second start is refused
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "already"));
    runtime.Tick(1.0 / 60);
    EXPECT_EQ(completions, 1);
}

TEST_F(AppEvents, AConfiguredDelayCountsRealTime) {
    // Has to come before Init, which without a delay would finish within the call.
    AppEventsSdk::SetInitDelay(1.0);
    Init();
    Time::SetTimeScale(0);  // the delay is real time, not game time
    for (int i = 0; i < 3; ++i) runtime.Tick(0.3);
    EXPECT_FALSE(AppEventsSdk::IsInitialized());  // 0.9 s
    runtime.Tick(0.3);
    EXPECT_TRUE(AppEventsSdk::IsInitialized());  // 1.2 s
    EXPECT_EQ(completions, 1);
}

TEST_F(AppEvents, AFailedInitialisationStillCallsBackAndAThrowingCallbackIsLogged) {
    AppEventsSdk::SetInitSucceeds(false);
    LogCapture log;
    // The callback runs even though initialisation fails. Its exception is caught and logged, so
    // it does not escape into Init or Tick, and the journal still records the completion with
    // initialized false.
    AppEventsSdk::Init([] { throw std::runtime_error("callback exploded"); }, nullptr);
    runtime.Tick(0.1);
    EXPECT_FALSE(AppEventsSdk::IsInitialized());
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "callback exploded"));
    // Guards the index on the next line.
    ASSERT_EQ(SdkJournal::CallsOf("app_events", "init_complete").size(), 1u);
    EXPECT_EQ(SdkJournal::CallsOf("app_events", "init_complete")[0].arguments["initialized"], false);
}

TEST_F(AppEvents, HideGameCallbackPausesAndResumesTheGame) {
    Init();
    AppEventsSdk::SetGameShown(false);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    AppEventsSdk::SetGameShown(true);
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(AppEvents, EventsWithParametersAreRecordedAndAppendedAsJsonLines) {
    Init();
    runtime.Tick(0.1);
    AppEventsSdk::ActivateApp();
    AppEventsSdk::LogAppEvent("level_started", std::nullopt, {{"fb_level", 7}});
    AppEventsSdk::LogAppEvent("purchase", 1.5f, {{"item", std::string("board")}, {"price", 2.5f}});

    const auto events = SdkJournal::CallsOf("app_events", "log_app_event");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].arguments["name"], "level_started");
    EXPECT_EQ(events[0].arguments["parameters"], (nlohmann::json{{"fb_level", 7}}));
    // Checked separately because the JSON library treats 7 and 7.0 as equal, so the comparison
    // above would miss an integer turned into a float.
    EXPECT_TRUE(events[0].arguments["parameters"]["fb_level"].is_number_integer());
    // An event without a value leaves the key out altogether instead of writing null or zero.
    EXPECT_FALSE(events[0].arguments.contains("valueToSum"));
    EXPECT_EQ(events[1].arguments["parameters"]["item"], "board");
    EXPECT_FLOAT_EQ(events[1].arguments["valueToSum"].get<float>(), 1.5f);

    // The file holds the same calls, in order, one object per line.
    const std::vector<nlohmann::json> lines = JournalLines();
    std::vector<std::string> calls;
    for (const auto& line : lines) {
        EXPECT_EQ(line["sdk"], "app_events");
        calls.push_back(line["call"]);
    }
    // Init finishes within its own call, so its two records come before the events. That makes
    // index 3 the first logged event.
    EXPECT_EQ(calls, (std::vector<std::string>{"init", "init_complete", "activate_app", "log_app_event", "log_app_event"}));
    EXPECT_EQ(lines[3]["name"], "level_started");
    EXPECT_EQ(lines[3]["parameters"]["fb_level"], 7);
    EXPECT_EQ(lines[3]["accepted"], true);
}

TEST_F(AppEvents, MisuseIsRefusedWithAnError) {
    LogCapture log;
    // Both calls come before Init, so each is refused with one error.
    AppEventsSdk::LogAppEvent("too_early");
    AppEventsSdk::ActivateApp();
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    Init();
    runtime.Tick(0.1);

    AppEventsSdk::Parameters many;
    for (int i = 0; i < 26; ++i) many["p" + std::to_string(i)] = i;
    struct Case {
        std::string name;
        AppEventsSdk::Parameters parameters;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"level_complete", {}, true},
        {"Level Failed-2", {}, true},
        {"", {}, false},
        {"-dash-first", {}, false},
        {"semi;colon", {}, false},
        {std::string(41, 'a'), {}, false},
        {"many_parameters", many, false},
    };
    for (const Case& c : cases) {
        log.clear();
        AppEventsSdk::LogAppEvent(c.name, std::nullopt, c.parameters);
        // Refused events are journalled too, with accepted set to false, so the last record always
        // belongs to the current case.
        EXPECT_EQ(SdkJournal::Calls().back().arguments["accepted"], c.accepted) << c.name;
        EXPECT_EQ(log.Count(LogLevel::Error), c.accepted ? 0 : 1) << c.name;
    }
}
