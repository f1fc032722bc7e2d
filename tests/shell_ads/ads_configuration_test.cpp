/*
 * Loads the adverts configuration by asset name and checks the three outcomes: a shared object, a
 * quiet null for a missing asset, and a null with one error for a malformed one. The malformed
 * cases are written to a temporary asset root, which takes the place of the process-wide one while
 * they run.
 */
#include <filesystem>
#include <fstream>

#include "engine/core/assets.h"
#include "shell/services/ads_configuration.h"
#include "tests/shell_ads/ads_fixture.h"

using namespace engine;
using namespace MorvaneNamespace;

TEST(AdsConfigurationAsset, TheShippedAssetLoadsOnceAndIsShared) {
    LogCapture log;
    const auto configuration = AdsConfiguration::Load("AdsConfiguration");
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->FailedAdRetryInterval, 10.0f);
    EXPECT_EQ(configuration->InterstitialAdCooldown, 30.0f);
    // Compares pointers, so a second load must return the same object and not an equal copy.
    EXPECT_EQ(AdsConfiguration::Load("AdsConfiguration"), configuration);
    EXPECT_TRUE(log.entries().empty());
}

TEST(AdsConfigurationAsset, AMissingAssetIsQuietlyAbsent) {
    LogCapture log;
    EXPECT_EQ(AdsConfiguration::Load("NoSuchAdsConfiguration"), nullptr);
    EXPECT_TRUE(log.entries().empty());
}

TEST(AdsConfigurationAsset, MalformedAssetsAreRefusedNamingFileAndValue) {
    const std::filesystem::path shipped = Assets::Root();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "skater-ads-configuration-assets";
    // Clears anything an earlier run left behind, so only the files written below can be loaded.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "configuration");
    Assets::SetRoot(root);

    struct Case {
        const char* name;
        const char* text;
        const char* expected;  // in the error
    };
    const Case cases[] = {
        {"NotJson", "{\"IronSourceAppID\": ", "configuration/NotJson.json"},
        {"NotAnObject", "[1, 2]", "expected an object"},
        {"UnknownField", "{\"IronSourceAppId\": \"x\"}", "unknown field \"IronSourceAppId\""},
        {"WrongType", "{\"FailedAdRetryInterval\": \"ten\"}", "/FailedAdRetryInterval"},
        {"NegativeCooldown", "{\"InterstitialAdCooldown\": -5}", "/InterstitialAdCooldown"},
        {"FractionalScaling", "{\"DpiScaling\": 1.5}", "/DpiScaling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load reads it.
        std::ofstream(root / "configuration" / (std::string(c.name) + ".json")) << c.text;
        LogCapture log;
        EXPECT_EQ(AdsConfiguration::Load(c.name), nullptr);
        // Exactly one error is required, and the checks below read it as the first log entry.
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_NE(log.entries()[0].message.find(c.expected), std::string::npos) << log.entries()[0].message;
        EXPECT_NE(log.entries()[0].message.find(c.name), std::string::npos) << log.entries()[0].message;
    }
    {
        LogCapture log;
        // A name that climbs out of the folder is reported as an error, unlike a plain missing
        // asset, which stays silent.
        EXPECT_EQ(AdsConfiguration::Load("../outside"), nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error, "unsafe name"), 1);
    }
    // The root is shared by the whole process, so later tests need the shipped one back.
    Assets::SetRoot(shipped);
    std::filesystem::remove_all(root);
}
