#pragma once
// GPU textures by asset name: PNG files under a folder of the assets
// ("textures/NAME.png", "sprites/NAME.png"), loaded once on first use. A
// few names are built in and made in code ("Checker", "Stripes"). A name
// that cannot be loaded is reported once and drawn untextured (white).
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture for `name` in `folder`, or the white texture.
    unsigned Get(std::string_view folder, std::string_view name);
    // 1×1 white: untextured drawing uses it so every draw samples something.
    unsigned white();
    void Clear();

private:
    unsigned Load(const std::string& folder, const std::string& name);

    std::unordered_map<std::string, unsigned> textures_;  // "folder/name" → texture (0: failed)
    std::string key_;                                     // scratch, kept for its capacity
    unsigned white_ = 0;
};

// Makes an RGBA texture from pixels (top row first) with mipmaps.
unsigned CreateTexture(int width, int height, const unsigned char* rgba, bool repeat);

}  // namespace engine
