/*
 * Drives an AdsModule against a simulated ads SDK and judges it by its own state, the captured log
 * and the journal of SDK calls. A typical test creates the module, configures it or deliberately
 * leaves it unconfigured, asks for an advert, then uses AdsSdk to simulate what the SDK would
 * report. Timing is part of the contract. Guarded calls are refused until SetConfiguration has
 * run, a reward reaches its callback one frame after the report, and banner subscribers are
 * notified during the report itself.
 */
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "shell/services/ads_module.h"
#include "shell/services/banner_background.h"
#include "tests/shell_ads/ads_fixture.h"
#include "tests/support/allocation_counter.h"

using namespace engine;
using namespace MorvaneNamespace;

namespace {

constexpr std::string_view kNotConfigured = "Call SetConfiguration before showing ads!";

class Adverts : public AdsTest {
protected:
    AdsModule* NewModule(bool configured) {
        // With false the module stays without a configuration until the test calls
        // SetConfiguration itself, so refusals can be observed first.
        AdsModule* ads = GameObject::Create("Ads")->AddComponent<AdsModule>();
        if (configured) ads->SetConfiguration(SomeConfiguration());
        return ads;
    }
};

}  // namespace

TEST_F(Adverts, EveryGuardedOperationRefusesOncePerCallUntilConfigured) {
    AdsModule* ads = NewModule(false);
    int rewards = 0;
    // The same table runs twice, before and after configuration. The lambdas capture by reference,
    // so both passes act on one module and one reward counter.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"IsInterstitialAdAvailable", [&] { EXPECT_FALSE(ads->IsInterstitialAdAvailable()); }},
        {"IsRewardedAdAvailable", [&] { EXPECT_FALSE(ads->IsRewardedAdAvailable()); }},
        {"ShowBannerAd", [&] { ads->ShowBannerAd(true); }},
        {"HideBannerAd", [&] { ads->HideBannerAd(); }},
        {"ShowInterstitialAd", [&] { ads->ShowInterstitialAd(); }},
        {"ShowRewardedAd", [&] { ads->ShowRewardedAd([&](const AdsModule::RewardedAdReward&) { ++rewards; }, "x"); }},
    };
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        LogCapture log;
        call();
        EXPECT_EQ(log.Count(LogLevel::Error, kNotConfigured), 1);
        // A total of one entry shows that a refusal logs this error and nothing besides it.
        EXPECT_EQ(log.entries().size(), 1u);
    }
    // Nothing reached the SDK, and the refused rewarded request was not kept.
    EXPECT_TRUE(SdkJournal::CallsOf("ads").empty());
    // The two availability questions also stop at the guard, so they return false without asking
    // the SDK.
    EXPECT_EQ(AdsSdk::RewardedAvailableQueries() + AdsSdk::InterstitialReadyQueries(), 0);
    // Had the refused request been stored, this report for the same placement would pay it within
    // the next two frames and rewards would become 1.
    AdsSdk::SimulateReward("x", "coins", 5);
    Frames(2);
    EXPECT_EQ(rewards, 0);

    ads->SetConfiguration(SomeConfiguration());
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        LogCapture log;
        call();
        EXPECT_TRUE(log.entries().empty());
    }
    EXPECT_FALSE(ads->AdsEnabled());
}

