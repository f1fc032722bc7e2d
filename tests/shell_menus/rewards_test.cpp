// Flying coins, the celebration and the next-unlock panel of the shipped
// interface, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/fx/particle_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/core/particles_holder.h"
#include "shell/shop/currency_icon_holder.h"
#include "tests/shell_menus/menus_fixture.h"
#include "tests/support/allocation_counter.h"

namespace shell_menus_test {
namespace {

// Checks how rewards are shown: coins that carry a sum to the total counter, a particle burst that
// switches itself off, and a progress bar that moves one step towards an unlock. The coin tests
// start from a total of 100 with a fixed random seed, so expected totals are 100 plus the rewards
// unless a test sets another total. Tests step the clock to catch states midway, and set the time
// scale to zero to tell real-time parts from game-time ones. The last unlock step also starts the
// celebration, which joins the two.
class Coins : public MenusFixture {
protected:
    void SetUp() override {
        MenusFixture::SetUp();
        // Fixes the random sequence, so a run can be repeated with the same spread and speeds.
        Random::InitState(7);
        ui->Show(UIElementType::TotalCoinsText, 0);
        ui->SetTotalCoins(100, false);
    }
    // Skips inactive children, which are coins not in flight. The result follows child order,
    // which says nothing about the order of the shares.
    std::vector<SpawnedCoin*> Flying() const {
        std::vector<SpawnedCoin*> coins;
        for (int i = 0; i < layer()->childCount(); ++i) {
            GameObject* child = layer()->child(i);
            if (child->activeSelf()) coins.push_back(child->GetComponent<SpawnedCoin>());
        }
        return coins;
    }
    GameObject* layer() const { return Object("CoinsCanvas/SpawnedCoins"); }
    // The view owns no characters, so compare it at once and do not keep it across a change of the
    // text.
    std::string_view Counter() const { return Find<Text>("HUDCanvas/TotalCoins/Counter")->text(); }
    Animation* Bump() const { return Find<Animation>("HUDCanvas/TotalCoins/Counter"); }
};

// With no coin to carry it, the whole reward is added in the call itself: 100 + 50 = 150, before
// any frame runs.
TEST_F(Coins, NoCoinsToFlyChangesTheTotalAtOnceWithTheBump) {
    ui->SpawnCollectedCoins({540, 960}, 0, 50);
    EXPECT_EQ(ui->DisplayedTotalCoins(), 150);
    EXPECT_EQ(Counter(), "150");
    EXPECT_TRUE(Bump()->isPlaying());
    EXPECT_FALSE(layer()->activeSelf());
    EXPECT_EQ(ui->ActiveSpawnedCoinCount(), 0);
}

TEST_F(Coins, ABatchSplitsTheRewardExactlyStartsAtThePointAndLandsOnTheTotal) {
    const Vector2 p{300, 500};
    ui->SpawnCollectedCoins(p, 3, 10);
    ASSERT_TRUE(layer()->activeSelf());
    const std::vector<SpawnedCoin*> coins = Flying();
    ASSERT_EQ(coins.size(), 3u);
    ASSERT_EQ(ui->ActiveSpawnedCoinCount(), 3);
    // The pool hands coins out in any order: one starts exactly at p, the
    // rest within the spread; the shares are 3, 3 and the remainder 4.
    int sum = 0;
    int atPoint = 0;
    std::vector<int> rewards;
    // StartPos is relative to the layer, so the layer's world position is added before comparing
    // with the spawn point.
    const Vector3 parentWorld = layer()->transform()->position();
    for (SpawnedCoin* coin : coins) {
        rewards.push_back(coin->RewardAmount());
        sum += coin->RewardAmount();
        const Vector3 start = coin->StartPos() + parentWorld;
        const float distance = std::hypot(start.x - p.x, start.y - p.y);
        // The tolerance absorbs float rounding from the conversion between layer and world
        // positions.
        if (distance < 1e-3f) ++atPoint;
        EXPECT_LE(distance, 30.0f + 1e-3f);
        // The multiplier speeds up the flight: 1 takes one second, 0.78 about 1.28 s.
        EXPECT_GE(coin->TimeMultiplier(), 0.78f);
        EXPECT_LE(coin->TimeMultiplier(), 1.0f);
    }
    EXPECT_EQ(atPoint, 1);
    EXPECT_EQ(sum, 10);
    // 10 / 3 gives 3 per coin, 9 in all, and the missing 1 goes to one coin. Sorting makes the
    // comparison independent of which coin got it.
    std::sort(rewards.begin(), rewards.end());
    EXPECT_EQ(rewards, (std::vector<int>{3, 3, 4}));

    // The total rises coin by coin, never past its end value, and the layer
    // goes off when the last one lands (within 1 / 0.78 s).
    int64_t last = ui->DisplayedTotalCoins();
    // Checked on every frame, because a total that dipped between two landings would not show in
    // the end value.
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        EXPECT_GE(ui->DisplayedTotalCoins(), last);
        last = ui->DisplayedTotalCoins();
    }
    EXPECT_EQ(ui->DisplayedTotalCoins(), 110);
    EXPECT_EQ(Counter(), "110");
    EXPECT_EQ(ui->ActiveSpawnedCoinCount(), 0);
    EXPECT_FALSE(layer()->activeSelf());
}

TEST_F(Coins, AFlyingCoinShowsTheHostsCoinIconOnceOneIsSet) {
    ui->SpawnCollectedCoins({200, 300}, 1, 5);
    // at() throws when no coin is flying, where plain indexing would be undefined.
    Image* icon = Flying().at(0)->CoinIcon();
    ASSERT_NE(icon, nullptr);
    const std::string authored(icon->sprite());
    EXPECT_FALSE(authored.empty());  // no host icon yet: the template's picture
    // Lets the first coin land, so the next batch is checked without it.
    Seconds(1.5);

    CurrencyIconHolder::SetIcon("Star");
    ui->SpawnCollectedCoins({200, 300}, 2, 5);
    // Reused coins must take the new icon as well, not keep the picture from an earlier flight.
    for (SpawnedCoin* coin : Flying()) EXPECT_EQ(coin->CoinIcon()->sprite(), "Star");
    CurrencyIconHolder::SetIcon("");
}

TEST_F(Coins, CoinsAccelerateTowardsTheCounterOnRealTime) {
    Time::SetTimeScale(0.0f);  // paused game: coins still fly
    ui->SpawnCollectedCoins({200, 300}, 1, 5);
    SpawnedCoin* coin = Flying().at(0);
    const Vector3 start = coin->StartPos();
    const Vector3 end = coin->Destination();
    const float total = (end - start).magnitude();
    Seconds(0.25);
    const float early = (coin->transform()->localPosition() - start).magnitude();
    Seconds(0.25);
    const float later = (coin->transform()->localPosition() - start).magnitude();
    EXPECT_GT(early, 0.0f);
    // At multiplier 1 the coin has covered 0.0625 of the way after 0.25 s and 0.25 after 0.5 s.
    // The second quarter thus adds 0.1875, three times the first.
    EXPECT_GT(later - early, early);  // t²: the second quarter covers more
    EXPECT_LT(later, total);
    // Brings the flight to 1.5 s, beyond the longest of about 1.28 s.
    Seconds(1.0);
    EXPECT_EQ(ui->DisplayedTotalCoins(), 105);
    Time::SetTimeScale(1.0f);
}

TEST_F(Coins, NegativeRewardsLowerTheTotalButNeverBelowZero) {
    ui->SetTotalCoins(5, false);
    ui->SpawnCollectedCoins({540, 960}, 4, -10);
    std::vector<int> rewards;
    for (SpawnedCoin* coin : Flying()) rewards.push_back(coin->RewardAmount());
    std::sort(rewards.begin(), rewards.end());
    // -10 / 4 truncates towards zero to -2. Four of those make -8, and the remaining -2 turns one
    // share into -4.
    EXPECT_EQ(rewards, (std::vector<int>{-4, -2, -2, -2}));
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        // The total starts at 5 and the shares add up to -10. After two landings of -2 it is 1, so
        // the next one must stop at 0 and not reach -1.
        EXPECT_GE(ui->DisplayedTotalCoins(), 0);
    }
    EXPECT_EQ(ui->DisplayedTotalCoins(), 0);
}

