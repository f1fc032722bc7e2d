#pragma once
// The engine's shared random generator (xoshiro128**): the same seed gives
// the same sequence on every machine.
#include <cstdint>

#include "engine/math/vector2.h"

namespace engine {

class RandomGenerator {
public:
    explicit RandomGenerator(uint32_t seed = 0x5eed) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t NextUInt();
    float Value();                       // [0, 1]
    int Range(int minInclusive, int maxExclusive);  // min when max <= min
    float Range(float minInclusive, float maxInclusive);
    Vector2 InsideUnitCircle();

private:
    uint32_t s_[4]{};
};

namespace Random {
void InitState(uint32_t seed);
int Range(int minInclusive, int maxExclusive);
float Range(float minInclusive, float maxInclusive);
float value();
Vector2 insideUnitCircle();
RandomGenerator& Shared();
}  // namespace Random

}  // namespace engine
