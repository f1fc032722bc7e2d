#include "engine/render/ground_noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// Smooth value noise over 16 × 16 lattice cells that tiles every `size`
// texels, one grey value a texel.
std::vector<unsigned char> ValueNoise(int size) {
    auto lattice = [](int x, int y) {
        uint32_t h = static_cast<uint32_t>((x & 15) * 374761393 + (y & 15) * 668265263);
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
    };
    const int cell = size / 16;
    std::vector<unsigned char> grey(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int gx = x / cell, gy = y / cell;
            float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
            fx = fx * fx * (3 - 2 * fx);
            fy = fy * fy * (3 - 2 * fy);
            const float top = lattice(gx, gy) + (lattice(gx + 1, gy) - lattice(gx, gy)) * fx;
            const float bottom = lattice(gx, gy + 1) + (lattice(gx + 1, gy + 1) - lattice(gx, gy + 1)) * fx;
            grey[static_cast<size_t>(y * size + x)] =
                static_cast<unsigned char>(std::clamp(top + (bottom - top) * fy, 0.0f, 1.0f) * 255.0f);
        }
    return grey;
}

// What a linearly filtered, repeating lookup of `grey` (size² texels)
// returns at `x`, `y` in texels (texel centres at half-integers).
float Bilinear(const std::vector<unsigned char>& grey, int size, double x, double y) {
    x -= 0.5;
    y -= 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const auto at = [&](int i, int j) {
        i = ((i % size) + size) % size;
        j = ((j % size) + size) % size;
        return static_cast<float>(grey[static_cast<size_t>(j * size + i)]) / 255.0f;
    };
    const float ax = static_cast<float>(x - fx), ay = static_cast<float>(y - fy);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * ax;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * ax;
    return top + (bottom - top) * ay;
}

}  // namespace

std::vector<unsigned char> GroundNoise() {
    constexpr int kNoise = 64;
    // The fine noise runs four times as dense as the coarse, shifted so the
    // two patterns' cells do not line up.
    constexpr int kDensity = kGroundNoiseSize / kNoise;
    constexpr double kFineShiftX = 0.37 * kNoise, kFineShiftY = 0.61 * kNoise;
    static_assert(kDensity * kNoise == kGroundNoiseSize);
    const std::vector<unsigned char> grey = ValueNoise(kNoise);
    std::vector<unsigned char> rgba(static_cast<size_t>(kGroundNoiseSize * kGroundNoiseSize * 4));
    for (int y = 0; y < kGroundNoiseSize; ++y)
        for (int x = 0; x < kGroundNoiseSize; ++x) {
            // This texel's centre, in coarse and in fine noise texels.
            const double cx = (x + 0.5) / kDensity, cy = (y + 0.5) / kDensity;
            const float coarse = Bilinear(grey, kNoise, cx, cy);
            const float fine = Bilinear(grey, kNoise, (x + 0.5) + kFineShiftX, (y + 0.5) + kFineShiftY);
            const auto shade = static_cast<unsigned char>(std::lround((coarse * 0.6f + fine * 0.4f) * 255.0f));
            unsigned char* p = &rgba[static_cast<size_t>((y * kGroundNoiseSize + x) * 4)];
            p[0] = p[2] = shade;
            p[1] = static_cast<unsigned char>(std::lround(coarse * 255.0f));
            p[3] = 255;
        }
    return rgba;
}

}  // namespace engine