TEST_F(Adverts, TheHubConfiguresTheModuleOnItsFirstFrame) {
    AdsModule* ads = StartHubWithAds();
    if (!ads) GTEST_SKIP() << "the hub does not publish an adverts module";
    {
        LogCapture log;
        // The hub has already published the module here but not yet configured it, so a call made
        // before the first frame is still refused.
        EXPECT_FALSE(ads->IsRewardedAdAvailable());
        EXPECT_EQ(log.Count(LogLevel::Error, kNotConfigured), 1);
    }
    Frames(1);
    // This compares pointers, not contents: the hub and this test must get the same loaded object
    // from Load.
    ASSERT_EQ(ads->configuration(), AdsConfiguration::Load("AdsConfiguration").get());
    LogCapture log;
    EXPECT_FALSE(ads->IsRewardedAdAvailable());
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(Adverts, OnlyAPresentDifferentConfigurationReplacesTheCurrentOne) {
    AdsModule* ads = NewModule(false);
    const auto first = SomeConfiguration(), second = SomeConfiguration();
    ads->SetConfiguration(nullptr);
    EXPECT_EQ(ads->configuration(), nullptr);
    ads->SetConfiguration(first);
    // A null configuration is ignored rather than treated as a reset, so first stays in place and
    // the module does not fall back to refusing calls.
    ads->SetConfiguration(nullptr);
    EXPECT_EQ(ads->configuration(), first.get());
    ads->SetConfiguration(second);
    EXPECT_EQ(ads->configuration(), second.get());
}

TEST_F(Adverts, ASkippedInterstitialIsUsedUpByTheNextConfiguredShow) {
    AdsModule* ads = NewModule(false);
    ads->SkipNextInterstitialAd();  // allowed before configuration
    {
        LogCapture log;
        ads->ShowInterstitialAd();  // refused: the skip stays
        EXPECT_EQ(log.Count(LogLevel::Error, kNotConfigured), 1);
    }
    ads->SetConfiguration(SomeConfiguration());
    ads->ShowInterstitialAd();  // only clears the skip
    // The skip is tested before availability, so the skipped show never queries the SDK and the
    // counter stays at 0. The next show raises it to 1, which proves that one skip covers one
    // show.
    EXPECT_EQ(AdsSdk::InterstitialReadyQueries(), 0);
    ads->ShowInterstitialAd();  // reaches the availability test
    EXPECT_EQ(AdsSdk::InterstitialReadyQueries(), 1);
    EXPECT_TRUE(SdkJournal::CallsOf("ads", "show_interstitial").empty());  // none was available
}

TEST_F(Adverts, ARewardedRequestWithoutAnAdvertNeverPays) {
    AdsModule* ads = NewModule(true);
    EXPECT_FALSE(ads->IsRewardedAdAvailable());
    int calls = 0;
    ads->ShowRewardedAd([&](const AdsModule::RewardedAdReward&) { ++calls; }, "rewarded_shop_coin");
    Frames(300);
    EXPECT_EQ(calls, 0);
    // The request is journalled even though no advert could be shown. It carries the placement
    // unchanged and shown as false, and 300 frames later the callback still has not run.
    const auto requests = SdkJournal::CallsOf("ads", "show_rewarded_video");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].arguments["placement"], "rewarded_shop_coin");
    EXPECT_EQ(requests[0].arguments["shown"], false);
}

TEST_F(Adverts, AReportedRewardReachesTheLatestRequestOnceInTheNextFrame) {
    AdsModule* ads = NewModule(true);
    std::vector<std::string> paid;
    // There is room for one pending request. The second call below replaces this callback, so
    // "first" never appears in paid.
    ads->ShowRewardedAd([&](const AdsModule::RewardedAdReward& r) { paid.push_back("first " + r.currency); },
                        "rewarded_bonus1");
    ads->ShowRewardedAd(
        [&](const AdsModule::RewardedAdReward& r) { paid.push_back("second " + r.currency + std::to_string(r.amount)); },
        "rewarded_bonus2");

    // The report only records the reward, and the module hands it over in its next frame. The
    // currency and amount arrive as reported, giving "second coins40".
    AdsSdk::SimulateReward("rewarded_bonus2", "coins", 40);
    EXPECT_TRUE(paid.empty());  // never inside the SDK's report
    Frames(1);
    EXPECT_EQ(paid, std::vector<std::string>{"second coins40"});

    // The request is used up: a further report has nobody to pay and is dropped.
    AdsSdk::SimulateReward("rewarded_bonus2", "coins", 40);
    Frames(3);
    EXPECT_EQ(paid.size(), 1u);
    ads->ShowRewardedAd([&](const AdsModule::RewardedAdReward&) { paid.push_back("third"); }, "rewarded_bonus1");
    Frames(3);
    EXPECT_EQ(paid.size(), 1u);  // the dropped reward was not kept for later
}

