#pragma once
// A runtime with a fresh data folder (for the SDK journal) and a fresh
// adverts SDK stand-in; objects are built from templates written in the
// test so that authored references can be set.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/template.h"
#include "engine/services/ads_sdk.h"
#include "engine/services/sdk_journal.h"
#include "shell/core/morvane.h"
#include "shell/services/ads_module.h"
#include "tests/support/test_data_folder.h"

class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_.emplace("ads-test");
        folder_ = data_->path();
        engine::SdkJournal::Clear();
        engine::AdsSdk::Reset();
        runtime_ = std::make_unique<engine::Runtime>();
    }
    void TearDown() override {
        runtime_.reset();
        engine::AdsSdk::Reset();
        data_.reset();
    }

    engine::Runtime& runtime() { return *runtime_; }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) runtime_->Tick(1.0 / 60);
    }

    // Builds and activates the JSON `description` as a template named `name`.
    engine::GameObject* Build(const std::string& name, std::string_view description) {
        templates_.push_back(std::make_unique<engine::Template>(name, nlohmann::json::parse(description)));
        return runtime_->Instantiate(*templates_.back());
    }

    template <class C>
    static C* Find(engine::GameObject* root, std::string_view path = {}) {
        if (!root) return nullptr;
        if (path.empty()) return root->GetComponent<C>();
        engine::Transform* t = root->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<C>() : nullptr;
    }

    // The hub of a template holding an adverts module, and that module as
    // the hub publishes it (none when the hub takes no adverts module).
    MorvaneNamespace::AdsModule* StartHubWithAds() {
        {
            engine::LogCapture quiet;
            Build("Morvane", R"({
                "name": "Morvane",
                "components": [{"type": "Morvane", "adsModule": {"ref": "ads"}}],
                "children": [{"name": "Ads", "id": "ads", "components": [{"type": "AdsModule"}]}]
            })");
        }
        return MorvaneNamespace::Morvane::Ads();
    }

    static std::shared_ptr<const MorvaneNamespace::AdsConfiguration> SomeConfiguration() {
        return std::make_shared<MorvaneNamespace::AdsConfiguration>();
    }

    std::optional<testing_support::TestDataFolder> data_;
    std::filesystem::path folder_;

private:
    std::unique_ptr<engine::Runtime> runtime_;
    std::vector<std::unique_ptr<engine::Template>> templates_;
};
