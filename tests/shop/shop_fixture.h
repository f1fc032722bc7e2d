/*
 * Sets up a real data folder and a runtime for a test, so the shop module is checked against what
 * it stores on disk as well as what it holds in memory. A test may write a save file first; it
 * then calls CreateModule, which reads the file, and hands the module a configuration parsed from
 * JSON. OnDisk loads the file afresh at each call, so it shows the last write and not the module's
 * own record.
 */
#pragma once
// A temporary data folder, a runtime, and shop configurations written
// inline as JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/storage/file_io.h"
#include "shell/shop/configuration_asset_context.h"
#include "shell/shop/shop_configuration.h"
#include "shell/shop/shop_module.h"
#include "tests/support/test_data_folder.h"

namespace shop_test {

namespace fs = std::filesystem;

class ShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        data.emplace("shop");
        folder = data->path();
        runtime.emplace();
    }
    void TearDown() override {
        // The runtime goes first, so the objects it holds are gone before their data folder is.
        runtime.reset();
        data.reset();
    }

    // A module on a new object, created as the hub creates it (save file read).
    MorvaneNamespace::ShopModule* CreateModule() {
        return engine::GameObject::Create("Shop")->AddComponent<MorvaneNamespace::ShopModule>();
    }

    static std::shared_ptr<MorvaneNamespace::ShopConfiguration> Configuration(const std::string& json) {
        MorvaneNamespace::ConfigurationAssetContext ctx("test configuration");
        return MorvaneNamespace::ShopConfiguration::Read(nlohmann::json::parse(json), ctx);
    }

    // Two tabs: hats (default free, three paid) and boards (default priced).
    static std::shared_ptr<MorvaneNamespace::ShopConfiguration> TwoTabs() {
        // The priced default, board_plain at 50, tells being free apart from being a default. Only
        // hat_cap has an icon size.
        return Configuration(R"({"m_tabs": [
          {"Category": "Hat",
           "DefaultItem": {"kind": "CustomizationSceneObject", "m_ID": "hat_none"},
           "Items": [{"kind": "CustomizationSceneObject", "m_ID": "hat_cap", "m_Price": 100,
                      "m_Icon": {"name": "Cap", "size": [100, 150]}},
                     {"kind": "CustomizationSceneObject", "m_ID": "hat_helmet", "m_Price": 200},
                     {"kind": "CustomizationSceneObject", "m_ID": "hat_crown", "m_Price": 300}]},
          {"Category": "Board",
           "DefaultItem": {"kind": "CustomizationMaterial", "m_ID": "board_plain", "m_Price": 50},
           "Items": [{"kind": "CustomizationMaterial", "m_ID": "board_red", "m_Price": 250}]}]})");
    }

    fs::path SaveFile() const { return folder / "configuration.dat"; }
    bool SaveFileExists() const { return fs::exists(SaveFile()); }
    MorvaneNamespace::ShopSaveData OnDisk() const { return MorvaneNamespace::LoadShopSaveData(SaveFile()); }

    // Optional, so a test can destroy and rebuild the runtime alone and play a restart on the same
    // folder.
    std::optional<testing_support::TestDataFolder> data;
    fs::path folder;
    std::optional<engine::Runtime> runtime;
};

}  // namespace shop_test
