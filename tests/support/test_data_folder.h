#pragma once
// A data folder of the running test's own under the system's temporary
// folder, emptied before and removed after the test, with the preference
// store reopened on it each time, so no test sees another's saves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"

namespace testing_support {

class TestDataFolder {
public:
    // The folder is <temp>/skater-<area>/<pid>-<suite>.<test>.
    explicit TestDataFolder(std::string_view area) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() / ("skater-" + std::string(area)) /
                (std::to_string(::getpid()) + "-" + info->test_suite_name() + "." + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        engine::DataFolder::SetPath(path_);
        engine::Preferences::Reopen();
    }
    ~TestDataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        engine::Preferences::Reopen();
    }
    TestDataFolder(const TestDataFolder&) = delete;
    TestDataFolder& operator=(const TestDataFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
