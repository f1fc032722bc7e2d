// A level's score in the gallery: the whole percentage of its coins
// collected.
#include <gtest/gtest.h>

#include "tour/host/tour_host.h"

namespace {

TEST(TourScore, IsTheWholePercentageOfTheLevelsCoinsCollected) {
    struct Case {
        int64_t picked, inLevel;
        int score;
    };
    const Case cases[] = {
        {0, 46, 0},     {23, 46, 50}, {45, 46, 97},   {46, 46, 100},
        {60, 46, 100},  // more than the level holds (a tampered count) stays at 100
        {-5, 46, 0},    {0, 0, 100},  // a level without coins is passed in full
        {int64_t{1} << 40, int64_t{1} << 41, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tour::TourHost::ScoreOf(c.picked, c.inLevel), c.score) << c.picked << " of " << c.inLevel;
}

}  // namespace
