#pragma once
// The shipped hub with its interface, stepped at 60 frames per second, and
// what the level-end tests look at: buttons found and tapped by their place
// on screen, the host's answers to the level buttons, click sounds, the
// adverts module's interstitial skip and the shop's coin balance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/services/ads_sdk.h"
#include "engine/ui/rect_transform.h"
#include "shell/services/ads_module.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/shop_module.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace shell_endflows_test {

using namespace engine;
using namespace MorvaneNamespace;
using shell_ui_test::RunningJobs;

// Counts the host's answers to one level-button event and gives the
// answer the test chose.
struct HostAnswer {
    bool accept = true;
    int asked = 0;
    void Attach(ButtonClickDelegate& event) {
        event.Subscribe([this] {
            ++asked;
            return accept;
        });
    }
};

class EndFlows : public shell_ui_test::ShellFixture {
protected:
    static constexpr const char* kFailed = "MenusCanvas/LevelFailedMenu/Panel/";
    static constexpr const char* kCompleted = "MenusCanvas/LevelCompletedMenu/Panel/";
    static constexpr const char* kBonus = "MenusCanvas/BonusLevelRewardMenu/Panel/";

    void SetUp() override {
        ShellFixture::SetUp();
        // The shipped configuration assets too, so the adverts, shop and
        // gallery modules are configured as in the game.
        for (const char* shared : {"configuration", "customization", "textures", "materials"}) {
            const std::filesystem::path from = shippedAssets / shared, to = Assets::Root() / shared;
            if (std::filesystem::exists(from) && !std::filesystem::exists(to))
                std::filesystem::create_directory_symlink(std::filesystem::absolute(from), to);
        }
        Time::SetTimeScale(1);
        AdsSdk::Reset();
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        Morvane::Initialize();
        ui = Morvane::UI();
        ASSERT_NE(ui, nullptr);
        Frames(1);  // the hub hands out the configurations
        restart.Attach(ui->RestartLevelButtonClicked);
        next.Attach(ui->NextLevelButtonClicked);
    }
    void TearDown() override {
        Time::SetTimeScale(1);
        ShellFixture::TearDown();
    }

    static std::string Path(const char* menu, const char* rest) { return std::string(menu) + rest; }

    template <class T>
    T* Find(const std::string& path) const {
        Transform* t = ui->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    Vector2 ScreenCentreOf(const std::string& path) const {
        RectTransform* rt = Find<RectTransform>(path);
        EXPECT_NE(rt, nullptr) << path;
        const Rect r = rt ? rt->screenRect() : Rect{};
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    void Tap(const std::string& path) {
        const Vector2 at = ScreenCentreOf(path);
        runtime->input().PointerDown(at);
        Frames(1);
        runtime->input().PointerUp(at);
        Frames(1);
    }
    void Press(const std::string& path) {
        runtime->input().PointerDown(ScreenCentreOf(path));
        Frames(1);
    }
    void Release(const std::string& path) {
        runtime->input().PointerUp(ScreenCentreOf(path));
        Frames(1);
    }

    // Click sounds still playing (each is a one-shot watched by a job
    // until its clip ends; the clicks last 0.06 to 0.16 s).
    static int PlayingClicks() { return RunningJobs<AudioModule::WaitForClipAnimation>(); }

    // Whether the next interstitial was asked to be skipped: a skipped one
    // is used up without asking the SDK whether one is ready.
    bool InterstitialSkipPending() {
        const int before = AdsSdk::InterstitialReadyQueries();
        Morvane::Ads()->ShowInterstitialAd();
        return AdsSdk::InterstitialReadyQueries() == before;
    }

    void SetRemote(const char* key, AnalyticsModule::RemoteValue value) {
        Morvane::Analytics()->remoteData()[key] = std::move(value);
    }

    UIModule* ui = nullptr;
    HostAnswer restart;
    HostAnswer next;
};

}  // namespace shell_endflows_test
