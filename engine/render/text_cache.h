#pragma once
// Label meshes: each label laid out with stb_truetype from the DejaVu fonts
// (the same on the desktop and in the browser) as one quad per glyph, the
// glyphs drawn from a shared atlas. A label whose characters, size, wrap
// width and alignment are unchanged is drawn from its mesh with no work at
// all (its colour is a tint applied when drawing). Meshes of labels not
// drawn for a while are released.
//
// Nothing here allocates once warm: labels live in a table of fixed size,
// their quads in one pool that is compacted in place when it runs out, and
// a changed label reuses its room in the pool when the new text fits.
// Counters' digits are rasterised with the first number a label shows at
// a size, so a counter ticking over to new digits does no rasterising
// either.
//
// Font names are file names in the DejaVu folder without ".ttf"
// ("DejaVuSans", "DejaVuSans-Bold"); an unknown or unsafe name falls back
// to DejaVuSans with one warning.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/font_face.h"
#include "engine/render/glyph_atlas.h"

namespace engine {

class Text;

// One glyph of a label: its rectangle in pixels from the top left of the
// label's box (y down) and its texels in the atlas.
struct LabelQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// A label ready to draw, valid until the next TextCache call.
struct LabelMesh {
    unsigned texture = 0;  // the atlas; 0: nothing to draw (empty text or no font)
    int width = 0;         // the laid-out box, pixels
    int height = 0;
    const LabelQuad* quads = nullptr;
    size_t count = 0;
};

class TextCache {
public:
    explicit TextCache(int atlasSide = GlyphAtlas::kFirstSide);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    static const char* FontFolder();

    // The mesh of `label` laid out at `pixelSize`, lines wrapped at
    // `wrapWidth` pixels (0: only at line breaks).
    LabelMesh Get(const Text& label, int pixelSize, int wrapWidth);
    // Drops meshes of labels not drawn in the last `frames` frames, and
    // lets a full atlas start again.
    void EndFrame(int frames = 120);

    // Labels laid out so far (a cache miss each); for tests and benches.
    long long layouts() const { return layouts_; }
    size_t size() const { return count_; }
    const GlyphAtlas& atlas() const { return atlas_; }

private:
    struct Entry {
        uint64_t key = 0;  // 0: an empty slot
        unsigned version = 0;
        unsigned generation = 0;  // the atlas's, when laid out
        int pixelSize = 0;
        int wrapWidth = 0;
        int alignment = 0;
        int font = -1;  // into fonts_, by the name asked for
        bool complete = false;  // every glyph found a place
        long long lastUsed = 0;
        int width = 0, height = 0;
        size_t first = 0, count = 0, room = 0;  // quads in pool_
    };
    struct NamedFont {
        std::string name;
        std::unique_ptr<FontFace> face;  // null: could not be loaded
        std::vector<uint64_t> digitSizes;  // pixel sizes whose digits are rasterised
    };
    Entry& Slot(uint64_t key);
    int FontIndex(std::string_view name);
    FontFace* Face(int font);
    void Layout(const Text& label, Entry& entry);
    void RasteriseDigits(int font, FontFace& face, int pixelSize);
    // Room in the pool for `count` quads: the label's own when they fit,
    // else new room at the end (compacting, or growing, when there is none).
    void MakeRoom(Entry& entry, size_t count);
    void CompactPool();

    std::vector<Entry> slots_;  // open addressing
    std::vector<Entry> spare_;  // as large; the sweep rehashes into it
    size_t count_ = 0;
    std::vector<LabelQuad> pool_;
    std::vector<LabelQuad> sparePool_;
    size_t poolEnd_ = 0;
    std::vector<NamedFont> fonts_;
    GlyphAtlas atlas_;
    TextLayout layout_;  // scratch, kept for its capacity
    long long frame_ = 0;
    long long layouts_ = 0;
};

}  // namespace engine
