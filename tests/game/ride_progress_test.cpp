// The HUD's progress bar over a whole level played by the bot: hidden in
// the menu, it appears with the run, names the level being played, fills
// steadily from the start line and is full when the rider reaches the
// finish; then it fades away for the end screen.
#include <gtest/gtest.h>

#include <string>

#include "app/skater/headless_session.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "game/level/ride_progress_bar.h"
#include "tests/game/bot_session.h"
#include "tests/support/test_data_folder.h"

namespace {

// Looks at the bar after each step of a one-level session. While the outcome is Playing it gathers
// progress samples; after that it times the fade, and it stops at the end screen, with the session
// still alive for the checks that follow the loop.
TEST(RideProgress, FillsFromTheStartLineToTheFinishAndNamesTheLevel) {
    const testing_support::TestDataFolder data("ride-progress");
    engine::Preferences::SetInt("LEVEL_NO", 2);  // the third level
    engine::Preferences::Save();

    HeadlessSession session(game_test::BotSession(1, 5));
    ASSERT_TRUE(session.Start()) << session.error();

    // Looked up once, on the first frame that has a LevelManager, and kept for the rest of the
    // ride. Anything not found stays null and is caught by the assert after the search.
    const RideProgressBar* bar = nullptr;
    const engine::CanvasGroup* group = nullptr;
    const engine::Image* fill = nullptr;
    const engine::Text* label = nullptr;
    double runStart = -1.0, finishedAt = -1.0, hiddenAt = -1.0;
    float last = 0.0f, atFinish = -1.0f;
    int shownInMenu = 0;
    struct Sample {
        double time;
        float progress;
    };
    std::vector<Sample> samples;
    while (session.Step()) {
        const LevelManager* flow = LevelManager::Instance();
        if (!flow) continue;
        if (!bar) {
            const engine::GameObject* object = engine::GameObject::Find("RideProgress");
            ASSERT_NE(object, nullptr) << "the game scene has a progress bar";
            bar = object->GetComponent<RideProgressBar>();
            group = object->GetComponent<engine::CanvasGroup>();
            std::vector<engine::Image*> images;
            object->GetComponentsInChildren<engine::Image>(images, true);
            for (const engine::Image* image : images)
                if (image->gameObject()->name() == "Fill") fill = image;
            std::vector<engine::Text*> labels;
            object->GetComponentsInChildren<engine::Text>(labels, true);
            ASSERT_EQ(labels.size(), 1u);
            label = labels[0];
            ASSERT_TRUE(bar && group && fill);
        }
        const double now = engine::Time::unscaledTime();
        if (flow->outcome() == LevelManager::Outcome::Playing) {
            const PlayerState* rider = GameManager::Instance() ? GameManager::Instance()->playerState() : nullptr;
            const bool inMenu = flow->mainMenuCanvas()->blocksRaycasts();
            // Counted rather than checked on the spot, so a bar that shows in the menu gives one
            // failure and not one per frame.
            if (inMenu && group->alpha() > 0.0f) ++shownInMenu;
            // Holds back samples until the menu is gone and the rider is running. Once runStart is
            // set this no longer applies, so a pause in the running state cannot leave a gap in
            // the samples.
            if (runStart < 0.0 && (inMenu || !(rider && rider->IsGameRunnig()))) continue;
            if (runStart < 0.0) runStart = now;
            EXPECT_GE(bar->progress(), last) << "the bar never goes back";
            last = bar->progress();
            samples.push_back({now, last});
            // Exact equality is meant: the image must carry the very value the bar reports, with
            // no smoothing between them.
            EXPECT_EQ(fill->fillAmount(), last) << "the fill shows it";
            EXPECT_EQ(label->text(), "Level 3");
        } else {
            if (finishedAt < 0.0) {
                finishedAt = now;
                // Takes the last progress seen while still playing, because the first frame after
                // the finish is no longer sampled.
                atFinish = last;
            }
            // Keeps the first frame on which the group is fully transparent; a nearly faded bar
            // does not count.
            if (hiddenAt < 0.0 && group->alpha() == 0.0f) hiddenAt = now;
            if (flow->IsEndScreenShown()) break;
        }
    }
    ASSERT_EQ(LevelManager::Instance()->outcome(), LevelManager::Outcome::Completed);
    EXPECT_EQ(shownInMenu, 0) << "the bar stays hidden in the menu";
    EXPECT_GT(atFinish, 0.98f) << "full at the finish";
    ASSERT_GE(samples.size(), 600u);
    // Riding at a steady speed, the bar fills steadily: halfway through the
    // run's time it is about half full.
    const double mid = (runStart + finishedAt) * 0.5;
    for (const Sample& s : samples)
        if (s.time >= mid) {
            EXPECT_GT(s.progress, 0.4f);
            EXPECT_LT(s.progress, 0.6f);
            break;
        }
    ASSERT_GE(hiddenAt, 0.0) << "the bar fades away at the end";
    // In seconds of unscaled time, so slowing or stopping game time at the finish would not
    // stretch the limit.
    EXPECT_LE(hiddenAt - finishedAt, 0.3);
    EXPECT_GT(bar->finishDistance(), 0.0f);
}

}  // namespace
