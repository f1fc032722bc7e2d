// The bot's quick lane pick: a lane it calls certain is the one the float
// chains of the same terms pick (the first of the cheapest), however close
// the race; and it does call most clear races.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "app/skater/lane_pick.h"

namespace {

constexpr size_t kLanes = 8;
using Chains = std::array<std::vector<float>, kLanes>;  // per lane: its base, then its terms in order

// What the bot's plain sums pick: each chain added up in float, in order,
// and the first lane of the lowest.
int ChainPick(const Chains& chains) {
    float bestCost = 1e30f;
    int best = -1;
    for (size_t lane = 0; lane < kLanes; ++lane) {
        float cost = chains[lane][0];
        for (size_t i = 1; i < chains[lane].size(); ++i) cost += chains[lane][i];
        if (cost < bestCost) {
            bestCost = cost;
            best = static_cast<int>(lane);
        }
    }
    return best;
}

LaneSums<kLanes> QuickSums(const Chains& chains) {
    LaneSums<kLanes> sums;
    for (size_t lane = 0; lane < kLanes; ++lane) {
        // In another order: last term first.
        for (size_t i = chains[lane].size(); i-- > 0;) {
            sums.cost[lane] += chains[lane][i];
            sums.magnitude[lane] += std::abs(chains[lane][i]);
        }
        sums.additions = std::max(sums.additions, static_cast<long long>(chains[lane].size()) - 1);
    }
    return sums;
}

TEST(LanePick, DecidesClearRacesAndLeavesTiesAndUnusableNumbersToThePlainSums) {
    struct Case {
        const char* what;
        std::array<float, kLanes> costs;
        int pick;  // -1: not certain
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"a clear cheapest lane", {5, 4, 3, 1, 2, 6, 7, 8}, 3},
        {"the cheapest at the first lane", {0.5f, 4, 3, 1, 2, 6, 7, 8}, 0},
        {"the cheapest at the last lane", {5, 4, 3, 1, 2, 6, 7, 0.25f}, 7},
        {"two lanes exactly tied", {5, 1, 3, 1, 2, 6, 7, 8}, -1},
        {"within rounding of each other", {5, 1, 3, 1.0000001f, 2, 6, 7, 8}, -1},
        {"a cost that is not a number", {5, 4, 3, 1, nan, 6, 7, 8}, -1},
        {"a cost past the plain sums' start", {5, 4, 3, 1, 2e30f, 6, 7, 8}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chains chains;
        for (size_t lane = 0; lane < kLanes; ++lane) chains[lane] = {c.costs[lane], 100.0f, 250.0f, 0.125f};
        EXPECT_EQ(CertainCheapestLane(QuickSums(chains), 0, static_cast<int>(kLanes) - 1), c.pick);
    }
    Chains chains;
    for (size_t lane = 0; lane < kLanes; ++lane) chains[lane] = {static_cast<float>(8 - lane)};
    EXPECT_EQ(CertainCheapestLane(QuickSums(chains), 2, 5), 5) << "only the lanes asked about";
}

TEST(LanePick, ALaneItIsSureOfIsThePlainSumsLaneEvenInRacesToTheLastBit) {
    // Lanes share the same terms in shuffled orders, so their float sums
    // differ in the last bits only, and some lanes get a small extra.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> term(0.0f, 200.0f);
    std::uniform_int_distribution<int> count(1, 120);
    int certain = 0, clear = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<float> terms(static_cast<size_t>(count(random)));
        for (float& t : terms) t = term(random);
        Chains chains;
        const int kind = round % 4;
        for (size_t lane = 0; lane < kLanes; ++lane) {
            std::vector<float> mine = terms;
            std::shuffle(mine.begin(), mine.end(), random);
            mine.insert(mine.begin(), 0.3f * static_cast<float>(lane % 3));
            // Lanes 0, 3 and 6 race. Rounds 0-1: shuffles only; 2: lane 3 a
            // hair ahead; 3: lane 4 well ahead of all.
            if (kind == 2 && lane == 3) mine.push_back(-1e-3f);
            if (kind == 3 && lane == 4) mine.push_back(-5.0f);
            chains[lane] = std::move(mine);
        }
        const int quick = CertainCheapestLane(QuickSums(chains), 0, static_cast<int>(kLanes) - 1);
        if (quick >= 0) {
            ++certain;
            ASSERT_EQ(quick, ChainPick(chains)) << "round " << round;
        }
        if (kind == 3) clear += quick == 4 ? 1 : 0;
    }
    EXPECT_GT(certain, 0);
    EXPECT_EQ(clear, 1000) << "a lane five cheaper than the rest is always certain";
}

}  // namespace
