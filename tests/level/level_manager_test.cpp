// The level progression: which level a saved number picks, what the three
// flows save and report, and how tampered progress is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "engine/storage/file_io.h"
#include "engine/ui/canvas_group.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "tests/level/level_fixture.h"

namespace level_test {
namespace {

using engine::Preferences::GetInt;
using engine::Preferences::SetInt;

class LevelManagerTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        WriteAsset("build.json", json{{"scenes", {"Startup", "Game"}}});
        // An empty scene that holds build index 0, which keeps the game scene at index 1 as in the
        // real list.
        WriteAsset("scenes/Startup.json", json{{"objects", json::array()}});
    }
    // Loads the game scene with `levels` levels and runs its first frame.
    LevelManager& Load(int levels = 5) {
        // The file stays on disk, so when the continue or restart button loads the scene again, it
        // gets the same number of levels.
        WriteAsset("scenes/Game.json", GameScene(levels));
        // EXPECT and not ASSERT, because gtest's ASSERT can only return from a void function.
        EXPECT_TRUE(runtime->LoadSceneNow(1));
        Frame();
        LevelManager* manager = LevelManager::Instance();
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    PlayerController* Rider() const {
        // Looks the object up on each call, so the result also fits the scene after a reload. Null
        // means that no such object or component was found.
        engine::GameObject* player = engine::GameObject::Find("Player");
        return player ? player->GetComponent<PlayerController>() : nullptr;
    }
    // Plays the level through the menu to the run.
    void StartRun(LevelManager& manager) {
        manager.StartClick();
        // The extra 0.1 s is six frames past the end of the fade, after which the rider runs.
        Seconds(LevelManager::kMenuFadeSeconds + 0.1);
    }
};

TEST_F(LevelManagerTest, FreshInstallPlaysTheFirstLevel) {
    InitAppEvents();
    LevelManager& manager = Load();
    EXPECT_EQ(manager.currentLevel(), 0);
    EXPECT_EQ(manager.ActiveLevelIndex(), 0);
    EXPECT_EQ(manager.CurrentCoin(), 0);
    // Levels are stored from zero and shown from one.
    EXPECT_EQ(manager.currentLevelText()->text(), "Level 1");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine::GameObject::Find("Level " + std::to_string(i))->activeSelf(), i == 0) << "level " << i;
    // Each of the five levels carries a GameManager, so this also checks that the inactive ones
    // have not claimed the instance.
    EXPECT_EQ(GameManager::Instance(), manager.activeLevel());
    EXPECT_FLOAT_EQ(manager.mainMenuCanvas()->alpha(), 1.0f);
    EXPECT_TRUE(manager.mainMenuCanvas()->blocksRaycasts());
    ASSERT_NE(Rider(), nullptr);
    EXPECT_FALSE(Rider()->IsGameRunnig());  // idle behind the menu
}

