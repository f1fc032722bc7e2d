// The game's screens laid out on phones, a tall phone, a tablet and a
// landscape desktop window: on each, every element that draws stays on the screen,
// no two overlap and every label's text fits its rectangle. The main menu
// with its hint, the level in play with its progress bar and coin total,
// and both end screens are checked as the player reaches them.
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/skater/autopilot_input.h"
#include "engine/render/interface_renderer.h"
#include "engine/render/png_file.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
#include "shell/core/morvane.h"
#include "tests/render/interface_layout.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

struct ScreenSize {
    int width, height;
};

void PrintTo(const ScreenSize& s, std::ostream* out) { *out << s.width << "x" << s.height; }

std::string SizeName(const ::testing::TestParamInfo<ScreenSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class LayoutScreens : public RenderFixture, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        width_ = GetParam().width;
        height_ = GetParam().height;
        service_->SetSize(width_, height_);
        runtime.input().SetScreenSize(width_, height_);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test->name();  // "Screen/540x960"
        std::replace(name.begin(), name.end(), '/', '-');
        folder_ = std::filesystem::temp_directory_path() / ("skater-layout-" + name);
        std::filesystem::remove_all(folder_);
        DataFolder::SetPath(folder_);
        Preferences::Reopen();
        MorvaneNamespace::Morvane::Initialize();
        ASSERT_TRUE(runtime.LoadSceneNow(0));
    }
    void TearDown() override {
        RenderFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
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
    static PlayerController* Rider() {
        GameManager* level = GameManager::Instance();
        PlayerState* state = level ? level->playerState() : nullptr;
        return state ? state->Controller() : nullptr;
    }

    // Draws a frame, saves it for review and checks the whole interface;
    // `expected` are elements that must be among what is drawn.
    void ExpectSoundLayout(const std::string& screen, std::initializer_list<const char*> expected) {
        runtime.Tick(1.0 / 60);
        SavePicture(screen);
        const std::vector<VisibleElement> shown = VisibleInterface();
        const std::string listing = Describe(shown);
        for (const char* name : expected)
            EXPECT_NE(FindElement(shown, name), nullptr) << screen << ": " << name << " is not drawn; drawn:\n"
                                                         << listing;
        for (const std::string& fault : ElementsOffScreen(shown, width_, height_)) ADD_FAILURE() << screen << ": " << fault;
        for (const std::string& fault : OverlappingElements(shown)) ADD_FAILURE() << screen << ": " << fault;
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
            "layout-" + screen + "-" + std::to_string(width_) + "x" + std::to_string(height_) + ".png";
        std::string error;
        if (!WritePng(std::filesystem::path(folder) / name, width_, height_, pixels, &error)) ADD_FAILURE() << error;
    }

    int width_ = 0, height_ = 0;
    std::filesystem::path folder_;
    AutopilotInput bot_{7};
    long long botFrame_ = 0;
};

TEST_P(LayoutScreens, TheMainMenuAndTheHintThenTheRidingHud) {
    Frames(200);  // through the startup scene into the game scene's menu
    ASSERT_NE(LevelManager::Instance(), nullptr) << "the game scene is loaded";
    ExpectSoundLayout("menu", {"MainMenu/Title", "MainMenu/LevelLabel", "StartButton", "StartButton/Label",
                               "Hud/Hint", "TotalCoins/Counter"});

    LevelManager::Instance()->StartClick();
    Frames(240);
    ASSERT_TRUE(LevelManager::Instance()->IsContinue()) << "still riding";
    ExpectSoundLayout("riding", {"TotalCoins/Counter", "RideProgress/Track", "RideProgress/Track/Fill",
                                 "RideProgress/Level"});
    const std::vector<VisibleElement> shown = VisibleInterface();
    EXPECT_EQ(FindElement(shown, "Hud/Hint"), nullptr) << "the hint goes when the run starts";
    EXPECT_EQ(FindElement(shown, "MainMenu/Title"), nullptr) << "the menu has faded out";
}

TEST_P(LayoutScreens, TheLevelCompletedScreen) {
    ASSERT_TRUE(BotFramesUntil(120 * 60, [] {
        const LevelManager* level = LevelManager::Instance();
        return level && level->IsEndScreenShown();
    })) << "the first level ended";
    ASSERT_EQ(LevelManager::Instance()->outcome(), LevelManager::Outcome::Completed);
    Frames(30);
    ExpectSoundLayout("completed", {"LevelCompleted/Title", "ContinueButton", "ContinueButton/Label"});
    EXPECT_EQ(FindElement(VisibleInterface(), "RideProgress/Track/Fill"), nullptr) << "the progress bar goes at the end";
}

TEST_P(LayoutScreens, TheLevelFailedScreen) {
    Frames(200);
    ASSERT_NE(LevelManager::Instance(), nullptr);
    LevelManager::Instance()->StartClick();
    Frames(90);
    // Hold a drag to the right until the board leaves the road.
    const Vector2 from{width_ * 0.5f, height_ * 0.35f};
    runtime.input().PointerDown(from);
    Frames(1);
    runtime.input().PointerMove({from.x + width_ * 0.45f, from.y});
    for (int i = 0; i < 20 * 60 && LevelManager::Instance()->outcome() == LevelManager::Outcome::Playing; ++i)
        Frames(1);
    ASSERT_EQ(LevelManager::Instance()->outcome(), LevelManager::Outcome::Failed) << "the rider left the road";
    runtime.input().PointerUp({from.x + width_ * 0.45f, from.y});
    Frames(90);
    ASSERT_TRUE(LevelManager::Instance()->IsEndScreenShown());
    ExpectSoundLayout("failed", {"LevelFailed/Title", "RestartButton", "RestartButton/Label"});
}

// 9:16 phones at two resolutions and a landscape desktop window, then the
// shapes around them: a tall 9:21 phone and a 3:4 tablet.
INSTANTIATE_TEST_SUITE_P(EveryScreenShape, LayoutScreens,
                         ::testing::Values(ScreenSize{540, 960}, ScreenSize{720, 1280}, ScreenSize{1280, 720},
                                           ScreenSize{540, 1260}, ScreenSize{768, 1024}),
                         SizeName);

}  // namespace
}  // namespace render_test
