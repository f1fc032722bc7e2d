/*
 * Turns a folder and a name into a GL texture and keeps the result until Clear. Get and Border
 * both go through Find, which calls Load on the first request for a key; Load tries the shapes,
 * then the patterns, then a PNG from the assets. A failure is kept as an entry with texture 0, so
 * it is neither retried nor reported again, and Get puts the white texture in its place. Textures
 * are made and deleted through GL, so a context must be current for both.
 */
#include "engine/render/texture_cache.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/render/gl.h"
#include "engine/storage/file_io.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace engine {

namespace {
// Load's warning spells this number out, so change both together. At the limit the RGBA pixels
// take 8192 × 8192 × 4 = 268435456 bytes.
constexpr int kMaxTextureSide = 8192;

// White shapes with soft (anti-aliased) edges for the interface.
bool MakeBuiltInShape(const std::string& name, std::vector<unsigned char>& rgba, int& w, int& h,
                      SpriteBorder& border) {
    const bool rounded = name == "Rounded";
    const bool circle = name == "Circle";
    if (!rounded && !circle) return false;
    w = h = 64;
    // The circle's radius is half the side, so the clamps below shrink to the single point (32,
    // 32). The rounded corner's 22 stays within the 24-pixel border, so slicing stretches no
    // curve.
    const float radius = rounded ? 22.0f : 32.0f;
    if (rounded) border = {24, 24, 24, 24, 64, 64};
    rgba.resize(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance outside the shape: rounded corners of `radius`.
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // (cx, cy) is the nearest point of the shape shrunk by `radius`. For the circle, pixel
            // (0, 32) has its centre 31.504 from the middle: `outside` is -0.496, coverage 0.996
            // and alpha 254.
            const float cx = std::clamp(px, radius, static_cast<float>(w) - radius);
            const float cy = std::clamp(py, radius, static_cast<float>(h) - radius);
            const float outside = std::hypot(px - cx, py - cy) - radius;
            const float coverage = std::clamp(0.5f - outside, 0.0f, 1.0f);
            unsigned char* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
            // White even where alpha is 0, so that filtering across the edge mixes in no dark
            // colour.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(std::lround(coverage * 255.0f));
        }
    }
    return true;
}

// Built-in patterns, light on white so a material colour tints them.
bool MakeBuiltIn(const std::string& name, std::vector<unsigned char>& rgba, int& w, int& h) {
    const bool checker = name == "Checker";
    const bool stripes = name == "Stripes";
    if (!checker && !stripes) return false;
    w = h = 64;
    rgba.resize(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // An even number of cells fits in 64 pixels, so both patterns repeat without a seam.
            // Checker pixel (40, 10) is in cell (1, 0), an odd sum, hence dark.
            const bool dark = checker ? (((x / 32) + (y / 32)) % 2 != 0) : ((y / 16) % 2 != 0);
            const unsigned char v = dark ? 170 : 255;
            unsigned char* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return true;
}
}  // namespace

// `out` must not own the `source` pixels: it is resized and written while they are read.
void HalveImage(const unsigned char* source, int width, int height, std::vector<unsigned char>& out) {
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
            const unsigned char* a = source + (static_cast<size_t>(y0) * width + x0) * 4;
            const unsigned char* b = source + (static_cast<size_t>(y0) * width + x1) * 4;
            const unsigned char* c = source + (static_cast<size_t>(y1) * width + x0) * 4;
            const unsigned char* d = source + (static_cast<size_t>(y1) * width + x1) * 4;
            unsigned char* p = &out[(static_cast<size_t>(y) * w + x) * 4];
            // Adding 2 rounds to nearest: 255, 255, 255 and 254 sum to 1019, and 1021 / 4 gives
            // 255 where plain division would give 254.
            for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((a[i] + b[i] + c[i] + d[i] + 2) / 4);
        }
    }
}

// The caller owns the returned texture. It is left bound to GL_TEXTURE_2D, and the unpack
// alignment stays at 1.
unsigned CreateTexture(int width, int height, const unsigned char* rgba, bool repeat) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The smaller levels are averaged here rather than by glGenerateMipmap:
    // a software driver renders those with shaders it must first compile,
    // tens of milliseconds for the first texture of each shape.
    // Kept for their capacity: labels are made while frames run.
    thread_local std::vector<unsigned char> level, next;
    const unsigned char* above = rgba;
    // The chain must reach 1 × 1, or the mipmapped filter set below finds the texture incomplete.
    // A 64 × 16 image gets 32 × 8, 16 × 4, 8 × 2, 4 × 1, 2 × 1 and 1 × 1.
    for (int w = width, h = height, index = 1; w > 1 || h > 1; ++index) {
        HalveImage(above, w, h, next);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        // After the swap `above` points into `level` and the next round writes to `next`, so a
        // level is never halved into its own buffer.
        level.swap(next);
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        above = level.data();
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return texture;
}

