#pragma once
// Picks the cheapest lane from costs summed in another order than the
// float sums that define them, and says when that pick is certain.
//
// A lane's cost is a chain of float additions: its base, then each term in
// a fixed order. Summing the same terms in any other order (here in
// double, some of them kept from an earlier frame) can differ from that
// chain only by its rounding, which is bounded by the number of additions
// and the sum of the terms' magnitudes. Where the cheapest lane beats
// every other by more than both lanes' bounds, the chain would pick it
// too; otherwise the caller sums the chain itself.
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

template <size_t Lanes>
struct LaneSums {
    std::array<double, Lanes> cost{};       // base + penalties - rewards
    std::array<double, Lanes> magnitude{};  // base + penalties + rewards
    long long additions = 0;                // the most any lane's chain makes
};

// The lane in [first, last] whose cost is lowest, or -1 when the float
// chains might pick another (or the numbers are not usable).
template <size_t Lanes>
int CertainCheapestLane(const LaneSums<Lanes>& sums, int first, int last) {
    // Each float addition rounds by at most half a unit in the last place,
    // 2^-24 of its result; n of them in a row by at most
    // n u / (1 - n u) of the sum of magnitudes. Doubled: this side's own
    // double rounding and any fused multiply-add in the chain's terms are
    // far inside that.
    constexpr double u = 0x1p-24;
    const double n = static_cast<double>(sums.additions) + 1.0;
    if (!(n * u < 0.5)) return -1;
    const double relative = 2.0 * n * u / (1.0 - n * u);
    constexpr double kLargest = 1e29;  // the chain starts from 1e30 as "nothing yet"
    // One pass: the cheapest lane, and the two lowest costs less their slack.
    int best = -1, lowest = -1;
    double bestCost = kLargest, bestHigh = 0.0;
    double low = std::numeric_limits<double>::infinity(), secondLow = low;
    for (int lane = first; lane <= last; ++lane) {
        const double cost = sums.cost[static_cast<size_t>(lane)];
        const double magnitude = sums.magnitude[static_cast<size_t>(lane)];
        if (!(std::abs(cost) < kLargest) || !(magnitude < kLargest)) return -1;
        const double slack = relative * magnitude;
        if (cost < bestCost) {
            bestCost = cost;
            bestHigh = cost + slack;
            best = lane;
        }
        const double lower = cost - slack;
        if (lower < low) {
            secondLow = low;
            low = lower;
            lowest = lane;
        } else if (lower < secondLow) {
            secondLow = lower;
        }
    }
    if (best < 0) return -1;
    // Every other lane's cost, at its lowest, above the best one's at its highest.
    const double othersLow = lowest == best ? secondLow : low;
    return othersLow > bestHigh ? best : -1;
}