TEST_F(Adverts, RewardCallbacksThatThrowOrAskAgainAreHandled) {
    AdsModule* ads = NewModule(true);
    int later = 0;
    int thrown = 0;
    ads->ShowRewardedAd(
        [&](const AdsModule::RewardedAdReward&) {
            ++thrown;
            // The exception must end inside the module: the frame completes and the message is
            // logged at Exception level instead of leaving Frames.
            throw std::runtime_error("shop closed");
        },
        "a");
    {
        LogCapture log;
        AdsSdk::SimulateReward("a", "coins", 1);
        Frames(1);
        EXPECT_TRUE(log.Contains(LogLevel::Exception, "shop closed"));
    }
    AdsSdk::SimulateReward("a", "coins", 1);
    Frames(1);
    EXPECT_EQ(thrown, 1);  // the failed callback was used up

    // A callback that asks for the next advert keeps that request.
    ads->ShowRewardedAd(
        [&](const AdsModule::RewardedAdReward&) {
            // This runs while request "a" is being paid. The module has to release "a" before
            // calling its callback, because clearing the stored request afterwards would wipe out
            // "b" and later would stay 0.
            ads->ShowRewardedAd([&](const AdsModule::RewardedAdReward&) { ++later; }, "b");
        },
        "a");
    AdsSdk::SimulateReward("a", "coins", 1);
    Frames(1);
    AdsSdk::SimulateReward("b", "coins", 1);
    Frames(1);
    EXPECT_EQ(later, 1);
}

TEST_F(Adverts, WaitingForARewardAllocatesNothingOnceWarm) {
    AdsModule* ads = NewModule(true);
    int calls = 0;
    ads->ShowRewardedAd([&](const AdsModule::RewardedAdReward&) { ++calls; }, "rewarded_bonus1");
    // These frames let first-use allocations happen before counting starts. The scope counts from
    // its construction, so the 60 frames after it must run without a single allocation while the
    // request is still pending.
    Frames(10);
    testing_support::AllocationScope scope;
    Frames(60);
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(Adverts, TheBannerStaysHiddenWhenNoneLoads) {
    AdsModule* ads = NewModule(true);
    int notifications = 0;
    ads->OnBannerAdVisibilityChanged.Subscribe([&](bool) { ++notifications; });
    // Asking for a banner does not make it visible; only a load report does. None comes here, so
    // the height stays 0 and neither the show nor the hide notifies anyone, though both still
    // reach the SDK.
    ads->ShowBannerAd(true);
    Frames(120);
    ads->HideBannerAd();
    EXPECT_FALSE(ads->BannerAdVisible());
    EXPECT_FALSE(ads->BannerAdAtBottom());
    EXPECT_EQ(ads->BannerAdHeightInPixels(), 0.0f);
    EXPECT_EQ(notifications, 0);
    const auto calls = SdkJournal::CallsOf("ads");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, "display_banner");
    EXPECT_EQ(calls[0].arguments["position"], "bottom");
    EXPECT_EQ(calls[1].call, "hide_banner");
}

TEST_F(Adverts, BannerPropertiesAreCurrentInsideTheNotification) {
    AdsModule* ads = NewModule(true);
    Frames(1);
    struct Seen {
        bool visible, atBottom;
        float height;
    };
    std::vector<Seen> seen;
    // The handler reads the properties back from the module, so the module must update visibility,
    // edge and height before it raises the event. Raising it first would hand subscribers the
    // previous banner's values.
    ads->OnBannerAdVisibilityChanged.Subscribe([&](bool isVisible) {
        EXPECT_EQ(isVisible, ads->BannerAdVisible());
        seen.push_back({ads->BannerAdVisible(), ads->BannerAdAtBottom(), ads->BannerAdHeightInPixels()});
    });
    ads->ShowBannerAd(false);
    AdsSdk::SimulateBannerLoaded(120.0f);
    ads->HideBannerAd();
    ads->ShowBannerAd(true);
    AdsSdk::SimulateBannerLoaded(150.0f);
    // The three notifications come from the first load, the hide and the second load. The
    // ShowBannerAd calls add none, since no banner is visible when they are made.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].visible && !seen[0].atBottom && seen[0].height == 120.0f);
    EXPECT_TRUE(!seen[1].visible && seen[1].height == 0.0f);
    EXPECT_TRUE(seen[2].visible && seen[2].atBottom && seen[2].height == 150.0f);
}