TEST_F(LevelManagerTest, SavedLevelSevenOfFiveCompletesToEight) {
    InitAppEvents();
    SetInt("LEVEL_NO", 7);
    SetInt("COIN_COUNT", 30);
    LevelManager& manager = Load();
    // The saved number may run past the end of the list. The index is the remainder, 7 mod 5 = 2,
    // while the label keeps counting and shows 7 + 1 = 8.
    EXPECT_EQ(manager.ActiveLevelIndex(), 2);
    EXPECT_TRUE(engine::GameObject::Find("Level 2")->activeSelf());
    EXPECT_EQ(manager.currentLevelText()->text(), "Level 8");

    StartRun(manager);
    ASSERT_TRUE(Rider()->IsGameRunnig());
    manager.SetCurrentCoin(manager.CurrentCoin() + 4);
    manager.LevelCompleted();
    EXPECT_FALSE(manager.IsContinue());

    Seconds(0.2);  // the rider rolls on for a quarter of a second
    EXPECT_TRUE(Rider()->IsGameRunnig());
    // The checks straddle the stop: the rider still runs 0.2 s after completion and stands still
    // at 0.3 s.
    Seconds(0.1);
    EXPECT_FALSE(Rider()->IsGameRunnig());
    // The default of -1 tells a missing entry from a stored number.
    EXPECT_EQ(GetInt("LEVEL_NO", -1), 7) << "nothing is saved before the screen has faded in";
    // Brings the time since completion to 1.1 s, by which the fade has ended and the progress is
    // saved.
    Seconds(0.8);
    EXPECT_FLOAT_EQ(manager.levelCompletedCanvas()->alpha(), 1.0f);
    EXPECT_TRUE(manager.levelCompletedCanvas()->blocksRaycasts());
    EXPECT_EQ(GetInt("LEVEL_NO", -1), 8);
    EXPECT_EQ(GetInt("COIN_COUNT", -1), 34);

    for (const char* name : {"level_started", "level_complete"}) {
        const auto events = AppEvents(name);
        ASSERT_EQ(events.size(), 1u) << name;
        // The events carry the stored number of the level that was played, 7, although 8 is saved
        // by now and the label said "Level 8". The extra parentheses keep the macro from splitting
        // its arguments at the comma inside the braces.
        EXPECT_EQ(events[0]["parameters"], (json{{"fb_level", 7}})) << name;
    }

    manager.CountiuneClick();
    EXPECT_FALSE(manager.levelCompletedCanvas()->blocksRaycasts());
    Seconds(0.6);
    // The scene has been loaded again, so the manager has to be fetched anew. The old reference
    // serves only for the address comparison below.
    LevelManager& next = *LevelManager::Instance();
    ASSERT_NE(&next, &manager);
    EXPECT_EQ(runtime->activeScene().buildIndex, 1);
    // The new number wraps in the same way: 8 mod 5 = 3.
    EXPECT_EQ(next.ActiveLevelIndex(), 3);
    EXPECT_EQ(next.currentLevelText()->text(), "Level 9");
    EXPECT_EQ(next.CurrentCoin(), 34);
    EXPECT_TRUE(next.IsContinue());
}

// What preferences.json held each time a write of it reached the disk.
std::vector<std::pair<int, int>> g_levelAndCoinsOnDisk;
// Reads the file back instead of asking Preferences, so it records what a restart would find on
// disk and not what is held in memory.
void RecordLevelAndCoins(const std::filesystem::path& path) {
    if (path.filename() != "preferences.json") return;
    std::ifstream in(path);
    // With exceptions turned off, text that does not parse gives a discarded value, and that write
    // is left out of the record.
    const json saved = json::parse(in, nullptr, false);
    if (saved.is_discarded()) return;
    // Each entry is an object keyed by its type, so {"int": 7} reads as 7. A missing entry reads
    // as -1, which matches neither pair the test accepts.
    auto read = [&](const char* key) { return saved.contains(key) ? saved[key].value("int", -1) : -1; };
    g_levelAndCoinsOnDisk.emplace_back(read("LEVEL_NO"), read("COIN_COUNT"));
}

TEST_F(LevelManagerTest, ACompletedLevelsNumberAndCoinsReachTheDiskInOneWrite) {
    InitAppEvents();
    SetInt("LEVEL_NO", 7);
    SetInt("COIN_COUNT", 30);
    LevelManager& manager = Load();
    StartRun(manager);
    manager.SetCurrentCoin(manager.CurrentCoin() + 4);
    // Set-up stored the level and the coins in separate calls. Clearing here leaves only the
    // writes made from the completion onwards.
    g_levelAndCoinsOnDisk.clear();
    engine::SetFileCommittedHook(RecordLevelAndCoins);
    manager.LevelCompleted();
    Seconds(1.2);
    // The hook is global. It is removed before the first ASSERT, since a failure there leaves the
    // test at once and would keep it installed for later tests.
    engine::SetFileCommittedHook(nullptr);
    // A kill between two writes must never find the next level saved with
    // the old coins: every write holds the old pair or the new one.
    ASSERT_FALSE(g_levelAndCoinsOnDisk.empty()) << "the completion was saved";
    // The pair to catch is level 8 with 30 coins, or level 7 with 34.
    for (const auto& [level, coins] : g_levelAndCoinsOnDisk)
        EXPECT_TRUE((level == 7 && coins == 30) || (level == 8 && coins == 34)) << level << " " << coins;
    EXPECT_EQ(g_levelAndCoinsOnDisk.back(), std::make_pair(8, 34));
}

