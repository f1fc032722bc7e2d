#pragma once
// The game at a given screen size, drawn off screen, for the layout tests:
// the app's start (hub, startup scene, game scene) in a data folder of the
// test's own, frames run on the virtual clock without drawing until a
// screen is checked, and each checked screen saved for review with
// SKATER_RENDER_TEST_PICTURES=DIR as DIR/layout-<screen>-<size>.png.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/skater/autopilot_input.h"
#include "engine/render/interface_renderer.h"
#include "engine/render/png_file.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "shell/core/morvane.h"
#include "tests/render/interface_layout.h"
#include "tests/render/render_fixture.h"
#include "tests/support/test_data_folder.h"

namespace render_test {

struct ScreenSize {
    int width, height;
    // Unsafe margins in pixels (a notch at the top, a home bar below).
    int topInset = 0, bottomInset = 0;

    std::string name() const {
        return std::to_string(width) + "x" + std::to_string(height) + (topInset || bottomInset ? "notch" : "");
    }
};

// 9:16 phones at two resolutions and a landscape desktop window, then the
// shapes around them: a tall 9:21 phone, the same with a notch and a home
// bar, and a 3:4 tablet.
inline const std::vector<ScreenSize> kScreenShapes = {
    {540, 960}, {720, 1280}, {1280, 720}, {540, 1260}, {540, 1260, 66, 48}, {768, 1024}};

inline void PrintTo(const ScreenSize& s, std::ostream* out) { *out << s.name(); }

inline std::string SizeName(const ::testing::TestParamInfo<ScreenSize>& info) { return info.param.name(); }

class LayoutFixture : public RenderFixture, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        width_ = GetParam().width;
        height_ = GetParam().height;
        service_->SetSize(width_, height_);
        runtime.input().SetScreenSize(width_, height_);
        const ScreenSize& shape = GetParam();
        safeArea_ = {0.0f, static_cast<float>(shape.bottomInset), static_cast<float>(width_),
                     static_cast<float>(height_ - shape.topInset - shape.bottomInset)};
        runtime.input().SetSafeArea(safeArea_);
        data_ = std::make_unique<testing_support::TestDataFolder>("layout");
        MorvaneNamespace::Morvane::Initialize();
        ASSERT_TRUE(runtime.LoadSceneNow(0));
    }
    void TearDown() override {
        RenderFixture::TearDown();
        data_.reset();
    }

    // Frames on the virtual clock, not drawn: the layout does not need the
    // pictures, and drawing hundreds of frames in software is slow.
    void Frames(int count) {
        service_->SetEnabled(false);
        for (int i = 0; i < count; ++i) runtime.Tick(1.0 / 60);
        service_->SetEnabled(true);
    }
    // Frames played by the bot without drawing, until `done` holds or
    // `limit` frames have run.
    template <class Done>
    bool BotFramesUntil(int limit, Done done) {
        service_->SetEnabled(false);
        bool reached = false;
        for (int i = 0; i < limit && !(reached = done()); ++i) {
            bot_.Feed(botFrame_++, width_, height_, runtime.input());
            runtime.Tick(1.0 / 60);
        }
        service_->SetEnabled(true);
        return reached || done();
    }
    // Deactivates every canvas outside the shell's own hierarchy, so only
    // the shell's screens are drawn and checked.
    static void PutAwayTheGameCanvases() {
        std::vector<GameObject*> away;
        for (const Canvas* c : UISystem::Get().canvases()) {
            const Transform* root = c->transform();
            while (root->parent()) root = root->parent();
            if (root->gameObject()->name() != "Morvane") away.push_back(c->gameObject());
        }
        for (GameObject* o : away) o->SetActive(false);
    }
    static PlayerController* Rider() {
        GameManager* level = GameManager::Instance();
        PlayerState* state = level ? level->playerState() : nullptr;
        return state ? state->Controller() : nullptr;
    }

    // Draws a frame, saves it for review and checks the whole interface;
    // `expected` are elements that must be among what is drawn.
    // `mayCross`: elements drawn across others by design.
    void ExpectSoundLayout(const std::string& screen, const std::vector<const char*>& expected,
                           const std::vector<std::string>& mayCross = {}) {
        runtime.Tick(1.0 / 60);
        SavePicture(screen);
        const std::vector<VisibleElement> shown = VisibleInterface();
        const std::string listing = Describe(shown);
        for (const char* name : expected)
            EXPECT_NE(FindElement(shown, name), nullptr) << screen << ": " << name << " is not drawn; drawn:\n"
                                                         << listing;
        for (const std::string& fault : ElementsOffScreen(shown, width_, height_, safeArea_)) ADD_FAILURE() << screen << ": " << fault;
        for (const std::string& fault : OverlappingElements(shown, mayCross)) ADD_FAILURE() << screen << ": " << fault;
        for (const std::string& fault : LabelsThatDoNotFit(shown, renderer_->interface().text()))
            ADD_FAILURE() << screen << ": " << fault;
        if (HasFailure()) std::printf("%s, drawn:\n%s", screen.c_str(), listing.c_str());
    }
    // With SKATER_RENDER_TEST_PICTURES=DIR: DIR/layout-<screen>-<size>.png.
    void SavePicture(const std::string& screen) {
        const char* folder = std::getenv("SKATER_RENDER_TEST_PICTURES");
        if (!folder || !*folder) return;
        std::vector<uint8_t> pixels;
        renderer_->ReadPixels(pixels);
        const std::string name =
            "layout-" + screen + "-" + GetParam().name() + ".png";
        std::string error;
        if (!WritePng(std::filesystem::path(folder) / name, width_, height_, pixels, &error)) ADD_FAILURE() << error;
    }

    int width_ = 0, height_ = 0;
    engine::Rect safeArea_;
    std::unique_ptr<testing_support::TestDataFolder> data_;  // a fresh player on level 1
    AutopilotInput bot_{7};
    long long botFrame_ = 0;
};

}  // namespace render_test
