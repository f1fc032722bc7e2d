// The game as it starts: the startup scene hands over to the game scene,
// whose main menu shows the level label and the start button; a few
// seconds after start is pressed the level is under way with the track
// ahead of the rider and the coin total on the HUD. Played by the bot
// through the same pointer input a person gives, the first level ends on
// the level-completed screen.
#include <filesystem>
#include <optional>

#include "app/skater/autopilot_input.h"
#include "engine/storage/data_folder.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/riding/player_controller.h"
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
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() / ("skater-game-screen-" + std::string(test->name()));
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
    // Frames played by the bot, then the picture is read.
    void BotFrames(int count) {
        for (int i = 0; i < count; ++i) BotFrame();
        Frames(0);
    }
    // Bot frames until `done` holds (true) or `limit` frames have run.
    template <class Done>
    bool BotFramesUntil(int limit, Done done) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            BotFrame();
        }
        return done();
    }
    void BotFrame() {
        bot_.Feed(botFrame_++, kWidth, kHeight, runtime.input());
        runtime.Tick(1.0 / 60);
    }
    static PlayerController* Rider() {
        GameManager* level = GameManager::Instance();
        PlayerState* state = level ? level->playerState() : nullptr;
        return state ? state->Controller() : nullptr;
    }

    std::filesystem::path folder_;
    AutopilotInput bot_{7};
    long long botFrame_ = 0;
};

// Asphalt: grey with a touch of blue, never as blue as the sky.
bool IsRoad(Rgba c) {
    return std::abs(c.r - c.g) < 12 && c.b - c.g >= -10 && c.b - c.g <= 22 && c.brightness() > 40 &&
           c.brightness() < 200;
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

// The road's painted edge lines: near white, warm.
bool IsEdgeLine(Rgba c) { return c.r > 170 && c.g > 165 && c.b > 130 && c.r >= c.b; }
// Sky: blue above grey.
bool IsSky(Rgba c) { return c.b > c.r + 30 && c.b > c.g + 20 && c.b > 110; }

TEST_F(GameScreenTest, AFewSecondsAfterTheBotPressesStartTheTrackRecedesAheadOfTheRider) {
    ASSERT_TRUE(BotFramesUntil(900, [] { return Rider() && Rider()->IsGameRunnig(); })) << "the bot started the run";
    BotFrames(240);
    ASSERT_TRUE(LevelManager::Instance()->IsContinue()) << "still riding";
    EXPECT_EQ(Fraction(kWidth * 3 / 10, kHeight * 69 / 100, kWidth * 7 / 10, kHeight * 75 / 100, IsGreen), 0.0)
        << "the menu has faded out";

    // Sky across the top (below the HUD's progress bar), road across the
    // bottom.
    EXPECT_GT(Fraction(0, kHeight * 14 / 100, kWidth, kHeight * 24 / 100, IsSky), 0.9);
    EXPECT_EQ(Fraction(0, kHeight * 14 / 100, kWidth, kHeight * 24 / 100, IsRoad), 0.0);
    EXPECT_GT(Fraction(0, kHeight * 90 / 100, kWidth, kHeight, [](Rgba c) { return IsRoad(c) || IsEdgeLine(c); }),
              0.8);
    // The track ahead: road above the rider's head, below the horizon, in
    // the middle of the picture.
    EXPECT_GT(Fraction(kWidth * 35 / 100, kHeight * 40 / 100, kWidth * 65 / 100, kHeight * 46 / 100, IsRoad), 0.5);
    // The rider stands on it in the lower middle: a slim figure, not road.
    EXPECT_GT(Fraction(kWidth * 42 / 100, kHeight * 54 / 100, kWidth * 56 / 100, kHeight * 72 / 100,
                       [](Rgba c) { return !IsRoad(c); }),
              0.3);
    // Both edges of the ribbon are drawn, one on each side of the rider.
    EXPECT_GT(Fraction(0, kHeight * 45 / 100, kWidth * 40 / 100, kHeight, IsEdgeLine), 0.005);
    EXPECT_GT(Fraction(kWidth * 60 / 100, kHeight * 45 / 100, kWidth, kHeight, IsEdgeLine), 0.005);
    // The coin total in the top right: its digits are drawn.
    EXPECT_GT(Fraction(kWidth * 80 / 100, kHeight * 2 / 100, kWidth * 96 / 100, kHeight * 7 / 100,
                       [](Rgba c) { return c.brightness() > 150; }),
              0.03);
}

TEST_F(GameScreenTest, TheBotFinishesTheFirstLevelOnTheLevelCompletedScreen) {
    ASSERT_TRUE(BotFramesUntil(120 * 60, [] {
        const LevelManager* level = LevelManager::Instance();
        return level && level->outcome() != LevelManager::Outcome::Playing && level->IsEndScreenShown();
    })) << "the first level ended";
    ASSERT_EQ(LevelManager::Instance()->outcome(), LevelManager::Outcome::Completed);
    Frames(60);  // the screen fades in; nobody taps continue

    // "Level completed!" in gold across the upper middle, the green
    // continue button below, nothing else green.
    EXPECT_GT(Fraction(kWidth * 15 / 100, kHeight * 30 / 100, kWidth * 85 / 100, kHeight * 39 / 100, IsYellow), 0.04);
    EXPECT_GT(Fraction(kWidth * 3 / 10, kHeight * 67 / 100, kWidth * 7 / 10, kHeight * 73 / 100, IsGreen), 0.6);
    EXPECT_EQ(Fraction(0, kHeight * 80 / 100, kWidth, kHeight, IsGreen), 0.0);
    EXPECT_EQ(Fraction(0, 0, kWidth, kHeight * 25 / 100, IsGreen), 0.0);
    // Its "CONTINUE" label is white on the button.
    EXPECT_GT(Fraction(kWidth * 3 / 10, kHeight * 67 / 100, kWidth * 7 / 10, kHeight * 73 / 100, IsBright), 0.03);
    // The level dims behind the half-black backdrop.
    EXPECT_LT(Fraction(0, kHeight * 85 / 100, kWidth, kHeight, [](Rgba c) { return c.brightness() > 110; }), 0.1);
}

}  // namespace
}  // namespace render_test
