/*
 * Gives each level test a disposable world on disk and builds the scenes it plays. Set-up points
 * the engine's global assets root, data folder and preferences at a folder named after the test;
 * tear-down resets the SDKs, restores the assets root and deletes the folder. A test writes its
 * JSON assets first, then loads a scene through the runtime and advances it frame by frame. The
 * scene builders return JSON whose parts find each other by id, so an id and the references to it
 * have to change together. A derived fixture must run the base SetUp before it writes assets.
 */
#pragma once
// A private assets folder (the real templates, scenes written by the test)
// and data folder per test, fresh SDK stand-ins, and a runtime stepped at
// 60 frames per second on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/services/sdk_journal.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "engine/tween/tween.h"

namespace level_test {

namespace fs = std::filesystem;

class LevelFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name together keep the folders of different tests apart, even when they
        // run side by side in separate processes.
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        folder = fs::temp_directory_path() / "skater-level-test" / name;
        // A run that crashed never reached TearDown, so its files may still be here.
        fs::remove_all(folder);
        fs::create_directories(folder / "data");
        fs::create_directories(folder / "assets" / "scenes");
        // The shared assets are copied, so a test can overwrite them without touching the source
        // tree. Scenes are not in the list below: a test sees only those it writes.
        const fs::path source = SKATER_SOURCE_ASSETS_DIR;
        for (const char* shared : {"templates", "materials", "meshes", "motions"})
            if (fs::exists(source / shared))
                fs::copy(source / shared, folder / "assets" / shared, fs::copy_options::recursive);
        // The root is global and outlives the test, so the old value is kept for TearDown to put
        // back.
        previousAssets = engine::Assets::Root();
        engine::Assets::SetRoot(folder / "assets");
        engine::DataFolder::SetPath(folder / "data");
        // Has to follow SetPath, so that the preferences are opened in this test's empty data
        // folder.
        engine::Preferences::Reopen();
        engine::SdkJournal::Clear();
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
    }
    void TearDown() override {
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
        // Restored before the folder goes, so the root never names a deleted directory.
        engine::Assets::SetRoot(previousAssets);
        fs::remove_all(folder);
    }

    void WriteAsset(const std::string& name, const std::string& text) const {
        fs::create_directories((folder / "assets" / name).parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so a load on
        // the next line reads the complete file.
        std::ofstream(folder / "assets" / name, std::ios::binary) << text;
    }
    // dump returns a std::string, which selects the overload above instead of calling this one
    // again.
    void WriteAsset(const std::string& name, const nlohmann::json& json) const { WriteAsset(name, json.dump(1)); }

    // The app-events SDK as the hub would start it, ready after `delay`
    // seconds of real time.
    void InitAppEvents(double delay = 0.0) {
        engine::AppEventsSdk::SetInitDelay(delay);
        engine::AppEventsSdk::Init([] {}, [](bool) {});
    }

    void Frame() { runtime->Tick(kFrame); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Rounds to the nearest whole frame. The cast alone truncates, so 0.2 s would become 11 frames
    // if the division came out a hair under 12.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5)); }

    // The app events of one name, oldest first.
    std::vector<nlohmann::json> AppEvents(std::string_view name) const {
        std::vector<nlohmann::json> out;
        for (const engine::SdkCall& call : engine::SdkJournal::CallsOf("app_events", "log_app_event"))
            if (call.arguments.value("name", "") == name) out.push_back(call.arguments);
        return out;
    }

    fs::path folder;
    fs::path previousAssets;
    // Created with the fixture object and therefore before SetUp, which lets a derived SetUp
    // subscribe to its events. It is destroyed after TearDown.
    std::unique_ptr<engine::Runtime> runtime = std::make_unique<engine::Runtime>();
};

}  // namespace level_test

