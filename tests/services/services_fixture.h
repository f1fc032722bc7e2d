#pragma once
// Each test gets its own data folder (preferences, events.jsonl) and fresh
// SDK stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/services/sdk_journal.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() / "skater-services-test" /
                  (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        engine::DataFolder::SetPath(folder_);
        engine::Preferences::Reopen();
        engine::SdkJournal::Clear();
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
    }
    void TearDown() override {
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
        std::filesystem::remove_all(folder_);
    }

    std::string JournalText() const {
        std::ifstream in(folder_ / "events.jsonl", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every line of events.jsonl, parsed.
    std::vector<nlohmann::json> JournalLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(folder_ / "events.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    std::filesystem::path folder_;
};