TEST_F(Adverts, AFailingBannerHandlerIsLoggedAndTheEventKeepsWorking) {
    AdsModule* ads = NewModule(true);
    std::vector<std::string> calls;
    ads->OnBannerAdVisibilityChanged.Subscribe([&](bool v) { calls.push_back(v ? "a+" : "a-"); });
    const auto failing =
        ads->OnBannerAdVisibilityChanged.Subscribe([](bool) -> void { throw std::runtime_error("panel gone"); });
    // Handlers run in the order they subscribed, so this one sits behind the failing handler and
    // misses the first notification: calls holds "a+" but no "c+".
    ads->OnBannerAdVisibilityChanged.Subscribe([&](bool v) { calls.push_back(v ? "c+" : "c-"); });
    ads->ShowBannerAd(true);
    {
        LogCapture log;
        AdsSdk::SimulateBannerLoaded(100.0f);  // must not throw out of the SDK's report
        EXPECT_TRUE(log.Contains(LogLevel::Exception, "panel gone"));
    }
    // The handler called before the failing one keeps its effect; the state changed.
    EXPECT_EQ(calls, std::vector<std::string>{"a+"});
    EXPECT_TRUE(ads->BannerAdVisible());

    ads->OnBannerAdVisibilityChanged.Unsubscribe(failing);
    ads->OnBannerAdVisibilityChanged.Subscribe([&](bool v) { calls.push_back(v ? "d+" : "d-"); });
    ads->HideBannerAd();
    // The exception did not damage the list. With the failing handler removed, the hide reaches
    // the two old handlers and then the new one, in subscription order.
    EXPECT_EQ(calls, (std::vector<std::string>{"a+", "a-", "c-", "d-"}));
}

TEST_F(Adverts, BannerBackgroundIsShownAndHiddenThroughTheFacade) {
    // The module refers to the strip, and the strip's BannerBackground refers to the canvas above
    // it. Hiding through the module therefore deactivates the whole canvas object, while the
    // colour goes to the strip's image.
    GameObject* root = Build("AdsWithBackground", R"({
        "name": "Ads",
        "components": [{"type": "AdsModule", "bannerAdBackground": {"ref": "strip"}}],
        "children": [{
            "name": "BannerCanvas", "id": "canvas",
            "components": [{"type": "Canvas"}],
            "children": [{
                "name": "Strip", "id": "strip",
                "components": [{"type": "Image"},
                               {"type": "BannerBackground", "background": {"ref": "strip"}, "canvas": {"ref": "canvas"}}]
            }]
        }]
    })");
    ASSERT_NE(root, nullptr);
    AdsModule* ads = Find<AdsModule>(root);
    GameObject* canvas = root->transform()->Find("BannerCanvas")->gameObject();
    Image* strip = Find<Image>(root, "BannerCanvas/Strip");
    ASSERT_TRUE(ads && strip);

    ads->HideBannerAdBackground();  // not guarded: works unconfigured
    EXPECT_FALSE(canvas->activeSelf());
    ads->ShowBannerAdBackground(Color(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_TRUE(canvas->activeSelf());
    EXPECT_EQ(strip->color(), Color(0.2f, 0.4f, 0.6f, 1.0f));

    // A module with no background assigned logs a warning and carries on, so callers need not
    // check for one first.
    AdsModule* bare = GameObject::Create("Bare")->AddComponent<AdsModule>();
    LogCapture log;
    bare->ShowBannerAdBackground(Color::white());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "banner ad background"));
}