TextureCache::~TextureCache() { Clear(); }

// Texture numbers handed out earlier are dead after this. The cache stays usable: names load again
// on demand, failed ones included, and zeroing white_ makes white() build a new one.
void TextureCache::Clear() {
    for (auto& [key, entry] : textures_)
        if (entry.texture) glDeleteTextures(1, &entry.texture);
    textures_.clear();
    if (white_) glDeleteTextures(1, &white_);
    white_ = 0;
}

unsigned TextureCache::white() {
    if (!white_) {
        // 2×2 with its mipmap, not 1×1: then it samples with the same set-up
        // as the textures it stands in for (a power-of-two size with smaller
        // levels, repeating), and a software driver reuses the shaders it
        // compiled for those instead of compiling one more of each.
        const unsigned char pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255};
        white_ = CreateTexture(2, 2, pixels, true);
    }
    return white_;
}

// The reference stays valid until Clear, since an unordered_map does not move its elements when it
// grows. The key includes the folder, so a built-in name asked for under two folders gets two
// textures.
const TextureCache::Entry& TextureCache::Find(std::string_view folder, std::string_view name) {
    key_.assign(folder);
    key_.push_back('/');
    key_.append(name);
    auto found = textures_.find(key_);
    if (found == textures_.end()) found = textures_.emplace(key_, Load(std::string(folder), std::string(name))).first;
    return found->second;
}

unsigned TextureCache::Get(std::string_view folder, std::string_view name) {
    if (name.empty()) return white();
    const unsigned texture = Find(folder, name).texture;
    return texture ? texture : white();
}

// Can load the texture as a side effect, with the same need for a GL context as Get.
SpriteBorder TextureCache::Border(std::string_view folder, std::string_view name) {
    if (name.empty()) return {};
    return Find(folder, name).border;
}

// Built-in names are tried first, so a PNG of the same name is not read, whatever the folder.
TextureCache::Entry TextureCache::Load(const std::string& folder, const std::string& name) {
    std::vector<unsigned char> pixels;
    int w = 0, h = 0;
    Entry entry;
    if (MakeBuiltInShape(name, pixels, w, h, entry.border)) {
        // Repeating like every other texture, so drawing it needs no shader
        // of its own on a software driver (which compiles one per sampler
        // set-up); the shapes are mirror-symmetric, so their edges filter
        // the same as clamped.
        entry.texture = CreateTexture(w, h, pixels.data(), true);
        return entry;
    }
    if (MakeBuiltIn(name, pixels, w, h)) {
        entry.texture = CreateTexture(w, h, pixels.data(), true);
        return entry;
    }

    const std::string asset = folder + "/" + name + ".png";
    std::string error;
    const auto path = Assets::Resolve(asset, &error);
    if (!path) {
        Log::Warning("Texture \"" + name + "\" is not a usable name: " + error);
        return entry;
    }
    ReadResult file = ReadWholeFile(*path);
    if (!file.bytes) {
        Log::Warning("Texture " + asset + " could not be read: " + file.error);
        return entry;
    }
    int channels = 0;
    // Reads only the header, so an oversized picture is refused before memory for its pixels is
    // taken.
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(file.bytes->data()),
                               static_cast<int>(file.bytes->size()), &w, &h, &channels) ||
        w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) {
        Log::Warning("Texture " + asset + " is not a PNG picture of at most 8192 pixels a side");
        return entry;
    }
    // The final 4 asks for RGBA whatever the file holds; `channels` still receives the file's own
    // count.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.bytes->data()),
                                             static_cast<int>(file.bytes->size()), &w, &h, &channels, 4);
    if (!decoded) {
        Log::Warning("Texture " + asset + " is damaged: " + stbi_failure_reason());
        return entry;
    }
    entry.texture = CreateTexture(w, h, decoded, true);
    stbi_image_free(decoded);
    return entry;
}

}  // namespace engine
