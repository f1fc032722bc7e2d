// The ground's baked pattern: it must tile without a seam (the ground is
// one large square that repeats it), vary, and keep its two scales apart
// (patterns that follow the broad patches read the coarse one alone).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/render/ground_noise.h"

namespace {

using engine::GroundNoise;
using engine::kGroundNoiseSize;

TEST(GroundNoise, TilesWithoutASeamAndKeepsItsTwoScales) {
    const std::vector<unsigned char> rgba = GroundNoise();
    ASSERT_EQ(rgba.size(), static_cast<size_t>(kGroundNoiseSize * kGroundNoiseSize * 4));
    constexpr int n = kGroundNoiseSize;
    const auto at = [&](int x, int y, int channel) {
        return static_cast<int>(rgba[static_cast<size_t>((((y + n) % n) * n + (x + n) % n) * 4 + channel)]);
    };
    // Steps between neighbours, inside the picture and across its edges.
    int inside = 0, seam = 0, lowest = 255, highest = 0;
    double coarseSteps = 0, fineSteps = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int shade = at(x, y, 0);
            lowest = std::min(lowest, shade);
            highest = std::max(highest, shade);
            EXPECT_EQ(at(x, y, 2), shade);
            ASSERT_EQ(at(x, y, 3), 255);
            for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
                const int step = std::abs(at(x + dx, y + dy, 0) - shade);
                int& widest = x + dx == n || y + dy == n ? seam : inside;
                widest = std::max(widest, step);
                coarseSteps += std::abs(at(x + dx, y + dy, 1) - at(x, y, 1));
                // What the coarse scale leaves of the shade: the fine one.
                const double fine = (shade - 0.6 * at(x, y, 1)) / 0.4;
                const double next = (at(x + dx, y + dy, 0) - 0.6 * at(x + dx, y + dy, 1)) / 0.4;
                fineSteps += std::abs(next - fine);
            }
        }
    EXPECT_LE(seam, inside + 1) << "the edges meet as smoothly as neighbours inside";
    EXPECT_GT(highest - lowest, 60) << "the ground varies";
    EXPECT_GT(fineSteps, coarseSteps * 2.5) << "the fine scale changes about four times as fast";
    EXPECT_GT(coarseSteps, 0.0);
}

}  // namespace