namespace level_test {

using nlohmann::json;

// The text is an id, optionally followed by a path to a child: "menu/LevelLabel" reaches a child
// that has a name but no id of its own.
inline json Ref(const std::string& id) { return json{{"ref", id}}; }

// A full-screen canvas with a canvas group and one centred button.
inline json ScreenCanvas(const std::string& id, float alpha, bool blocks, const std::string& buttonId,
                         json extraChildren = json::array()) {
    // The button sits 300 units below the centre of the 1080 x 1920 reference screen, at (540,
    // 660). The tap test presses exactly there. json::array forces a list, because nlohmann can
    // take a bare brace list for an object.
    json children = json::array({json{{"name", buttonId},
                                      {"id", buttonId},
                                      {"position", {0, -300, 0}},
                                      {"components",
                                       {{{"type", "RectTransform"},
                                         {"anchorMin", {0.5, 0.5}},
                                         {"anchorMax", {0.5, 0.5}},
                                         {"sizeDelta", {500, 160}}},
                                        {{"type", "Image"}},
                                        {{"type", "Button"}}}}}});
    for (auto& c : extraChildren) children.push_back(c);
    return json{{"name", id},
                {"id", id},
                {"components",
                 {{{"type", "Canvas"}, {"sortingOrder", 10}},
                  {{"type", "CanvasScaler"}, {"referenceResolution", {1080, 1920}}},
                  {{"type", "CanvasGroup"}, {"alpha", alpha}, {"blocksRaycasts", blocks}}}},
                {"children", children}};
}

// A game scene: the level progression with its three screens, the rider,
// an event system and `levels` inactive levels on the test track.
inline json GameScene(int levels) {
    json objects = json::array();
    // Starts as an explicit empty array, so that a scene with no levels stores an empty list and
    // not null.
    json levelRefs = json::array();
    for (int i = 0; i < levels; ++i) {
        const std::string id = "level" + std::to_string(i);
        // The order of this list gives each level its index. The levels refer to the rider and the
        // hint, which are added to the scene further down, so those links rest on ids and not on
        // order.
        levelRefs.push_back(Ref(id));
        objects.push_back(json{{"name", "Level " + std::to_string(i)},
                               {"id", id},
                               {"active", false},
                               {"components",
                                {{{"type", "GameManager"},
                                  {"_playerState", Ref("rider")},
                                  {"_camera", Ref("rider/FollowCamera")},
                                  {"_tutorial", Ref("hint")}}}},
                               {"children", {{{"name", "Track"}, {"template", "TestTrack"}}}}});
    }
    objects.push_back(json{{"name", "LevelManager"},
                           {"components",
                            {{{"type", "LevelManager"},
                              {"_levels", levelRefs},
                              {"_currentLevelText", Ref("menu/LevelLabel")},
                              {"_mainMenuCanvas", Ref("menu")},
                              {"_levelCompletedCanvas", Ref("completed")},
                              {"_levelFailCanvas", Ref("failed")},
                              {"_startButton", Ref("start")},
                              {"_continueButton", Ref("continue")},
                              {"_restartButton", Ref("restart")}}}}});
    objects.push_back(ScreenCanvas(
        "menu", 1, true, "start",
        json::array({json{{"name", "LevelLabel"}, {"components", {{{"type", "Text"}, {"text", "Level"}}}}}})));
    // Both end screens start transparent and let taps through. They share the sorting order of the
    // menu, so a blocking one could compete with it for the start button.
    objects.push_back(ScreenCanvas("completed", 0, false, "continue"));
    objects.push_back(ScreenCanvas("failed", 0, false, "restart"));
    objects.push_back(json{{"name", "EventSystem"}, {"components", {{{"type", "EventSystem"}}}}});
    objects.push_back(json{{"name", "Hint"}, {"id", "hint"}, {"active", false}});
    objects.push_back(json{{"name", "Rider"},
                           {"id", "rider"},
                           {"template", "Rider"},
                           {"components", {{{"type", "PlayerState"}, {"_controller", Ref("rider/Player")}}}}});
    return json{{"objects", objects}};
}

}  // namespace level_test