TEST_F(Coins, TwentyCoinsTakeTheSixteenPooledAndKeepTheFourNewOnes) {
    EXPECT_EQ(ui->IdleSpawnedCoinCount(), 16);
    // Sixteen coins come from the pool and four are created. All twenty go back to it after
    // landing, so the idle count grows from 16 to 20.
    ui->SpawnCollectedCoins({540, 960}, 20, 200);
    EXPECT_EQ(ui->ActiveSpawnedCoinCount(), 20);
    EXPECT_EQ(ui->IdleSpawnedCoinCount(), 0);
    EXPECT_EQ(layer()->childCount(), 20);
    Seconds(1.5);
    EXPECT_EQ(ui->ActiveSpawnedCoinCount(), 0);
    EXPECT_EQ(ui->IdleSpawnedCoinCount(), 20);
    EXPECT_EQ(ui->DisplayedTotalCoins(), 300);
}

TEST_F(Coins, OverlappingBatchesEachPayTheirOwnAndTheLayerWaitsForTheLast) {
    ui->SpawnCollectedCoins({100, 100}, 5, 50);
    Seconds(0.5);
    ui->SpawnCollectedCoins({900, 100}, 5, 7);
    // 1.3 s after the first batch even its slowest coin is down. The second batch has flown 0.8 s,
    // and its fastest coin needs a full second.
    Seconds(0.8);  // the first batch has landed, the second is in flight
    EXPECT_EQ(ui->DisplayedTotalCoins() >= 150, true);
    EXPECT_TRUE(layer()->activeSelf());
    Seconds(1.0);
    // 100 + 50 + 7. The 7 splits into four shares of 1 and one of 3, so nothing is lost to
    // rounding.
    EXPECT_EQ(ui->DisplayedTotalCoins(), 157);
    EXPECT_FALSE(layer()->activeSelf());
}