TEST_F(LevelManagerTest, FailureKeepsTheLevelAndLosesTheAttemptsCoins) {
    InitAppEvents();
    SetInt("LEVEL_NO", 7);
    SetInt("COIN_COUNT", 10);
    LevelManager& manager = Load();
    StartRun(manager);
    // The total on show rises to 16, but the saved one must still be 10 after the failure and
    // after the restart.
    manager.SetCurrentCoin(manager.CurrentCoin() + 6);  // shown during the attempt
    manager.LevelFailed();
    EXPECT_FALSE(manager.IsContinue());
    EXPECT_FALSE(Rider()->IsGameRunnig()) << "a failure stops the rider at once";
    Seconds(1.1);
    EXPECT_TRUE(manager.levelFailCanvas()->blocksRaycasts());
    EXPECT_EQ(GetInt("LEVEL_NO", -1), 7);
    EXPECT_EQ(GetInt("COIN_COUNT", -1), 10);
    const auto failed = AppEvents("level_failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0]["parameters"], (json{{"fb_level", 7}}));

    manager.RestartClick();
    Seconds(0.6);
    LevelManager& again = *LevelManager::Instance();
    EXPECT_EQ(again.ActiveLevelIndex(), 2);
    EXPECT_EQ(again.CurrentCoin(), 10);
}

TEST_F(LevelManagerTest, ALevelEndsOnceWhateverIsReportedAfterwards) {
    InitAppEvents();
    SetInt("LEVEL_NO", 3);
    LevelManager& manager = Load();
    StartRun(manager);
    manager.LevelCompleted();
    // Opened after the first completion, so the count of two covers exactly the two late reports.
    engine::LogCapture log;
    manager.LevelCompleted();
    manager.LevelFailed();
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "already ended"), 2);
    Seconds(1.2);
    EXPECT_EQ(manager.outcome(), LevelManager::Outcome::Completed);
    EXPECT_EQ(GetInt("LEVEL_NO", -1), 4) << "one step of progress, not two";
    EXPECT_FLOAT_EQ(manager.levelFailCanvas()->alpha(), 0.0f);
    EXPECT_EQ(AppEvents("level_complete").size(), 1u);
    EXPECT_TRUE(AppEvents("level_failed").empty());
}

TEST_F(LevelManagerTest, StartStopsTheMenuBlockingAtOnceAndRunsAfterTheFade) {
    InitAppEvents();
    LevelManager& manager = Load();
    manager.StartClick();
    EXPECT_FALSE(manager.mainMenuCanvas()->blocksRaycasts());
    // No frame has run since the click, so the fade has not moved yet although the menu already
    // lets taps through.
    EXPECT_FLOAT_EQ(manager.mainMenuCanvas()->alpha(), 1.0f);
    Seconds(0.5);
    EXPECT_GT(manager.mainMenuCanvas()->alpha(), 0.0f);
    EXPECT_FALSE(Rider()->IsGameRunnig());
    Seconds(0.3);
    EXPECT_FLOAT_EQ(manager.mainMenuCanvas()->alpha(), 0.0f);
    EXPECT_TRUE(Rider()->IsGameRunnig());
}

TEST_F(LevelManagerTest, StartButtonTapGoesThroughTheInterface) {
    InitAppEvents();
    LevelManager& manager = Load();
    // The middle of the start button: the centre of the 1080 x 1920 canvas, moved down by the
    // button's offset of 300.
    const engine::Vector2 centre{540, 960 - 300};
    runtime->input().PointerDown(centre);
    // Press and release fall in separate frames at the same point, so the event system sees a
    // complete click on one button.
    Frame();
    runtime->input().PointerUp(centre);
    Frame();
    EXPECT_FALSE(manager.mainMenuCanvas()->blocksRaycasts());
    EXPECT_EQ(AppEvents("level_started").size(), 1u);
}

TEST_F(LevelManagerTest, EventsBeforeTheSdkIsReadyAreDroppedQuietly) {
    engine::LogCapture log;
    // InitAppEvents has not been called, so the SDK is not ready when the click reports its event.
    LevelManager& manager = Load();
    manager.StartClick();
    EXPECT_TRUE(AppEvents("level_started").empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "level_started"));
}

