/*
 * Produces repeatable pseudo-random numbers from four words of state. Seed expands one number into
 * that state, NextUInt advances it, and the float, integer and circle functions each derive their
 * result from NextUInt. The functions in Random share one generator, so a draw through any of them
 * shifts the results of all later ones.
 */
#include "engine/core/random.h"

#include <cmath>

namespace engine {

namespace {
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
uint32_t SplitMix(uint32_t& state) {
    uint32_t z = (state += 0x9E3779B9u);
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}
}  // namespace

void RandomGenerator::Seed(uint32_t seed) {
    // The parameter doubles as the running state of SplitMix. Its four outputs always differ, so
    // the state cannot become all zero, from which NextUInt would return only zeros.
    for (uint32_t& s : s_) s = SplitMix(seed);
}

uint32_t RandomGenerator::NextUInt() {
    const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

// Keeps the top 24 bits, which a float holds exactly. Dividing by 2^24 - 1 makes 1.0 reachable.
float RandomGenerator::Value() { return static_cast<float>(NextUInt() >> 8) / static_cast<float>((1u << 24) - 1); }

int RandomGenerator::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Subtracted in 64 bits, since the distance between two ints can overflow an int. For Range(0,
    // 10), a draw of 2^31 gives (2^31 * 10) >> 32 = 5.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Multiply-shift keeps the bias below 2^-32 for any span we use.
    const uint64_t r = (static_cast<uint64_t>(NextUInt()) * span) >> 32;
    return static_cast<int>(minInclusive + static_cast<int64_t>(r));
}

float RandomGenerator::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

Vector2 RandomGenerator::InsideUnitCircle() {
    const float angle = Value() * 6.28318530718f;
    // The square root spreads points evenly over the area; a plain Value() would crowd them near
    // the centre.
    const float radius = std::sqrt(Value());
    return {std::cos(angle) * radius, std::sin(angle) * radius};
}

namespace Random {
RandomGenerator& Shared() {
    static RandomGenerator generator;
    return generator;
}
void InitState(uint32_t seed) { Shared().Seed(seed); }
int Range(int minInclusive, int maxExclusive) { return Shared().Range(minInclusive, maxExclusive); }
float Range(float minInclusive, float maxInclusive) { return Shared().Range(minInclusive, maxInclusive); }
float value() { return Shared().Value(); }
Vector2 insideUnitCircle() { return Shared().InsideUnitCircle(); }
}  // namespace Random

}  // namespace engine
