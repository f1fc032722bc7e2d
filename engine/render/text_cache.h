#pragma once
// Label textures, rasterised with stb_truetype from the DejaVu fonts (the
// same on the desktop and in the browser) and kept
// per label: a label whose characters, size, wrap width and alignment are
// unchanged is drawn from its texture with no work at all (its colour is a
// tint applied when drawing). Textures of labels not drawn for a while are
// released.
//
// Font names are file names in the DejaVu folder without ".ttf"
// ("DejaVuSans", "DejaVuSans-Bold"); an unknown or unsafe name falls back
// to DejaVuSans with one warning.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/font_face.h"

namespace engine {

class Text;

struct LabelTexture {
    unsigned texture = 0;  // 0: nothing to draw (empty text or no font)
    int width = 0;         // pixels
    int height = 0;
};

class TextCache {
public:
    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    static const char* FontFolder();

    // The texture of `label` rasterised at `pixelSize`, lines wrapped at
    // `wrapWidth` pixels (0: only at line breaks).
    const LabelTexture& Get(const Text& label, int pixelSize, int wrapWidth);
    // Drops textures of labels not drawn in the last `frames` frames.
    void EndFrame(int frames = 120);

    // Labels rasterised so far (a cache miss each); for tests and benches.
    long long rasterisations() const { return rasterisations_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        LabelTexture label;
        unsigned version = 0;
        int pixelSize = 0;
        int wrapWidth = 0;
        int alignment = 0;
        std::string font;
        long long lastUsed = 0;
        bool valid = false;
    };
    FontFace* Font(const std::string& name);
    void Rasterise(const Text& label, Entry& entry);

    std::unordered_map<uint64_t, Entry> entries_;
    struct NamedFont {
        std::string name;
        std::unique_ptr<FontFace> face;  // null: could not be loaded
    };
    std::vector<NamedFont> fonts_;
    TextBitmap bitmap_;  // kept for its capacity
    long long frame_ = 0;
    long long rasterisations_ = 0;
};

}  // namespace engine
