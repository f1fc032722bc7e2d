// The headless game end to end, in one process: the app's start-up, the
// bot playing through the interface, recorded input played back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/skater/headless_session.h"
#include "engine/core/log.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "tests/game/bot_session.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own under the temporary directory, with the engine's data in a
// subfolder of it. Sessions played one after another in a test share that data until FreshData
// switches it, so a second Play carries on from the level and coins the first one saved.
class GameSession : public ::testing::Test {
protected:
    // Leftovers of an interrupted run are removed first, because progress saved there would change
    // the level a session starts at.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / "skater-game-test" / info->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        FreshData("data");
    }
    void TearDown() override { fs::remove_all(folder); }

    // The path is set before the preferences are reopened, so that they belong to the new folder.
    // A folder that already exists keeps its files, which lets a test plant some beforehand.
    void FreshData(const std::string& name) {
        fs::create_directories(folder / name);
        engine::DataFolder::SetPath(folder / name);
        engine::Preferences::Reopen();
    }
    // Runs a whole session; the attempts it reported.
    std::vector<AttemptReport> Play(SessionOptions options) {
        // The session is local, so it is gone before the caller reads the preferences or plays
        // another. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
        // returns a value.
        HeadlessSession session(options);
        EXPECT_TRUE(session.Start()) << session.error();
        // Step does all the work and returns false at the end; the checks below tell a finished
        // session from one stopped by an error.
        while (session.Step()) {
        }
        EXPECT_TRUE(session.error().empty()) << session.error();
        EXPECT_TRUE(session.finished());
        return session.attempts();
    }
    static SessionOptions Bot(int levels, uint32_t seed) { return game_test::BotSession(levels, seed); }

    fs::path folder;
};

TEST_F(GameSession, BotCompletesTheFirstLevelThenARecordedFallFailsTheNext) {
    const auto first = Play(Bot(1, 3));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].completed);
    EXPECT_EQ(first[0].levelIndex, 0);
    EXPECT_EQ(first[0].levelNumber, 1);
    EXPECT_GT(first[0].distance, 100.0);
    EXPECT_GT(first[0].seconds, 5.0);
    // LEVEL_NO is the index of the level to play next: completing index 0 stores 1. The fallback
    // of -1 makes a missing key fail the check.
    EXPECT_EQ(engine::Preferences::GetInt("LEVEL_NO", -1), 1);
    EXPECT_EQ(engine::Preferences::GetInt("COIN_COUNT", -1), first[0].total);

    // Tap start, then hold a drag to the right until the board leaves the road.
    const fs::path fall = folder / "fall.jsonl";
    // The drag goes 160 to the right, from 540 to 700, and no "up" follows, so it stays held. The
    // temporary stream closes at the end of the statement, so the file is complete before Play
    // reads it.
    std::ofstream(fall) << R"({"skater_input": 1, "seed": 3, "levels": 1, "width": 1080, "height": 1920}
{"frame": 60, "pointer": "down", "x": 540, "y": 540}
{"frame": 61, "pointer": "up", "x": 540, "y": 540}
{"frame": 150, "pointer": "down", "x": 540, "y": 672}
{"frame": 151, "pointer": "move", "x": 700, "y": 672}
)";
    SessionOptions replay;
    replay.headless = true;
    replay.replay = fall.string();
    const auto second = Play(replay);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].completed);
    EXPECT_EQ(second[0].levelIndex, 1);
    EXPECT_EQ(second[0].levelNumber, 2);
    // The total is unchanged, so the failed attempt added nothing to the coins.
    EXPECT_EQ(second[0].total, first[0].total);
    EXPECT_EQ(engine::Preferences::GetInt("LEVEL_NO", -1), 1) << "a failure keeps the level";
    EXPECT_EQ(engine::Preferences::GetInt("COIN_COUNT", -1), first[0].total);
}

