// The shop configuration: free-unlock intervals, price updates, the shop
// scene check, and what a configuration file may not leave out.
#include "engine/core/log.h"
#include "tests/shop/shop_fixture.h"

using namespace MorvaneNamespace;
using shop_test::ShopTest;

// Each total is spent on the intervals in turn, and the last interval repeats without end. With 4,
// 8, 12 a total of 11 leaves 11 - 4 = 7 of 8, and 30 leaves 30 - 24 = 6 of 12. Reaching an
// interval exactly starts the next one, so 4 gives 0 of 8. A negative total counts as 0, and
// 2000000003 in steps of 5 leaves 3.
TEST_F(ShopTest, FreeUnlockProgressWithinTheCurrentInterval) {
    struct Case {
        std::vector<int> intervals;
        int total, current, needed;
    };
    const Case cases[] = {
        {{4, 8, 12}, 0, 0, 4},   {{4, 8, 12}, 3, 3, 4},   {{4, 8, 12}, 4, 0, 8},  {{4, 8, 12}, 11, 7, 8},
        {{4, 8, 12}, 12, 0, 12}, {{4, 8, 12}, 23, 11, 12}, {{4, 8, 12}, 24, 0, 12}, {{4, 8, 12}, 30, 6, 12},
        {{5}, 0, 0, 5},          {{5}, 7, 2, 5},           {{5}, 2000000003, 3, 5}, {{4, 8, 12}, -3, 0, 4},
    };
    for (const Case& c : cases) {
        ShopConfiguration configuration;
        configuration.freeUnlockIntervals = c.intervals;
        // Starting at -1, a value no case expects, exposes an output that was never written.
        int current = -1, needed = -1;
        configuration.GetFreeUnlockProgress(c.total, current, needed);
        EXPECT_EQ(current, c.current) << "total " << c.total;
        EXPECT_EQ(needed, c.needed) << "total " << c.total;
    }
}

TEST_F(ShopTest, PricesAreUpdatedByPositionInEveryTabButNotOnDefaults) {
    auto configuration = TwoTabs();
    // Positions start again from 0 in every tab, so 7 goes to the first item of both. The third
    // hat has no matching entry and keeps its 300.
    const int64_t shorter[] = {7, 8};
    configuration->UpdatePrices(shorter);
    const auto& hats = configuration->Tabs()[0].Items;
    EXPECT_EQ(hats[0]->Price(), 7);
    EXPECT_EQ(hats[1]->Price(), 8);
    EXPECT_EQ(hats[2]->Price(), 300);
    EXPECT_EQ(configuration->Tabs()[1].Items[0]->Price(), 7);
    EXPECT_EQ(configuration->Tabs()[1].DefaultItem->Price(), 50);

    const int64_t longer[] = {1, 2, 3, 4, 5};
    configuration->UpdatePrices(longer);
    EXPECT_EQ(hats[2]->Price(), 3);
    EXPECT_EQ(configuration->Tabs()[1].Items[0]->Price(), 1);
}

TEST_F(ShopTest, ShopSceneIsCheckedOnceAgainstTheBuildList) {
    auto known = Configuration(R"({"m_shopScene": "Startup"})");
    EXPECT_EQ(known->ShopScene(), "Startup");
    EXPECT_EQ(known->ShopScene(), "Startup");

    auto misspelt = Configuration(R"({"m_shopScene": "startup"})");
    // Scene names are matched with their case, so "startup" is not "Startup". The capture spans
    // both calls, and a count of 1 shows that the second reuses the first result without logging
    // again.
    engine::LogCapture log;
    EXPECT_EQ(misspelt->ShopScene(), "");
    EXPECT_EQ(misspelt->ShopScene(), "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error,
                        "Morvane.UI has the following 'Shop Scene' but it is not added to the Build Settings: startup"),
              1);
    EXPECT_EQ(Configuration("{}")->ShopScene(), "");
}

TEST_F(ShopTest, ConfigurationsThatCannotWorkAreRefused) {
    // Progress needs at least one interval, and each must be above zero, as must a rank's
    // progress. A tab needs a default item that exists, and an unknown field is an error instead
    // of being ignored.
    const char* bad[] = {
        R"({"freeUnlockIntervals": []})",
        R"({"freeUnlockIntervals": [4, 0]})",
        R"({"m_ranks": [{"Name": "Rookie", "ProgressToNext": 0}]})",
        R"({"m_tabs": [{"Category": "Hat", "Items": []}]})",
        R"({"m_tabs": [{"Category": "Hat", "DefaultItem": "NoSuchItem"}]})",
        R"({"m_tabz": []})",
    };
    engine::LogCapture log;
    for (const char* json : bad) EXPECT_THROW(Configuration(json), engine::LoadError) << json;

    // Defaults of a configuration that sets nothing.
    auto empty = Configuration("{}");
    // These values apply whenever a configuration leaves the field out, so changing a default
    // alters every configuration that relies on it.
    EXPECT_FLOAT_EQ(empty->ShopItemWidth(), 150.0f);
    EXPECT_EQ(empty->freeUnlockIntervals, (std::vector<int>{4, 8, 12}));
    EXPECT_TRUE(empty->AutoSaveFreeUnlockProgress());
    EXPECT_EQ(empty->VideoAdForCoinsRemoteKey(), "shop_reward");
    EXPECT_EQ(empty->VideoAdForCoinsDefaultAmount(), 500);
    EXPECT_FLOAT_EQ(empty->MaxRankColor().g, 235.0f / 255.0f);
}

TEST_F(ShopTest, ShippedConfigurationLoadsWithEveryItemResolvable) {
    engine::LogCapture log;
    auto configuration = ShopConfiguration::Load("ShopConfiguration");
    ASSERT_NE(configuration, nullptr);
    // Has to come before the failing load below, which writes to the same capture. Any entry
    // counts here, not just errors.
    EXPECT_EQ(log.entries().size(), 0u);
    EXPECT_EQ(configuration, ShopConfiguration::Load("ShopConfiguration"));  // one asset per process
    ASSERT_FALSE(configuration->Tabs().empty());
    for (const auto& tab : configuration->Tabs())
        for (const auto& item : tab.Items) EXPECT_GT(item->Price(), 0) << item->ID();

    // An unknown name gives null and a logged error, where malformed content throws.
    EXPECT_EQ(ShopConfiguration::Load("NoSuchConfiguration"), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "NoSuchConfiguration"));
}
