/*
 * Puts the service SDKs into a known state around each test and reads back the journal file they
 * write. SetUp creates the data folder before touching the journal and the SDKs, and TearDown
 * resets the SDKs before letting the folder go. A derived fixture that overrides either method
 * must call this one.
 */
#pragma once
// Each test gets its own data folder (preferences, events.jsonl) and fresh
// SDK stand-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/services/sdk_journal.h"
#include "tests/support/test_data_folder.h"

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_.emplace("services-test");
        folder_ = data_->path();
        engine::SdkJournal::Clear();
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
    }
    void TearDown() override {
        engine::AppEventsSdk::Reset();
        engine::AttributionSdk::Reset();
        data_.reset();
    }

    // Returns the raw bytes, or an empty string when the file does not exist.
    std::string JournalText() const {
        std::ifstream in(folder_ / "events.jsonl", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every line of events.jsonl, parsed.
    std::vector<nlohmann::json> JournalLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(folder_ / "events.jsonl");
        // Parsing throws on a malformed line, so a damaged journal fails the test instead of being
        // skipped.
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    std::optional<testing_support::TestDataFolder> data_;
    std::filesystem::path folder_;
};
