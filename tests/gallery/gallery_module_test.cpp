// The gallery's saved state: play order, random levels once every level
// is passed, stages and bonus checkpoints, best scores, and the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "engine/core/asset_file.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "shell/gallery/gallery_module.h"
#include "tests/support/test_data_folder.h"

using namespace MorvaneNamespace;
namespace fs = std::filesystem;

namespace {

// Gives each test its own data folder, a fixed random seed and a fresh Runtime. The last two
// members are optional or rebuilt on purpose: the runtime can be replaced within a test while the
// folder, and the save file in it, stays.
class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        data.emplace("gallery");
        folder = data->path();
        // With a fixed seed the random level draws are the same on each run.
        engine::Random::InitState(1234);
        runtime.emplace();
    }
    // Reverse of SetUp: the runtime goes first, while the folder its modules save to still exists.
    void TearDown() override {
        runtime.reset();
        data.reset();
    }

    GalleryModule* CreateModule() { return engine::GameObject::Create("Gallery")->AddComponent<GalleryModule>(); }
    // Stands for closing and starting the application: the objects go, the save file stays. Module
    // pointers taken before this call must not be used after it.
    void Restart() {
        runtime.reset();
        runtime.emplace();
    }

    // Builds identifiers such as level_0, level_1 without icons. With bonus levels on, the last
    // level of each stage is the bonus one: 10 levels at 5 a stage make it levels 4 and 9.
    static std::shared_ptr<GalleryConfiguration> Levels(int count, int perStage, bool bonus,
                                                        const std::string& prefix = "level_") {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) ids.push_back(prefix + std::to_string(i));
        auto configuration = GalleryConfiguration::CreateFrom(ids, {});
        configuration->CheckpointsPerLevel = perStage;
        configuration->HasBonusLevels = bonus;
        return configuration;
    }

    static void PassAll(GalleryModule& gallery, int score = 50) {
        for (int i = 0; i < gallery.NumberOfLevels(); ++i) gallery.SubmitScore(gallery[i]->ID, score);
    }

    fs::path SaveFile() const { return folder / "levels.dat"; }
    // Reads the file itself rather than asking the module, so a check against it proves that the
    // state was saved and not merely held in memory.
    GallerySaveData OnDisk() const { return LoadGallerySaveData(SaveFile()); }

    std::optional<testing_support::TestDataFolder> data;
    fs::path folder;
    std::optional<engine::Runtime> runtime;
};

}  // namespace

TEST_F(Gallery, FreshInstallPlaysInOrderAndCountsStages) {
    GalleryModule* gallery = CreateModule();
    EXPECT_EQ(gallery->ActiveLevelIndex(), 0);
    gallery->SetConfiguration(Levels(10, 5, false));
    EXPECT_TRUE(fs::exists(SaveFile()));  // configuring writes the active level
    EXPECT_EQ(gallery->ActiveLevel()->ID, "level_0");
    std::vector<int> visited;
    for (int i = 0; i < 10; ++i) {
        gallery->IncrementActiveLevel();
        visited.push_back(gallery->ActiveLevelIndex());
    }
    // The order wraps to 0 after the last level because no level has been passed; moving on does
    // not count as passing.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    int stage = -1, checkpoint = -1, level = -1;
    // Stages and checkpoints count from zero: ten advances at 5 a stage complete stages 0 and 1
    // and land on stage 2, checkpoint 0.
    gallery->GetCurrentProgress(stage, checkpoint);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(checkpoint, 0);
    // Counts advances, so it goes on growing when the level index wraps to 0.
    EXPECT_EQ(gallery->TotalPlayedLevelCount(), 10);
    EXPECT_EQ(OnDisk().totalPlayedLevelCount, 10);
    EXPECT_EQ(OnDisk().activeLevelID, "level_0");

    gallery->IncrementActiveLevel();  // stage 2, checkpoint 1
    // The overload with one argument gives a single running number, stage times checkpoints per
    // stage plus checkpoint: 2 * 5 + 1 = 11.
    gallery->GetCurrentProgress(level);
    EXPECT_EQ(level, 11);
    gallery->GetNextProgress(level);
    EXPECT_EQ(level, 12);
    for (int i = 0; i < 3; ++i) gallery->IncrementActiveLevel();  // checkpoint 4
    // Checkpoint 4 is the last of five, so the next position carries over into stage 3, checkpoint
    // 0.
    gallery->GetNextProgress(stage, checkpoint);
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(checkpoint, 0);
}

