#pragma once
// Skater Tour started as the app starts it (its data folder, the hub, the
// tour's scene), drawn into a small portrait picture, with helpers to tap
// the shell's buttons where they are drawn and to wait for the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/transform.h"
#include "engine/render/png_file.h"
#include "engine/services/ads_sdk.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "game/level/level_manager.h"
#include "shell/core/morvane.h"
#include "shell/gallery/gallery_module.h"
#include "shell/shop/shop_module.h"
#include "shell/ui/ui_module.h"
#include "tests/render/render_fixture.h"
#include "tour/host/tour_data_folder.h"
#include "tour/host/tour_host.h"

namespace tour_test {

using namespace render_test;
using MorvaneNamespace::GalleryModule;
using MorvaneNamespace::Morvane;
using MorvaneNamespace::ShopModule;
using MorvaneNamespace::UIElementType;
using MorvaneNamespace::UIModule;
using tour::TourHost;

class TourFixture : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        base_ = std::filesystem::temp_directory_path() /
                ("skater-tour-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
        std::filesystem::remove_all(base_);
        std::filesystem::create_directories(base_ / tour::kTourDataFolder);
        DataFolder::SetPath(base_);
        AppEventsSdk::Reset();
        AttributionSdk::Reset();
        AdsSdk::Reset();
        BeforeStart();
        tour::UseTourDataFolder();
        Morvane::Initialize();
        ASSERT_TRUE(runtime.LoadSceneNow(tour::kTourScene));
        ASSERT_TRUE(FramesUntil(600, [] { return Host() && Host()->phase() == TourHost::Phase::Menu; }))
            << "the tour reaches its first level's main menu";
        Frames(30);  // the menu has faded in
    }
    void TearDown() override {
        RenderFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    // Runs before the tour starts, with the data folder chosen (to lay out
    // save files).
    virtual void BeforeStart() {}
    std::filesystem::path TourFolder() const { return base_ / tour::kTourDataFolder; }

    static TourHost* Host() { return TourHost::Instance(); }
    static UIModule* UI() { return Morvane::UI(); }
    static ShopModule* Shop() { return Morvane::Shop(); }
    static GalleryModule* Gallery() { return Morvane::Gallery(); }

    template <class Done>
    bool FramesUntil(int limit, Done done) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            runtime.Tick(1.0 / 60);
        }
        renderer_->ReadPixels(pixels_);
        return done();
    }
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }

    // A component of the interface by its path under a module's object.
    template <class T = Button>
    static T* Under(const Component* module, const std::string& path) {
        if (!module) return nullptr;
        Transform* t = module->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    static Button* MenuButton(const std::string& path) { return Under(UI(), "MenusCanvas/" + path); }

    // The centre of the object's rectangle in picture pixels from the top
    // left, for reading what is drawn there.
    static std::pair<int, int> PictureCentre(const Component* target) {
        const Rect r = target->gameObject()->GetComponent<RectTransform>()->screenRect();
        return {static_cast<int>(r.x + r.width / 2), kHeight - 1 - static_cast<int>(r.y + r.height / 2)};
    }
    // Presses and releases at the centre of the object as laid out on screen.
    void Tap(const Component* target) {
        ASSERT_NE(target, nullptr);
        const Rect r = target->gameObject()->GetComponent<RectTransform>()->screenRect();
        const Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
        runtime.input().PointerDown(at);
        Frames(1);
        runtime.input().PointerUp(at);
        Frames(1);
    }
    // Taps, then lets the screens swap.
    void TapAndSettle(const Component* target, double seconds = 1.0) {
        Tap(target);
        Seconds(seconds);
    }

    // Starts the level from the main menu and waits for the ride.
    void StartRiding() {
        TapAndSettle(MenuButton("MainMenu/StartButton"), 0.2);
        ASSERT_EQ(Host()->phase(), TourHost::Phase::Riding);
        Seconds(1.5);
    }
    // Waits for the next level's main menu after a level change.
    bool NextLevelMenu() {
        const bool ok = FramesUntil(600, [] { return Host()->phase() == TourHost::Phase::Menu; });
        Frames(30);
        return ok;
    }

    // With SKATER_RENDER_TEST_PICTURES=DIR, saves what is on screen now as
    // DIR/<suite>.<test>.<step>.png for a person to look at.
    void Picture(const std::string& step) {
        const char* folder = std::getenv("SKATER_RENDER_TEST_PICTURES");
        if (!folder || !*folder) return;
        Frames(1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + step + ".png";
        std::string error;
        if (!WritePng(std::filesystem::path(folder) / name, kWidth, kHeight, pixels_, &error)) ADD_FAILURE() << error;
    }

    std::filesystem::path base_;
};

}  // namespace tour_test
