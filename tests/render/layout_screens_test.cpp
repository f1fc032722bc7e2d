// The game's screens laid out on phones, a tall phone with and without a
// notch, a tablet and a landscape desktop window: on each, every element
// that draws stays on the screen (and inside its safe area), no two overlap
// and every label's text fits its rectangle. The main menu with its hint,
// the level in play with its progress bar, coin total and near-miss label,
// and both end screens are checked as the player reaches them.
#include "tests/render/layout_fixture.h"

namespace render_test {
namespace {

class LayoutScreens : public LayoutFixture {};

TEST_P(LayoutScreens, TheMainMenuAndTheHintThenTheRidingHud) {
    Frames(200);  // through the startup scene into the game scene's menu
    ASSERT_NE(LevelManager::Instance(), nullptr) << "the game scene is loaded";
    ExpectSoundLayout("menu", {"MainMenu/Title", "MainMenu/LevelLabel", "StartButton", "StartButton/Label",
                               "Hud/Hint", "TotalCoins/Counter"});

    LevelManager::Instance()->StartClick();
    Frames(240);
    ASSERT_TRUE(LevelManager::Instance()->IsContinue()) << "still riding";
    // A near miss shows its label over the ride for two seconds.
    GameObject* hud = GameObject::Find("Hud");
    ASSERT_NE(hud, nullptr);
    Transform* nearMiss = hud->transform()->Find("NearMiss");
    ASSERT_NE(nearMiss, nullptr);
    nearMiss->gameObject()->SetActive(true);
    ExpectSoundLayout("riding", {"TotalCoins/Counter", "RideProgress/Track", "RideProgress/Track/Fill",
                                 "RideProgress/Level", "Hud/NearMiss"});
    // The last level's two-digit number still fits on the label's one line.
    Transform* levelLabel = GameObject::Find("RideProgress")->transform()->Find("Level");
    ASSERT_NE(levelLabel, nullptr);
    levelLabel->gameObject()->GetComponent<Text>()->SetText("Level 20");
    ExpectSoundLayout("riding-level-20", {"RideProgress/Level"});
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
    Frames(150);  // the screen fades in, then the shot glides to the road
    ASSERT_TRUE(LevelManager::Instance()->IsEndScreenShown());
    ExpectSoundLayout("failed", {"LevelFailed/Title", "RestartButton", "RestartButton/Label"});
}

INSTANTIATE_TEST_SUITE_P(EveryScreenShape, LayoutScreens, ::testing::ValuesIn(kScreenShapes), SizeName);

}  // namespace
}  // namespace render_test
