// A platform that keeps files in a store of its own (the browser's
// IndexedDB) hears of every file put in place, and only once it is in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/storage/file_io.h"
#include "tests/support/test_data_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_heard;
std::vector<bool> g_inPlace;

void Heard(const fs::path& path) {
    g_heard.push_back(path.filename().string());
    g_inPlace.push_back(fs::is_regular_file(path));
}

TEST(FileCommittedHook, HearsEachWrittenFileOnceInPlaceAndEachDamagedFileMovedAside) {
    testing_support::TestDataFolder folder("storage");
    g_heard.clear();
    g_inPlace.clear();
    engine::SetFileCommittedHook(&Heard);
    const fs::path file = folder.path() / "levels.dat";
    ASSERT_TRUE(engine::WriteFileAtomically(file, "one"));
    ASSERT_TRUE(engine::WriteFileAtomically(file, "two"));
    const fs::path aside = engine::KeepDamagedFileAside(file);
    ASSERT_FALSE(aside.empty());
    // A write that fails (its folder is a file) is not a commit.
    EXPECT_FALSE(engine::WriteFileAtomically(aside / "inside", "x"));
    engine::SetFileCommittedHook(nullptr);
    ASSERT_TRUE(engine::WriteFileAtomically(file, "three"));

    EXPECT_EQ(g_heard, (std::vector<std::string>{"levels.dat", "levels.dat", "levels.dat.damaged"}));
    EXPECT_EQ(g_inPlace, (std::vector<bool>{true, true, true}));
}

}  // namespace
