#pragma once
// One texture that holds every glyph labels are drawn with, at every font
// and pixel size in use: white texels whose alpha is the glyph's coverage,
// packed in shelves with a clear texel around each glyph so that filtering
// never reads a neighbour.
//
// Its storage is sized once: a glyph met for the first time is rasterised
// into the texture and found again through a table of fixed size, so
// labels that change while a level runs allocate nothing. When the texture
// or the table is full, the glyph is refused for the frame and the atlas
// starts again at the end of it, larger, with a new generation: everything
// drawn from it is laid out again with the glyphs then in use.
#include <cstdint>
#include <vector>

namespace engine {

class FontFace;

class GlyphAtlas {
public:
    // A glyph's place: its ink box and clear border from the pen on the
    // baseline (pixels, y down), and those texels in the atlas (0-1).
    struct Place {
        int x0 = 0, y0 = 0, width = 0, height = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };

    static constexpr int kFirstSide = 1024;
    static constexpr int kLargestSide = 4096;

    explicit GlyphAtlas(int side = kFirstSide);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The place of `glyph` of `face` (known to the caller as `fontId`,
    // 0-255) at `pixelSize`, rasterising it on first use; nullptr when the
    // atlas has no room left this frame.
    const Place* Find(FontFace& face, int fontId, int glyph, int pixelSize);
    // Starts again, larger, after a frame that found the atlas full.
    void EndFrame();

    unsigned texture() const { return texture_; }
    // Changes whenever the atlas starts again and earlier places are void.
    unsigned generation() const { return generation_; }
    int side() const { return side_; }
    int glyphCount() const { return count_; }
    long long rasterisations() const { return rasterisations_; }

private:
    struct Slot {
        uint64_t key = 0;  // 0: empty
        Place place;
    };
    struct Shelf {
        int y = 0, height = 0, x = 0;
    };
    bool Reserve(int width, int height, int& x, int& y);
    void Restart(int side);
    void SpecifyTexture();
    void Upload(int x, int y, int width, int height);

    int side_ = kFirstSide;
    unsigned texture_ = 0;
    unsigned generation_ = 1;
    std::vector<Slot> slots_;  // open addressing, fixed size
    int count_ = 0;
    std::vector<Shelf> shelves_;
    int nextShelfY_ = 0;
    bool full_ = false;
    long long rasterisations_ = 0;
    std::vector<unsigned char> coverage_;  // one glyph's, with its clear border
    std::vector<unsigned char> rgba_;
};

}  // namespace engine
