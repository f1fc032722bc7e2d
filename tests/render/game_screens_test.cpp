// The game as it starts: the startup scene hands over to the game scene,
// whose main menu shows the level label and the start button; a few
// seconds after start is pressed the level is under way with the track
// ahead of the rider and the coin total on the HUD.
#include <filesystem>

#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "game/level/level_manager.h"
#include "shell/core/morvane.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

class GameScreenTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        // A data folder of its own: a fresh player on level 1.
        folder_ = std::filesystem::temp_directory_path() / "skater-game-screen-test";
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
    std::filesystem::path folder_;
};

bool IsRoad(Rgba c) {
    return std::abs(c.r - c.g) < 25 && std::abs(c.g - c.b) < 30 && c.brightness() > 40 && c.brightness() < 200;
}

TEST_F(GameScreenTest, TheMainMenuShowsTheLevelAndTheStartButtonThenTheLevelRuns) {
    Frames(200);  // through the startup scene into the game scene's menu
    ASSERT_NE(LevelManager::Instance(), nullptr) << "the game scene is loaded";
    // The start button: green across the lower middle.
    EXPECT_GT(Fraction(kWidth * 3 / 10, kHeight * 69 / 100, kWidth * 7 / 10, kHeight * 75 / 100, IsGreen), 0.6);
    EXPECT_EQ(Fraction(0, kHeight * 80 / 100, kWidth, kHeight, IsGreen), 0.0);
    // "Level 1": white glyphs across the upper middle.
    EXPECT_GT(Fraction(kWidth * 3 / 10, kHeight * 33 / 100, kWidth * 7 / 10, kHeight * 39 / 100, IsBright), 0.05);

    LevelManager::Instance()->StartClick();
    Frames(240);
    EXPECT_TRUE(LevelManager::Instance()->IsContinue()) << "still riding";
    EXPECT_EQ(Fraction(kWidth * 3 / 10, kHeight * 69 / 100, kWidth * 7 / 10, kHeight * 75 / 100, IsGreen), 0.0)
        << "the menu has faded out";
    // The track ahead: road in the lower part of the picture, on both sides
    // of the rider.
    EXPECT_GT(Fraction(0, kHeight * 85 / 100, kWidth / 5, kHeight, IsRoad), 0.8);
    EXPECT_GT(Fraction(kWidth * 4 / 5, kHeight * 85 / 100, kWidth, kHeight, IsRoad), 0.8);
    // The coin total in the top right: its digits are drawn.
    EXPECT_GT(Fraction(kWidth * 80 / 100, kHeight * 2 / 100, kWidth * 96 / 100, kHeight * 7 / 100,
                       [](Rgba c) { return c.brightness() > 150; }),
              0.03);
}

}  // namespace
}  // namespace render_test
