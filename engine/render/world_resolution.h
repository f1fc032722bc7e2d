#pragma once
// How many pixels the 3D world is drawn at. Software and phone GPUs spend
// most of a frame shading pixels, so the world goes to a smaller picture
// that is then stretched over the window with linear filtering; the
// interface is drawn on top at the full size so its text stays sharp.
namespace engine {

struct WorldResolution {
    // The world's picture holds at most this many million pixels; 0 or less
    // draws the world at the full size.
    float maxMegapixels = 0.45f;
    // Never shrunk below this share of the full width and height.
    float minScale = 0.5f;
};

struct PixelSize {
    int width = 1;
    int height = 1;
};

// The share of the full width and height the world is drawn at, in
// [minScale, 1] (1 when the full picture is within the budget).
float WorldScale(const WorldResolution& resolution, int fullWidth, int fullHeight);
// The world's picture for a full picture of `fullWidth` × `fullHeight`.
PixelSize WorldPictureSize(const WorldResolution& resolution, int fullWidth, int fullHeight);

}  // namespace engine
