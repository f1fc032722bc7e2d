#pragma once
// The pattern under the ground beyond the road: smooth value noise at two
// scales, a coarse one for broad patches and a fine one four times
// denser. Both are baked into one tiling picture, so the ground shader
// pays one texture tap a pixel instead of two.
#include <vector>

namespace engine {

// Side of the baked picture in texels; it tiles, and covers one period of
// the coarse noise.
inline constexpr int kGroundNoiseSize = 256;

// RGBA, kGroundNoiseSize² texels: red the ground's shade (six parts
// coarse to four parts fine), green the coarse noise alone (patterns that
// follow the broad patches), blue a copy of red, alpha opaque.
std::vector<unsigned char> GroundNoise();

}  // namespace engine