TEST_F(Coins, AWarmBatchAllocatesNothing) {
    ui->SpawnCollectedCoins({540, 960}, 10, 100);
    Seconds(1.5);
    testing_support::AllocationScope scope;
    // Same size as the warm-up batch, so the pool already holds enough coins. The two batches
    // bring the total to 300.
    ui->SpawnCollectedCoins({540, 960}, 10, 100);
    Seconds(1.5);
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(ui->DisplayedTotalCoins(), 300);
}

using Celebration = MenusFixture;

TEST_F(Celebration, PlaysThenSwitchesItselfOffOnceEveryParticleHasDied) {
    GameObject* root = Object("CelebrationParticles");
    ParticlesHolder* group = root->GetComponent<ParticlesHolder>();
    ui->PlayCelebrationParticles();
    EXPECT_TRUE(root->activeSelf());
    Frames(2);
    EXPECT_TRUE(group->IsPlaying());
    EXPECT_GT(group->Item(0)->particleCount(), 0);
    // Restarted halfway: the root waits for the second burst too.
    Seconds(1.0);
    ui->PlayCelebrationParticles();
    // 2.5 s after the first play but only 1.5 s after the second, so the root must still be on.
    Seconds(1.5);
    EXPECT_TRUE(root->activeSelf());
    Seconds(2.0);
    EXPECT_FALSE(group->IsPlaying());
    EXPECT_FALSE(root->activeSelf());
    // Zero also shows that restarting left no second waiting job behind.
    EXPECT_EQ(RunningJobs<UIModule::DeactivateOnParticlesStopJob>(), 0);
}

TEST_F(Celebration, ClosingALevelClearsItAtOnce) {
    GameObject* root = Object("CelebrationParticles");
    ParticlesHolder* group = root->GetComponent<ParticlesHolder>();
    ui->PlayCelebrationParticles();
    Frames(2);
    ASSERT_TRUE(group->IsPlaying());
    ui->FadeToScene(1, 0.1f);
    Seconds(0.2);  // past the fade-out: the level has closed
    EXPECT_FALSE(root->activeSelf());
    // The particles are removed, not merely left to die out, and the job that waited for them is
    // gone too.
    EXPECT_EQ(group->Item(0)->particleCount(), 0);
    EXPECT_EQ(RunningJobs<UIModule::DeactivateOnParticlesStopJob>(), 0);
}

TEST_F(Celebration, WarmPlayAllocatesNothing) {
    ui->PlayCelebrationParticles();
    // Long enough for the burst to die and the root to switch off, so that path is warmed up as
    // well.
    Seconds(4.0);
    testing_support::AllocationScope scope;
    ui->PlayCelebrationParticles();
    Seconds(4.0);
    EXPECT_EQ(scope.allocations(), 0);
}

