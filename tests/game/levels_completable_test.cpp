// The shipped levels can be finished: the strong bot plays every level in
// one session, completing each in turn. The human style is still one game
// per seed: played twice it does the same, and its recording replays it.
// The bot's road survey stays cheap, and a retry of a level does not probe
// again what the attempt before it probed. Its quick lane choice is the one
// its plain sums make, frame by frame.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "app/skater/headless_session.h"
#include "engine/core/assets.h"
#include "engine/storage/data_folder.h"
#include "engine/core/time.h"
#include "engine/storage/preferences.h"
#include "game/level/level_manager.h"
#include "tests/game/bot_session.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temp folder, named after the test, and points the game's storage there,
// so a save left by one test cannot choose the starting level of another. Tests that play more
// than once call FreshData again before each further run, because finishing a level changes the
// saved level number.
class ShippedLevels : public ::testing::Test {
protected:
    // The folder is emptied before use as well as after, since a run that crashed would have
    // skipped TearDown and left its save behind.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / "skater-levels-test" / info->name();
        fs::remove_all(folder);
        FreshData("data");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Order matters: the folder is made and set as the data path, then the preferences are
    // reopened, and the level number is written after that so it lands in the new folder's save.
    // The level is zero-based: 7 starts at the eighth level, and the default 0 at the first.
    void FreshData(const std::string& name, int level = 0) {
        fs::create_directories(folder / name);
        engine::DataFolder::SetPath(folder / name);
        engine::Preferences::Reopen();
        engine::Preferences::SetInt("LEVEL_NO", level);
        engine::Preferences::Save();
    }
    // Reads the count from the scene's JSON without loading the scene: the length of "_levels" on
    // the first LevelManager component found. A scene that cannot be read, or has no such
    // component, gives 0; the value() defaults let objects without components and components
    // without a type pass through the search.
    static int LevelCount() {
        const auto text = engine::Assets::ReadText("scenes/Game.json");
        if (!text) return 0;
        const nlohmann::json scene = nlohmann::json::parse(*text);
        for (const auto& object : scene["objects"])
            for (const auto& c : object.value("components", nlohmann::json::array()))
                if (c.value("type", "") == "LevelManager") return static_cast<int>(c["_levels"].size());
        return 0;
    }
    static SessionOptions Bot(int levels, uint32_t seed, bool human) {
        return game_test::BotSession(levels, seed, human);
    }
    // Plays one session to its end and hands back its attempts by value, as the session is gone
    // once this returns. The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a
    // function returning void; a failed start is therefore reported and the calling test goes on,
    // which is why callers assert the number of attempts.
    std::vector<AttemptReport> Play(const SessionOptions& options, long long* rays = nullptr) {
        HeadlessSession session(options);
        EXPECT_TRUE(session.Start()) << session.error();
        while (session.Step()) {
        }
        EXPECT_TRUE(session.error().empty()) << session.error();
        // Read while the session is still alive. Without an autopilot the caller's number stays as
        // it was.
        if (rays && session.autopilot()) *rays = session.autopilot()->groundRays();
        return session.attempts();
    }

    fs::path folder;
};

// SetUp has put the save at level 0, so attempt i must be level i. A failed attempt in between
// would shift the indices after it, so the index check also shows that no level needed a retry.
TEST_F(ShippedLevels, TheStrongBotCompletesEveryLevelInTurn) {
    const int count = LevelCount();
    // The fixed number matters: LevelCount gives 0 when it finds nothing, and with 0 levels the
    // loop below would check nothing.
    ASSERT_EQ(count, 20);
    const auto attempts = Play(Bot(count, 1, false));
    ASSERT_EQ(static_cast<int>(attempts.size()), count);
    double previous = 0.0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(HeadlessSession::Describe(attempts[static_cast<size_t>(i)]));
        EXPECT_EQ(attempts[static_cast<size_t>(i)].levelIndex, i);
        EXPECT_TRUE(attempts[static_cast<size_t>(i)].completed);
        EXPECT_GT(attempts[static_cast<size_t>(i)].coins, 0) << "every level has coins to pick up";
        // Levels grow from about 250 m to about 1200 m.
        EXPECT_GT(attempts[static_cast<size_t>(i)].distance, previous);
        previous = attempts[static_cast<size_t>(i)].distance;
    }
    EXPECT_NEAR(attempts.front().distance, 250.0, 30.0);
    EXPECT_NEAR(attempts.back().distance, 1200.0, 60.0);
    // The save names the next level to play, so after index 19 it holds 20, one past the last. The
    // default of -1 tells a missing entry from a level.
    EXPECT_EQ(engine::Preferences::GetInt("LEVEL_NO", -1), count);
}