TEST_F(Gallery, ReorderedConfigurationKeepsTheActiveLevelByIdentifier) {
    {
        // The block ends this pointer's scope before Restart destroys the module behind it.
        GalleryModule* gallery = CreateModule();
        gallery->SetConfiguration(Levels(4, 1, false));
        gallery->SetActiveLevel("level_2");
    }
    Restart();
    GalleryModule* gallery = CreateModule();
    auto reordered = GalleryConfiguration::CreateFrom(std::vector<std::string>{"level_3", "level_2", "level_1", "level_0"}, {});
    reordered->CheckpointsPerLevel = 1;
    gallery->SetConfiguration(reordered);
    EXPECT_EQ(gallery->ActiveLevel()->ID, "level_2");
    // The level was saved at index 2 and now stands at index 1, so the identifier decides and the
    // index is brought in line with it.
    EXPECT_EQ(gallery->ActiveLevelIndex(), 1);

    // An identifier that names nothing falls back to the stored index.
    gallery->SetActiveLevel("no_such_level");
    EXPECT_EQ(gallery->ActiveLevelIndex(), 1);
    // Looking up an unknown identifier gives null rather than an error, so callers have to check.
    EXPECT_EQ((*gallery)["no_such_level"], nullptr);
}

TEST_F(Gallery, OnlyABetterScoreIsStored) {
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(Levels(3, 1, false));
    // -1 means never passed, which keeps it apart from a passed level with a score of 0.
    EXPECT_EQ(gallery->GetHighscore("level_1"), -1);
    gallery->SubmitScore("level_1", 60);
    EXPECT_EQ(gallery->GetHighscore("level_1"), 60);
    EXPECT_EQ(gallery->CompletedLevelCount(), 1);

    // With the file gone, a save would show by creating it again. Neither the lower 40 nor the
    // equal 60 beats the stored 60, so neither may write.
    fs::remove(SaveFile());
    gallery->SubmitScore("level_1", 40);
    gallery->SubmitScore("level_1", 60);
    EXPECT_FALSE(fs::exists(SaveFile()));  // nothing written
    EXPECT_EQ(gallery->GetHighscore("level_1"), 60);

    gallery->SubmitScore("level_1", 85);
    // The old entry is replaced: the list still holds one score, and the completed count stays at
    // 1.
    EXPECT_EQ(OnDisk().highscores, (std::vector<int32_t>{85}));
    EXPECT_EQ(gallery->CompletedLevelCount(), 1);

    Restart();
    GalleryModule* restarted = CreateModule();
    EXPECT_EQ(restarted->GetHighscore("level_1"), 85);  // readable before any configuration
}

TEST_F(Gallery, PassingTheLastLevelSwitchesToRandomLevelsThatNeverRepeat) {
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(Levels(4, 2, false));
    // Three of four levels passed is not enough; random play waits for the last missing one,
    // whatever its score.
    for (int i = 0; i < 3; ++i) gallery->SubmitScore((*gallery)[i]->ID, 10);
    EXPECT_FALSE(gallery->PlayingRandomLevels());
    gallery->SubmitScore("level_3", 10);
    EXPECT_TRUE(gallery->PlayingRandomLevels());

    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int before = gallery->ActiveLevelIndex();
        gallery->IncrementActiveLevel();
        // No level may follow itself, though one may come back later.
        EXPECT_NE(gallery->ActiveLevelIndex(), before);
        seen.insert(gallery->ActiveLevelIndex());
    }
    // All four levels turn up over 200 draws, so avoiding the current level shuts none out for
    // good.
    EXPECT_EQ(seen.size(), 4u);

    // Already everything passed at the next start: random from the start.
    Restart();
    GalleryModule* restarted = CreateModule();
    restarted->SetConfiguration(Levels(4, 2, false));
    EXPECT_TRUE(restarted->PlayingRandomLevels());
    // A configuration with more levels brings the play order back.
    restarted->SetConfiguration(Levels(5, 2, false));
    EXPECT_FALSE(restarted->PlayingRandomLevels());
}

