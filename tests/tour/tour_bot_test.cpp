// The tour's bot plays a few levels headless; its save files, decoded by
// `skater save show`, hold what it bought, wore, passed and scored. A
// damaged save file is set aside with a log line and the tour plays on
// from a default record.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "app/skater/headless_session.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "tour/host/tour_data_folder.h"

namespace {

nlohmann::json SaveShow(const std::filesystem::path& file) {
    const std::string command = std::string(SKATER_EXECUTABLE) + " save show '" + file.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    if (pclose(pipe) != 0) return nullptr;
    return nlohmann::json::parse(text, nullptr, false);
}

class TourBot : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = std::filesystem::temp_directory_path() / ("skater-tour-bot-" + std::to_string(::getpid()) + "-" + test->name());
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_ / tour::kTourDataFolder);
        engine::DataFolder::SetPath(base_);
        engine::Preferences::Reopen();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    // Plays `levels` attempts with the bot; the session's own report.
    std::vector<AttemptReport> Play(int levels) {
        SessionOptions options;
        options.headless = true;
        options.autoplay = true;
        options.tour = true;
        options.levels = levels;
        HeadlessSession session(options);
        EXPECT_TRUE(session.Start()) << session.error();
        while (session.Step()) {
        }
        EXPECT_EQ(session.error(), "");
        return session.attempts();
    }
    std::filesystem::path Tour() const { return base_ / tour::kTourDataFolder; }
    std::filesystem::path base_;
};

TEST_F(TourBot, ThePlayersSavesHoldWhatItBoughtWoreCompletedAndScored) {
    const std::vector<AttemptReport> attempts = Play(6);
    ASSERT_EQ(attempts.size(), 6u);
    int64_t picked = 0;
    int completed = 0;
    for (const AttemptReport& a : attempts) {
        EXPECT_NE(a.shop.find("shop "), std::string::npos) << "each attempt reports the shop";
        if (a.completed) {
            picked += a.coins;
            ++completed;
        }
    }
    ASSERT_GE(completed, 4);

    const nlohmann::json shop = SaveShow(Tour() / "configuration.dat");
    ASSERT_TRUE(shop.is_object()) << "skater save show decodes configuration.dat";
    // It could afford the red board (250) after four levels, and wears it.
    const auto& unlocked = shop["unlockedItems"];
    const auto& equipped = shop["equippedItems"];
    EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), "board_red"), unlocked.end()) << shop.dump();
    EXPECT_NE(std::find(equipped.begin(), equipped.end(), "board_red"), equipped.end()) << shop.dump();
    // Every coin picked up in a completed level went to the shop, less the
    // red board's price (and any other purchase, which only lowers it).
    EXPECT_LE(shop["coins"].get<int64_t>(), picked - 250);
    EXPECT_GE(shop["coins"].get<int64_t>(), 0);
    EXPECT_EQ(attempts.back().shop.rfind("shop " + std::to_string(shop["coins"].get<int64_t>()) + " coins", 0), 0u);

    const nlohmann::json levels = SaveShow(Tour() / "levels.dat");
    ASSERT_TRUE(levels.is_object()) << "skater save show decodes levels.dat";
    ASSERT_EQ(levels["passedLevels"].size(), static_cast<size_t>(completed)) << levels.dump();
    EXPECT_EQ(levels["passedLevels"][0], "level_01");
    for (const auto& score : levels["highscores"]) {
        EXPECT_GT(score.get<int>(), 0);
        EXPECT_LE(score.get<int>(), 100);
    }
    // The game's own progress (outside the tour's folder) is untouched.
    EXPECT_FALSE(std::filesystem::exists(base_ / "configuration.dat"));
    EXPECT_FALSE(std::filesystem::exists(base_ / "preferences.json"));
}

TEST_F(TourBot, DamagedSaveFilesAreSetAsideAndTheTourPlaysOnFromDefaults) {
    for (const char* name : {"configuration.dat", "levels.dat"}) {
        std::ofstream(Tour() / name, std::ios::binary) << "not a save file at all";
    }
    engine::LogCapture log;
    const std::vector<AttemptReport> attempts = Play(1);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_TRUE(attempts[0].completed);
    EXPECT_TRUE(std::filesystem::exists(Tour() / "configuration.dat.damaged"));
    EXPECT_TRUE(std::filesystem::exists(Tour() / "levels.dat.damaged"));
    const nlohmann::json levels = SaveShow(Tour() / "levels.dat");
    ASSERT_TRUE(levels.is_object());
    ASSERT_EQ(levels["passedLevels"].size(), 1u);
    EXPECT_EQ(levels["passedLevels"][0], "level_01");
    const nlohmann::json shop = SaveShow(Tour() / "configuration.dat");
    ASSERT_TRUE(shop.is_object());
    EXPECT_EQ(shop["coins"].get<int64_t>(), attempts[0].coins);
}

// The tour's configuration assets in a copy of the assets, one missing
// and one that is not JSON: each is reported, the tour plays on with the
// shop and gallery unconfigured.
TEST_F(TourBot, MissingOrInvalidConfigurationAssetsAreReportedAndTheTourPlaysOn) {
    const std::filesystem::path original = engine::Assets::Root();
    const std::filesystem::path assets = base_ / "assets";
    std::filesystem::copy(original, assets, std::filesystem::copy_options::recursive);
    std::filesystem::remove(assets / "configuration" / "ShopConfiguration.json");
    std::ofstream(assets / "configuration" / "GalleryConfiguration.json") << "{ \"m_levels\": [ oops";
    engine::Assets::SetRoot(assets);
    ::testing::internal::CaptureStderr();
    const std::vector<AttemptReport> attempts = Play(2);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    engine::Assets::SetRoot(original);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_TRUE(attempts[0].completed);
    EXPECT_EQ(attempts[1].levelIndex, 1) << "without a gallery the tour still moves on";
    auto mentions = [&](const std::string& what) { return printed.find(what) != std::string::npos; };
    EXPECT_TRUE(mentions("ShopConfiguration")) << "the missing shop configuration is named";
    EXPECT_TRUE(mentions("GalleryConfiguration")) << "the broken gallery configuration is named";
}

}  // namespace