TEST_F(ShippedLevels, TheGalleryListsEveryLevelWithAThumbnail) {
    std::string error;
    const auto text = engine::Assets::ReadText("configuration/GalleryConfiguration.json", &error);
    ASSERT_TRUE(text) << error;
    const nlohmann::json levels = nlohmann::json::parse(*text)["m_levels"];
    ASSERT_EQ(static_cast<int>(levels.size()), LevelCount());
    for (size_t i = 0; i < levels.size(); ++i) {
        char id[32], icon[32];
        // File names and ids count from 1 with two digits: i = 0 gives level_01 and Level01, i =
        // 19 gives level_20 and Level20. The two differ in case and underscore, so they are built
        // apart.
        std::snprintf(id, sizeof id, "level_%02zu", i + 1);
        std::snprintf(icon, sizeof icon, "Level%02zu", i + 1);
        EXPECT_EQ(levels[i]["ID"], id) << "ids are the save file's keys: they stay as they were";
        EXPECT_EQ(levels[i]["Icon"]["name"], icon);
        EXPECT_TRUE(engine::Assets::Resolve(std::string("sprites/") + icon + ".png")) << icon;
    }
}

// Four runs start from the same saved level: two with the same options, one from the recording,
// and one by the strong bot with the same seed. The first three must give equal reports, attempt
// by attempt.
TEST_F(ShippedLevels, TheHumanStyleIsOneGamePerSeedAndReplaysExactly) {
    // Level 8: long enough for its noise to matter, short enough to be cheap.
    FreshData("first", 7);
    SessionOptions human = Bot(2, 4, true);
    human.record = (folder / "human.jsonl").string();
    const auto first = Play(human);
    ASSERT_EQ(first.size(), 2u);

    FreshData("again", 7);
    // Recording is switched off for the second run, so it cannot write over the file that the
    // replay reads below.
    human.record.clear();
    const auto again = Play(human);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i], first[i]) << HeadlessSession::Describe(first[i]);

    FreshData("replay", 7);
    // Neither seed nor human style is set here, so whatever makes the replay match has to come
    // from the recording itself.
    SessionOptions replay;
    replay.headless = true;
    replay.replay = (folder / "human.jsonl").string();
    const auto replayed = Play(replay);
    ASSERT_EQ(replayed.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(replayed[i], first[i]) << HeadlessSession::Describe(first[i]);

    // It is not the strong bot: it steers differently and picks up other coins.
    FreshData("strong", 7);
    const auto strong = Play(Bot(2, 4, false));
    ASSERT_FALSE(strong.empty());
    // One differing report is enough, and comparing the first attempts keeps the starting save the
    // same for both styles.
    EXPECT_NE(strong[0], first[0]);
}

TEST_F(ShippedLevels, TheBotProbesTheRoadOnlyAsFarAsItLooksAndAFewRaysAMetre) {
    FreshData("rays", 19);
    long long rays = 0;
    const auto attempts = Play(Bot(1, 2, false), &rays);
    ASSERT_EQ(attempts.size(), 1u);
    ASSERT_TRUE(attempts[0].completed);
    // With about 1200 m ridden this is about 1241 m, so the count must lie between 1241 and 9928
    // rays, where a full sweep would take about 40950.
    const double metres = attempts[0].distance + 41.0;  // ridden, and the look-ahead past the finish
    EXPECT_GT(rays, static_cast<long long>(metres)) << "at least one ray a metre";
    EXPECT_LT(rays, static_cast<long long>(8.0 * metres)) << "a sweep of every lane costs 33 a metre";
}

