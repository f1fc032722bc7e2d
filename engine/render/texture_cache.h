#pragma once
// GPU textures by asset name: PNG files under a folder of the assets
// ("textures/NAME.png", "sprites/NAME.png"), loaded once on first use. A
// few names are built in and made in code: "Checker" and "Stripes" for
// materials, "Rounded" (a rounded rectangle with 24-pixel borders, for
// sliced images) and "Circle" for the interface. A name that cannot be
// loaded is reported once and drawn untextured (white).
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

// Sprite borders in pixels of a sprite `width` × `height` pixels: the
// parts a sliced image keeps unstretched.
struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;
    float width = 1, height = 1;
    bool any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for `name` in `folder`, or the white texture.
    unsigned Get(std::string_view folder, std::string_view name);
    // The borders of a sprite (none for most).
    SpriteBorder Border(std::string_view folder, std::string_view name);
    // White: untextured drawing uses it so every draw samples something.
    unsigned white();
    void Clear();

private:
    struct Entry {
        unsigned texture = 0;  // 0: failed
        SpriteBorder border;
    };
    const Entry& Find(std::string_view folder, std::string_view name);
    Entry Load(const std::string& folder, const std::string& name);

    std::unordered_map<std::string, Entry> textures_;  // by "folder/name"
    std::string key_;                                     // scratch, kept for its capacity
    unsigned white_ = 0;
};

// Makes an RGBA texture from pixels (top row first) with mipmaps.
unsigned CreateTexture(int width, int height, const unsigned char* rgba, bool repeat);

// The next smaller mipmap level of an RGBA image: each pixel the rounded
// average of a 2×2 block (an odd last row or column is paired with itself),
// max(1, width / 2) × max(1, height / 2) pixels.
void HalveImage(const unsigned char* rgba, int width, int height, std::vector<unsigned char>& out);

}  // namespace engine
