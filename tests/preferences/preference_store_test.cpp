#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/storage/file_io.h"
#include "engine/storage/preferences.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("skater-prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "preferences.json";
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder, file;
};
}  // namespace

TEST_F(PreferenceStoreTest, ValuesSurviveARestartWithTheirTypes) {
    {
        PreferenceStore store(file);
        store.SetInt("LEVEL_NO", 7);
        store.SetFloat("volume", 0.25f);
        store.SetString("name", "ünïcode \"quoted\"");
    }
    PreferenceStore reopened(file);
    EXPECT_EQ(reopened.GetInt("LEVEL_NO"), 7);
    EXPECT_FLOAT_EQ(reopened.GetFloat("volume"), 0.25f);
    EXPECT_EQ(reopened.GetString("name"), "ünïcode \"quoted\"");
    // Another type than stored, or a missing key, gives the default.
    EXPECT_EQ(reopened.GetInt("volume", -1), -1);
    EXPECT_EQ(reopened.GetInt("missing", 3), 3);
    reopened.DeleteKey("LEVEL_NO");
    EXPECT_FALSE(PreferenceStore(file).HasKey("LEVEL_NO"));
}

TEST_F(PreferenceStoreTest, EveryChangeIsOnDiskAtOnce) {
    PreferenceStore store(file);
    store.SetInt("COIN_COUNT", 12);
    const ReadResult onDisk = ReadWholeFile(file);
    ASSERT_TRUE(onDisk.bytes);
    EXPECT_NE(onDisk.bytes->find("COIN_COUNT"), std::string::npos);
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(PreferenceStoreTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    const char* damaged[] = {"{\"LEVEL_NO\": {\"int\": 3", "[1,2]", "{\"LEVEL_NO\": 3}", "{\"x\": {\"int\": 99999999999}}"};
    for (const char* bytes : damaged) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(file) << bytes;
        LogCapture log;
        PreferenceStore store(file);
        EXPECT_FALSE(store.HasKey("LEVEL_NO")) << bytes;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Damaged preferences")) << bytes;
        ASSERT_TRUE(fs::exists(folder / "preferences.json.damaged")) << bytes;
        store.SetInt("LEVEL_NO", 1);  // the next save does not touch the damaged copy
        EXPECT_EQ(*ReadWholeFile(folder / "preferences.json.damaged").bytes, bytes);
    }
}