// The 2 given to the bot counts attempts, not levels won: the failed ride uses up one and the
// retry of the same level the other.
TEST_F(ShippedLevels, ARetryOfALevelProbesOnlyTheRoadTheAttemptBeforeDidNotReach) {
    // The first attempt is ended a few seconds in; the bot restarts the
    // level and finishes it. Together the two fire the rays of one run.
    std::vector<long long> rays;  // per attempt: the bot's count starts again with each
    std::vector<AttemptReport> attempts;
    {
        HeadlessSession session(Bot(2, 5, false));
        ASSERT_TRUE(session.Start()) << session.error();
        bool ended = false;
        double riding = -1.0;
        long long last = 0;
        while (session.Step()) {
            const long long now = session.autopilot()->groundRays();
            // The count starts again from zero with a new attempt, so a reading below the previous
            // one marks the change, and the previous reading is that attempt's total. The last
            // attempt has no such drop after it, so its total is added after the loop.
            if (now < last) rays.push_back(last);
            last = now;
            LevelManager* level = LevelManager::Instance();
            // The four seconds of game time run from the first frame on which the level is going
            // and the bot has fired a ray, so menu time does not count. The flag keeps the retry
            // from being failed too.
            if (!ended && level && level->IsContinue() && now > 0) {
                if (riding < 0.0) riding = engine::Time::time();
                if (engine::Time::time() - riding > 4.0) {
                    level->LevelFailed();
                    ended = true;
                }
            }
        }
        rays.push_back(last);
        attempts = session.attempts();
    }
    ASSERT_EQ(attempts.size(), 2u);
    ASSERT_EQ(rays.size(), 2u);
    ASSERT_FALSE(attempts[0].completed);
    ASSERT_TRUE(attempts[1].completed);
    ASSERT_EQ(attempts[1].levelIndex, attempts[0].levelIndex);

    FreshData("fresh");
    long long fresh = 0;
    const auto once = Play(Bot(1, 5, false), &fresh);
    ASSERT_EQ(once.size(), 1u);
    ASSERT_TRUE(once[0].completed);
    // Without this floor the sum below would prove little: a first attempt that probed next to
    // nothing would leave a full run's rays to the second, and the total would still match.
    EXPECT_GT(rays[0], 100) << "the first attempt probed some of the road";
    // Within a metre or two of look-ahead: where each run stops probing.
    EXPECT_NEAR(static_cast<double>(rays[0] + rays[1]), static_cast<double>(fresh), 20.0);
}

TEST_F(ShippedLevels, TheQuickLaneChoiceIsThePlainSumsChoiceEveryFrame) {
    struct Case {
        const char* what;
        int level, levels;
        uint32_t seed;
        bool human, failFirst;
    };
    // The level numbers also name the data folders (choice5, choice7, choice9), so they must stay
    // different for the cases to have separate saves.
    const Case cases[] = {
        {"the strong bot past cars and on to the next level", 5, 2, 2, false, false},
        {"the human style, with its room to spare", 7, 1, 4, true, false},
        {"a retry of a level, the road as probed before", 9, 2, 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshData(std::string("choice") + std::to_string(c.level), c.level);
        HeadlessSession session(Bot(c.levels, c.seed, c.human));
        ASSERT_TRUE(session.Start()) << session.error();
        // Switched on before the first Step, so the comparison covers the session from its first
        // frame.
        session.autopilot()->SetChecksLaneChoice(true);
        double riding = -1.0;
        bool failed = false;
        while (session.Step()) {
            LevelManager* level = LevelManager::Instance();
            // The continue skips just the forced failure below; the loop condition goes on
            // stepping the session.
            if (!c.failFirst || failed || !level || !level->IsContinue() || session.autopilot()->groundRays() == 0)
                continue;
            if (riding < 0.0) riding = engine::Time::time();
            if (engine::Time::time() - riding > 4.0) {
                level->LevelFailed();
                failed = true;
            }
        }
        ASSERT_TRUE(session.error().empty()) << session.error();
        ASSERT_EQ(static_cast<int>(session.attempts().size()), c.levels);
        const Autopilot::LaneChoiceCounts& counts = session.autopilot()->laneChoices();
        EXPECT_EQ(counts.disagreed, 0);
        const long long frames = counts.certain + counts.summed;
        EXPECT_GT(frames, 600) << "every riding frame chose a lane";
        // Multiplied before dividing, as these are whole numbers: of 1000 frames more than 900
        // must be settled by the quick sums, while 9 / 10 on its own would be 0.
        EXPECT_GT(counts.certain, frames * 9 / 10) << "the quick sums settle most frames";
    }
}

}  // namespace
