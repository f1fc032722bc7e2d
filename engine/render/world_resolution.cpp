/*
 * Fits the world's picture to a pixel budget: WorldScale finds one share for both sides, and
 * WorldPictureSize applies it and rounds.
 */
#include "engine/render/world_resolution.h"

#include <algorithm>
#include <cmath>

namespace engine {

float WorldScale(const WorldResolution& resolution, int fullWidth, int fullHeight) {
    const double pixels = static_cast<double>(std::max(fullWidth, 1)) * std::max(fullHeight, 1);
    // Negated so that NaN also means full size.
    if (!(resolution.maxMegapixels > 0.0f)) return 1.0f;
    const double budget = static_cast<double>(resolution.maxMegapixels) * 1e6;
    if (pixels <= budget) return 1.0f;
    const float floor = std::clamp(std::isfinite(resolution.minScale) ? resolution.minScale : 1.0f, 0.05f, 1.0f);
    // The share applies to both sides, hence the square root. By default 1280 × 720 gives 0.699,
    // so 894 × 503; 1920 × 1080 gives 0.466, raised to 0.5.
    return std::clamp(static_cast<float>(std::sqrt(budget / pixels)), floor, 1.0f);
}

PixelSize WorldPictureSize(const WorldResolution& resolution, int fullWidth, int fullHeight) {
    fullWidth = std::max(fullWidth, 1);
    fullHeight = std::max(fullHeight, 1);
    const float scale = WorldScale(resolution, fullWidth, fullHeight);
    if (scale >= 1.0f) return {fullWidth, fullHeight};
    // Rounded down, so the picture never holds more than the budget.
    return {std::max(1, static_cast<int>(std::floor(fullWidth * scale))),
            std::max(1, static_cast<int>(std::floor(fullHeight * scale)))};
}

}  // namespace engine