TEST_F(Gallery, RandomLevelsWithBonusLevelsDrawBonusOnlyAtTheLastCheckpoint) {
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(Levels(15, 5, true));
    PassAll(*gallery);
    ASSERT_TRUE(gallery->PlayingRandomLevels());
    // The last level of each stage of five.
    const std::set<int> bonus{4, 9, 14};
    for (int i = 0; i < 300; ++i) {
        int stage = 0, checkpoint = 0;
        // Progress is read before the advance: checkpoint 3 here means that the level drawn next
        // fills checkpoint 4, the last of the stage. Then, and only then, it must be a bonus
        // level.
        gallery->GetCurrentProgress(stage, checkpoint);
        const int before = gallery->ActiveLevelIndex();
        gallery->IncrementActiveLevel();
        const int now = gallery->ActiveLevelIndex();
        EXPECT_NE(now, before);
        EXPECT_EQ(bonus.count(now) == 1, checkpoint == 3) << "after checkpoint " << checkpoint << " came " << now;
        EXPECT_EQ(gallery->PlayingBonusLevel(), checkpoint == 3);
    }
}

TEST_F(Gallery, ASingleCandidateKeepsTheCurrentLevel) {
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(Levels(1, 1, false));
    PassAll(*gallery);
    // The only level is also the current one, so there is nothing else to draw; the advance has to
    // end with the same level.
    gallery->IncrementActiveLevel();
    EXPECT_EQ(gallery->ActiveLevelIndex(), 0);

    // One stage whose only bonus level is the current one.
    GalleryModule* bonus = CreateModule();
    // The prefix keeps these identifiers apart from level_0, which the first module has already
    // saved as passed in the same folder.
    bonus->SetConfiguration(Levels(3, 3, true, "b_"));
    PassAll(*bonus);
    bonus->SetActiveLevel("b_2");
    bonus->IncrementActiveLevel();  // checkpoint 2 -> 0: a normal level
    bonus->IncrementActiveLevel();
    bonus->IncrementActiveLevel();  // checkpoint 2 again: only b_2, and it is not current
    EXPECT_EQ(bonus->ActiveLevel()->ID, "b_2");
}

TEST_F(Gallery, BonusCheckpointFollowsTheChosenLevel) {
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(Levels(10, 5, true));
    gallery->SetActiveLevel("level_4");
    EXPECT_TRUE(gallery->PlayingBonusLevel());
    gallery->SetActiveLevel("level_7");
    int stage = 0, checkpoint = 0;
    // Choosing a level moves the checkpoint with it: level 7 at 5 a stage is checkpoint 7 - 5 = 2,
    // not the last one, so it is no bonus level.
    gallery->GetCurrentProgress(stage, checkpoint);
    EXPECT_EQ(checkpoint, 2);
    EXPECT_FALSE(gallery->PlayingBonusLevel());
    EXPECT_EQ(gallery->CheckpointsPerStage(), 5);
}

