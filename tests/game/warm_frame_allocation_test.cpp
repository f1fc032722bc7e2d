// A running level allocates nothing per frame once warm: riding, steering,
// coins and their haptics, turn segments, effects. Checked over two
// attempts, so the second scene load's objects are warm too.
#include <gtest/gtest.h>

#include "app/skater/headless_session.h"
#include "engine/core/time.h"
#include "engine/storage/preferences.h"
#include "game/level/game_manager.h"
#include "game/level/level_manager.h"
#include "game/level/player_state.h"
#include "tests/game/bot_session.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/test_data_folder.h"

namespace {

// True while the level goes on and the rider is running. A missing manager or player state counts
// as not running, so this can be asked before the scene has loaded.
bool Running() {
    const LevelManager* level = LevelManager::Instance();
    const GameManager* game = GameManager::Instance();
    const PlayerState* state = game ? game->playerState() : nullptr;
    return level && level->IsContinue() && state && state->IsGameRunnig();
}

TEST(WarmFrame, ARunningLevelAllocatesNothingPerFrame) {
    const testing_support::TestDataFolder data("warm-frame");
    HeadlessSession session(game_test::BotSession(2, 3));
    ASSERT_TRUE(session.Start()) << session.error();

    // Warm: the run has gone on for two seconds of game time.
    constexpr double kWarmUp = 2.0;
    double runStart = -1.0;
    long long warmFrames = 0, allocatingFrames = 0, firstFrame = -1, firstCount = 0;
    int64_t coinsBefore = 0, coinsDuringWarmFrames = 0;
    for (;;) {
        // Worked out before the step and asked again after it, so the frame on which a run ends is
        // left out of the measurement.
        const bool warm = runStart >= 0.0 && engine::Time::time() - runStart > kWarmUp && Running();
        if (warm) coinsBefore = LevelManager::Instance()->CurrentCoin();
        // Opened after the coin reading and read straight after Step, so the test's own
        // bookkeeping stays out of the count.
        const testing_support::AllocationScope scope;
        if (!session.Step()) break;
        const long long allocations = scope.allocations();
        if (warm && Running()) {
            ++warmFrames;
            coinsDuringWarmFrames += LevelManager::Instance()->CurrentCoin() - coinsBefore;
            // The counter goes up just for frames that allocated, and the old value of 0 picks out
            // the first of them, whose frame and count are kept for the failure message.
            if (allocations > 0 && allocatingFrames++ == 0) {
                firstFrame = session.frame();
                firstCount = allocations;
            }
        }
        // Leaving the running state clears the start time, so the second attempt must ride its own
        // two seconds before its frames are measured.
        if (!Running()) runStart = -1.0;
        else if (runStart < 0.0) runStart = engine::Time::time();
    }
    EXPECT_TRUE(session.error().empty()) << session.error();
    ASSERT_EQ(session.attempts().size(), 2u);

    EXPECT_GT(warmFrames, 600) << "both runs should be measured for most of their length";
    EXPECT_GT(coinsDuringWarmFrames, 0) << "coin pickups (and their haptics) should fall in measured frames";
    EXPECT_EQ(allocatingFrames, 0) << "of " << warmFrames << " warm frames; the first, frame " << firstFrame
                                   << ", made " << firstCount << " allocations";
}

}  // namespace