TEST_F(LevelManagerTest, SceneWithoutLevelsIsAClearError) {
    engine::LogCapture log;
    LevelManager& manager = Load(0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no level objects"));
    // With an empty list there is no remainder to take, and -1 stands for no level.
    EXPECT_EQ(manager.ActiveLevelIndex(), -1);
    manager.StartClick();  // nothing to start, nothing breaks
    Seconds(1.0);
}

// Saved progress edited by hand: nothing crashes, the level stays in the
// list, and what was changed is reported.
TEST_F(LevelManagerTest, AFailureStoresTheLevelItKeepsEvenWhenNoneWasSaved) {
    ASSERT_FALSE(engine::Preferences::HasKey("LEVEL_NO"));
    LevelManager& manager = Load();
    StartRun(manager);
    manager.LevelFailed();
    Seconds(1.1);
    ASSERT_TRUE(manager.IsEndScreenShown());
    EXPECT_TRUE(engine::Preferences::HasKey("LEVEL_NO"));
    // A stored 0 and a missing entry differ only through the default of -1 given here.
    EXPECT_EQ(GetInt("LEVEL_NO", -1), 0);
}

TEST_F(LevelManagerTest, TamperedProgressIsReadSafely) {
    struct Case {
        const char* name;
        json level;  // the stored entry of "LEVEL_NO", as the file holds it
        json coins;
        int expectedLevel;
        // Wider than the stored int, because the running total may pass 32 bits before it is
        // saved.
        int64_t expectedCoins;
        bool reported;
    };
    // A value of the wrong type that still gives a usable number is converted and reported: float
    // 7.0 becomes 7 and the text "12" becomes 12. Negative numbers, junk text and a float beyond
    // the int range become 0. The largest int is a legal value and must not be reported.
    const Case cases[] = {
        {"negative level", {{"int", -3}}, {{"int", 5}}, 0, 5, true},
        {"most negative level", {{"int", std::numeric_limits<int>::min()}}, {{"int", 0}}, 0, 0, true},
        {"level as float", {{"float", 7.0}}, {{"int", 1}}, 7, 1, true},
        {"level as text", {{"string", "12"}}, {{"int", 1}}, 12, 1, true},
        {"level as junk text", {{"string", "lots"}}, {{"int", 1}}, 0, 1, true},
        {"negative coins", {{"int", 2}}, {{"int", -50}}, 2, 0, true},
        {"coins as float", {{"int", 2}}, {{"float", 1e30}}, 2, 0, true},
        {"largest level", {{"int", std::numeric_limits<int>::max()}}, {{"int", std::numeric_limits<int>::max()}},
         std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream closes at the end of this statement, so Reopen reads the finished file.
        std::ofstream(folder / "data" / "preferences.json") << json{{"LEVEL_NO", c.level}, {"COIN_COUNT", c.coins}};
        engine::Preferences::Reopen();
        engine::LogCapture log;
        runtime = nullptr;
        runtime = std::make_unique<engine::Runtime>();
        LevelManager& manager = Load();
        EXPECT_EQ(manager.currentLevel(), c.expectedLevel);
        EXPECT_EQ(manager.CurrentCoin(), c.expectedCoins);
        // Even the largest saved level stays in the list: 2147483647 mod 5 = 2.
        EXPECT_GE(manager.ActiveLevelIndex(), 0);
        EXPECT_LT(manager.ActiveLevelIndex(), 5);
        // At most one of the two entries is damaged in each row, so one warning is the exact
        // count.
        EXPECT_EQ(log.Count(engine::LogLevel::Warning, "Saved \""), c.reported ? 1 : 0);
    }
}

TEST_F(LevelManagerTest, CompletingAtTheTopOfTheRangesSaturates) {
    InitAppEvents();
    SetInt("LEVEL_NO", std::numeric_limits<int>::max());
    // Adding 6 gives 2147483652, which is 5 past the largest int. The saved total has to stop at
    // that limit, and so does the level number, which is already there.
    SetInt("COIN_COUNT", std::numeric_limits<int>::max() - 1);
    LevelManager& manager = Load();
    StartRun(manager);
    manager.SetCurrentCoin(manager.CurrentCoin() + 6);
    manager.LevelCompleted();
    Seconds(1.1);
    EXPECT_EQ(GetInt("LEVEL_NO"), std::numeric_limits<int>::max());
    EXPECT_EQ(GetInt("COIN_COUNT"), std::numeric_limits<int>::max()) << "a total beyond 32 bits must not wrap";
}

}  // namespace
}  // namespace level_test