// Reads the parts of the unlock panel and starts its routine. Fill is overloaded: without
// arguments it returns the bar's image, with two it shows the panel and runs the step from current
// to current + 1 out of total.
class NextUnlock : public MenusFixture {
protected:
    Image* Fill() const { return Find<Image>("MenusCanvas/NextUnlockPanel/Panel/Progress/Fill"); }
    std::string_view Percent() const {
        return Find<Text>("MenusCanvas/NextUnlockPanel/Panel/Progress/Percent")->text();
    }
    GameObject* PercentObject() const { return Object("MenusCanvas/NextUnlockPanel/Panel/Progress/Percent"); }
    GameObject* Padlock() const { return Object("MenusCanvas/NextUnlockPanel/Panel/Lock"); }
    GameObject* Unlocked() const { return Object("MenusCanvas/NextUnlockPanel/Panel/Unlocked"); }
    Button* Equip() const { return Find<Button>("MenusCanvas/NextUnlockPanel/Panel/EquipButton"); }
    void Fill(int current, int total) {
        ui->Show(UIElementType::NextUnlockPanel);
        // The routine runs up to its first wait inside this call, so tests can check the opening
        // state before any frame.
        ui->StartCoroutine(ui->ShowNextUnlockRoutine(current, total));
    }
};

TEST_F(NextUnlock, AStepShortOfTheTotalFillsOnGameTimeAndKeepsThePadlock) {
    Fill(2, 4);
    // 2 / 4 is the starting point. The step ends at 3 / 4, the 0.75 checked below.
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 0.5f);
    EXPECT_EQ(Percent(), "50%");
    EXPECT_TRUE(Padlock()->activeSelf());
    EXPECT_FALSE(Equip()->gameObject()->activeSelf());
    Seconds(0.95);
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 0.5f);  // the real-time pause
    Seconds(0.9);
    // 1.85 s in, the pause is over and the bar is between its two ends.
    EXPECT_GT(Fill()->fillAmount(), 0.55f);
    EXPECT_LT(Fill()->fillAmount(), 0.75f);
    Seconds(1.0);
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 0.75f);
    EXPECT_EQ(Percent(), "75%");
    EXPECT_TRUE(PercentObject()->activeSelf());
    EXPECT_TRUE(Padlock()->activeSelf());
    EXPECT_FALSE(Equip()->gameObject()->activeSelf());
    EXPECT_FALSE(Unlocked()->activeSelf());
}

TEST_F(NextUnlock, TheLastStepEarnsTheItemCelebratesAndOffersToEquip) {
    // The step ends at (3 + 1) / 4 = 1, which is what swaps the padlock and the percentage for the
    // unlocked state.
    Fill(3, 4);
    EXPECT_EQ(Percent(), "75%");
    Seconds(3.0);
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 1.0f);
    EXPECT_FALSE(PercentObject()->activeSelf());
    EXPECT_TRUE(Unlocked()->activeSelf());
    // Accepts a clip that is still playing or one whose time has moved past zero, so the check
    // does not depend on the clip's length.
    EXPECT_TRUE(Unlocked()->GetComponent<Animation>()->isPlaying() ||
                Unlocked()->GetComponent<Animation>()->GetState("NextUnlockUnlocked")->time() > 0.0f);
    EXPECT_TRUE(Object("CelebrationParticles")->activeSelf());
    EXPECT_FALSE(Padlock()->activeSelf());
    EXPECT_TRUE(Equip()->gameObject()->activeSelf());
    EXPECT_TRUE(Equip()->interactable());
}

TEST_F(NextUnlock, TheBarStandsStillWhilePausedButThePauseBeforeItPasses) {
    Time::SetTimeScale(0.0f);
    Fill(1, 4);
    Seconds(5.0);
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 0.25f);
    Time::SetTimeScale(1.0f);
    // Half a second would be too short if the pause had only begun now, as the bar is still at
    // rest after 0.95 s in the first test.
    Seconds(0.5);
    EXPECT_GT(Fill()->fillAmount(), 0.25f);  // the pause was already over
    Seconds(2.0);
    // One step on from 1 / 4 gives 2 / 4.
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 0.5f);
}

TEST_F(NextUnlock, NoStepsAtAllShowAFullBarRatherThanDividingByZero) {
    Fill(0, 0);
    // A floating-point 0 / 0 would give NaN, which equals nothing, so this comparison would fail
    // on it.
    EXPECT_FLOAT_EQ(Fill()->fillAmount(), 1.0f);
    EXPECT_EQ(Percent(), "100%");
}

}  // namespace
}  // namespace shell_menus_test