TEST_F(Gallery, UnlockAllStoresAHundredEverywhereAndShowsAtOnce) {
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(Levels(3, 1, false));
    gallery->SubmitScore("level_0", 30);
    // The earlier 30 is raised to 100 and the other levels are added. Identifiers and scores are
    // two lists matched by position, so they have to stay equally long.
    gallery->UnlockAllLevels();
    EXPECT_EQ(OnDisk().passedLevels, (std::vector<std::string>{"level_0", "level_1", "level_2"}));
    EXPECT_EQ(OnDisk().highscores, (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(gallery->GetHighscore("level_2"), 100);
    EXPECT_EQ(gallery->CompletedLevelCount(), 3);
    EXPECT_TRUE(gallery->PlayingRandomLevels());

    gallery->ResetSettings();
    EXPECT_EQ(gallery->GetHighscore("level_2"), -1);
    EXPECT_EQ(gallery->CompletedLevelCount(), 0);
    EXPECT_FALSE(gallery->PlayingRandomLevels());
    EXPECT_EQ(gallery->ActiveLevelIndex(), 0);
}

TEST_F(Gallery, DamagedAndUnevenFilesStartFromWhatCanBeTrusted) {
    // Written before the module is created, because the module reads the save file on creation,
    // not on configuration.
    std::ofstream(SaveFile(), std::ios::binary) << "garbage, not a record";
    {
        engine::LogCapture log;
        GalleryModule* gallery = CreateModule();
        // The failure is logged once and does not leave the module's creation as an exception. The
        // unreadable file is kept under another name while the module starts from zero.
        EXPECT_EQ(log.Count(engine::LogLevel::Exception), 1);
        EXPECT_EQ(gallery->TotalPlayedLevelCount(), 0);
        EXPECT_TRUE(fs::exists(folder / "levels.dat.damaged"));
    }
    GallerySaveData uneven;
    uneven.passedLevels = {"level_0", "level_1"};
    uneven.highscores = {70};
    // Each field is wrong in its own way: two passed levels with one score, a negative checkpoint
    // and an index beyond the three levels configured below.
    uneven.checkpoint = -7;
    uneven.activeLevelIndex = 99;
    SaveGallerySaveData(SaveFile(), uneven);
    Restart();
    engine::LogCapture log;
    GalleryModule* gallery = CreateModule();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "levels.dat"));
    EXPECT_EQ(gallery->GetHighscore("level_0"), 70);
    // The missing score is filled with 0, so level_1 still counts as passed instead of reading -1.
    EXPECT_EQ(gallery->GetHighscore("level_1"), 0);
    gallery->SetConfiguration(Levels(3, 3, false));
    EXPECT_EQ(gallery->ActiveLevelIndex(), 2);  // clamped
    gallery->IncrementActiveLevel();
    int stage = 0, checkpoint = 0;
    gallery->GetCurrentProgress(stage, checkpoint);
    // In C++ -7 % 3 is -1, so a remainder alone would not bring the stored checkpoint into the
    // range 0 to 2.
    EXPECT_GE(checkpoint, 0);
    EXPECT_LT(checkpoint, 3);
}

TEST_F(Gallery, ShippedConfigurationLoads) {
    // Opened before the load, so that even a warning from reading the shipped file fails the test.
    engine::LogCapture log;
    auto configuration = GalleryConfiguration::Load("GalleryConfiguration");
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(log.entries().size(), 0u);
    ASSERT_FALSE(configuration->Levels().empty());
    EXPECT_GE(configuration->CheckpointsPerLevel, 1);
    GalleryModule* gallery = CreateModule();
    gallery->SetConfiguration(configuration);
    // Nothing is saved in this test's folder, so play starts at the first configured level.
    EXPECT_EQ(gallery->ActiveLevel()->ID, configuration->Levels().front().ID);
    EXPECT_GT(gallery->ItemAspectRatio(), 0.0f);
    // Written by tools/make-interface-sprites from the level plans: one
    // entry a plan, in order, under the plan's name.
    std::ifstream plansFile(std::filesystem::path(SKATER_SOURCE_ASSETS_DIR) / ".." / "tools" / "levels.json");
    ASSERT_TRUE(plansFile);
    const auto plans = engine::Json::parse(plansFile)["levels"];
    // An assertion rather than an expectation, since the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(configuration->Levels().size(), plans.size());
    for (size_t i = 0; i < plans.size(); ++i)
        EXPECT_EQ(configuration->Levels()[i].Name, plans[i]["name"].get<std::string>()) << "run tools/make-interface-sprites";
}

TEST_F(Gallery, LevelNamesAreOptionalAndMustBeText) {
    const auto read = [](const char* text) {
        engine::AssetFileContext ctx("configuration/Test.json");
        return GalleryConfiguration::Read(engine::Json::parse(text), ctx);
    };
    const auto named = read(R"({"m_levels": [{"ID": "a", "Name": "Old Town"}, {"ID": "b"}]})");
    EXPECT_EQ(named->Levels()[0].Name, "Old Town");
    // A missing name reads as empty text and is no error; only a value of the wrong type is
    // refused.
    EXPECT_EQ(named->Levels()[1].Name, "");
    // Caught by hand because the location inside the error matters too: the file's path followed
    // by the keys and the list index that lead to the bad value.
    try {
        read(R"({"m_levels": [{"ID": "a", "Name": 7}]})");
        ADD_FAILURE() << "a number is no name";
    } catch (const engine::LoadError& e) {
        EXPECT_EQ(e.where(), "configuration/Test.json/m_levels/0/Name");
    }
}
