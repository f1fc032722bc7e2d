#pragma once
// A runtime stepped at 60 frames per second with the shell's job systems
// attached to this runtime's scheduler. Job systems are process-wide and
// stay registered with the first scheduler they met, so each test hands the
// existing ones to its own hub's scheduler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "shell/core/animation_module.h"
#include "shell/core/animation_system.h"
#include "shell/core/morvane.h"
#include "shell/services/audio_module.h"
#include "shell/ui/ui_element.h"
#include "shell/ui/ui_module.h"

namespace shell_ui_test {

using namespace engine;
using namespace MorvaneNamespace;

template <class Job>
int RunningJobs() {
    auto* system = AnimationSystem<Job>::Existing();
    return system ? system->RunningCount() : 0;
}

// The shipped templates, sounds, sprites and configuration with a build list of two empty
// scenes ("Empty" 0, "Other" 1), so scene changes load nothing of the game.
class ShellFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60;

    void SetUp() override {
        namespace fs = std::filesystem;
        // Per process and test: executables that share a test name run at once.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("skater-shell-ui-" + std::to_string(::getpid()) + "-" +
                                              test->test_suite_name() + "." + test->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "data");
        DataFolder::SetPath(folder / "data");
        Preferences::Reopen();

        shippedAssets = fs::absolute(Assets::Root());
        const fs::path assets = folder / "assets";
        fs::create_directories(assets / "scenes");
        // The configuration assets too, so the hub configures its modules as in the game.
        for (const char* shared :
             {"audio", "sprites", "animations", "configuration", "customization", "materials", "textures"})
            if (fs::exists(shippedAssets / shared)) fs::create_directory_symlink(shippedAssets / shared, assets / shared);
        // Shipped templates one by one, so tests can add their own beside them.
        fs::create_directories(assets / "templates");
        for (const auto& entry : fs::directory_iterator(shippedAssets / "templates"))
            fs::create_symlink(entry.path(), assets / "templates" / entry.path().filename());
        Write(assets / "build.json", R"({"scenes": ["Empty", "Other"]})");
        Write(assets / "scenes" / "Empty.json", R"({"objects": []})");
        Write(assets / "scenes" / "Other.json", R"({"objects": [{"name": "Marker"}]})");
        Assets::SetRoot(assets);

        runtime = std::make_unique<Runtime>();
        runtime->input().SetScreenSize(1080, 1920);
    }
    void TearDown() override {
        runtime.reset();
        Assets::SetRoot(shippedAssets);
        Preferences::Reopen();
        std::filesystem::remove_all(folder);
    }

    static void Write(const std::filesystem::path& path, const char* text) {
        std::ofstream(path) << text;
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) runtime->Tick(kFrame);
    }
    // Frames covering `seconds` of real time.
    void Seconds(double seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }

    std::filesystem::path folder;
    std::filesystem::path shippedAssets;
    std::unique_ptr<Runtime> runtime;
};

}  // namespace shell_ui_test