// Damaged files the game has set aside and replaced by defaults are
// warnings: the session plays on and exits cleanly, as the windowed game.
TEST_F(GameSession, RecoveredDamageIsAWarningNotAFailure) {
    const fs::path data = folder / "damaged";
    fs::create_directories(data);
    for (const char* name : {"preferences.json", "configuration.dat", "levels.dat"})
        std::ofstream(data / name) << "{ not what it should be";
    // Switching only now, after the files are written, lets the game meet the damage when it opens
    // this folder.
    FreshData("damaged");

    const auto attempts = Play(Bot(1, 3));
    ASSERT_EQ(attempts.size(), 1u);
    // The bot may finish or fall here. Starting from default progress at index 0, a completed
    // level saves 1 and a failed one leaves 0.
    EXPECT_EQ(engine::Preferences::GetInt("LEVEL_NO", -1), attempts[0].completed ? 1 : 0);
    for (const char* name : {"preferences.json", "configuration.dat", "levels.dat"})
        EXPECT_TRUE(fs::exists(data / (std::string(name) + ".damaged"))) << name;
}

TEST_F(GameSession, ReplayOfARecordingMatchesExactly) {
    SessionOptions recorded = Bot(3, 11);
    recorded.record = (folder / "run.jsonl").string();
    const auto original = Play(recorded);
    ASSERT_EQ(original.size(), 3u);

    // With the first run's progress still in place the replay would start at a later level, so it
    // gets an empty folder. The recording lies outside both data folders.
    FreshData("replay-data");
    SessionOptions replay;
    replay.headless = true;
    replay.replay = recorded.record;
    const auto again = Play(replay);
    ASSERT_EQ(again.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(HeadlessSession::Describe(original[i]));
        EXPECT_EQ(again[i], original[i]);
    }
}

TEST_F(GameSession, UnusableRecordingsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // Each message is a fragment looked up in the session's error. The number between colons is
    // the line in the recording, counted from 1 with the header first, so frame 4 after frame 5 is
    // reported at :3:.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"no header", R"({"frame": 1, "pointer": "down", "x": 1, "y": 1})", ":1: not a skater input recording"},
        {"bad kind", "{\"skater_input\": 1, \"seed\": 1, \"levels\": 1, \"width\": 10, \"height\": 10}\n"
                     "{\"frame\": 1, \"pointer\": \"tap\", \"x\": 1, \"y\": 1}",
         ":2: \"pointer\""},
        {"backwards", "{\"skater_input\": 1, \"seed\": 1, \"levels\": 1, \"width\": 10, \"height\": 10}\n"
                      "{\"frame\": 5, \"pointer\": \"down\", \"x\": 1, \"y\": 1}\n"
                      "{\"frame\": 4, \"pointer\": \"up\", \"x\": 1, \"y\": 1}",
         ":3: frames go backwards"},
        {"not json", "{\"skater_input\": 1, \"seed\": 1, \"levels\": 1, \"width\": 10, \"height\": 10}\n{oops",
         ":2: not a JSON object"},
        {"absurd number", "{\"skater_input\": 1, \"seed\": 1, \"levels\": 1, \"width\": 10, \"height\": 10}\n"
                          "{\"frame\": 1, \"pointer\": \"down\", \"x\": 1e300, \"y\": 1}",
         ":2: \"x\" is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "bad.jsonl";
        std::ofstream(file) << c.text;
        SessionOptions o;
        o.replay = file.string();
        HeadlessSession session(o);
        EXPECT_FALSE(session.Start());
        EXPECT_NE(session.error().find(c.message), std::string::npos) << session.error();
    }
}

}  // namespace

namespace {

TEST_F(GameSession, TheSameReportAgainIsOneLineWithItsCount) {
    HeadlessSession session(Bot(1, 1));
    ASSERT_TRUE(session.Start()) << session.error();
    // Capturing starts after Start, which keeps start-up output out of the text.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) engine::Log::Exception("Cannot save preferences: the disk is full");
    engine::Log::Exception("Cannot save preferences: the folder is gone");
    session.Step();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("[exception] Cannot save preferences: the disk is full [3 times]\n"), std::string::npos)
        << printed;
    // A repeat printed without its count would have the line break right after the message; the
    // counted line has " [3 times]" in between and does not match.
    EXPECT_EQ(printed.find("the disk is full\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[exception] Cannot save preferences: the folder is gone\n"), std::string::npos) << printed;
}

}  // namespace
