#include "engine/render/glyph_atlas.h"

#include <algorithm>

#include "engine/render/font_face.h"
#include "engine/render/gl.h"

namespace engine {

namespace {
constexpr size_t kSlots = 4096;           // a power of two
constexpr int kMostGlyphs = kSlots * 3 / 4;  // keeps probe runs short
constexpr size_t kMostShelves = 512;
constexpr int kBorder = 1;  // clear texels around each glyph
constexpr int kRoomyGlyph = 256;  // scratch sized for glyphs up to this side

uint64_t KeyOf(int fontId, int glyph, int pixelSize) {
    return (static_cast<uint64_t>(fontId + 1) << 40) | (static_cast<uint64_t>(pixelSize) << 20) |
           static_cast<uint64_t>(glyph & 0xFFFFF);
}

size_t HashOf(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40); }
}  // namespace

GlyphAtlas::GlyphAtlas(int side) : side_(std::clamp(side, 64, kLargestSide)) {
    slots_.resize(kSlots);
    shelves_.reserve(kMostShelves);
    const size_t roomy = static_cast<size_t>(kRoomyGlyph + 2 * kBorder) * (kRoomyGlyph + 2 * kBorder);
    coverage_.reserve(roomy);
    rgba_.reserve(roomy * 4);
}

GlyphAtlas::~GlyphAtlas() {
    if (texture_) glDeleteTextures(1, &texture_);
}

void GlyphAtlas::Restart(int side) {
    side_ = side;
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
    shelves_.clear();
    nextShelfY_ = 0;
    full_ = false;
    ++generation_;
    if (texture_) SpecifyTexture();
}

void GlyphAtlas::SpecifyTexture() {
    if (!texture_) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Only texels inside a glyph's clear border are ever read, so the rest
    // may start undefined.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side_, side_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GlyphAtlas::EndFrame() {
    if (full_) Restart(std::min(side_ * 2, kLargestSide));
}

bool GlyphAtlas::Reserve(int width, int height, int& x, int& y) {
    // The lowest shelf the glyph fits on without wasting much of its
    // height, else a new shelf, else any shelf it fits on.
    Shelf* best = nullptr;
    for (Shelf& s : shelves_)
        if (s.height >= height && s.height <= height + height / 4 + 2 && s.x + width <= side_ &&
            (!best || s.height < best->height))
            best = &s;
    if (!best && nextShelfY_ + height <= side_ && shelves_.size() < kMostShelves) {
        shelves_.push_back({nextShelfY_, height, 0});
        nextShelfY_ += height;
        best = &shelves_.back();
    }
    if (!best)
        for (Shelf& s : shelves_)
            if (s.height >= height && s.x + width <= side_ && (!best || s.height < best->height)) best = &s;
    if (!best) return false;
    x = best->x;
    y = best->y;
    best->x += width;
    return true;
}

void GlyphAtlas::Upload(int x, int y, int width, int height) {
    const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
    rgba_.resize(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
        rgba_[i * 4 + 0] = rgba_[i * 4 + 1] = rgba_[i * 4 + 2] = 255;
        rgba_[i * 4 + 3] = FontFace::CoverageToAlpha(coverage_[i]);
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
}

const GlyphAtlas::Place* GlyphAtlas::Find(FontFace& face, int fontId, int glyph, int pixelSize) {
    const uint64_t key = KeyOf(fontId, glyph, pixelSize);
    size_t at = HashOf(key) & (kSlots - 1);
    for (; slots_[at].key != 0; at = (at + 1) & (kSlots - 1))
        if (slots_[at].key == key) return &slots_[at].place;
    if (full_) return nullptr;
    if (!texture_) SpecifyTexture();

    const GlyphBox box = face.Box(glyph, pixelSize);
    Place place;
    if (box.width > 0 && box.height > 0) {
        const int w = box.width + 2 * kBorder, h = box.height + 2 * kBorder;
        int x = 0, y = 0;
        if (count_ >= kMostGlyphs || !Reserve(w, h, x, y)) {
            // A larger atlas only helps a glyph that could fit in one.
            if (w <= kLargestSide && h <= kLargestSide) full_ = true;
            return nullptr;
        }
        coverage_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        face.DrawGlyph(glyph, pixelSize, coverage_.data() + kBorder * w + kBorder, w);
        Upload(x, y, w, h);
        ++rasterisations_;
        // The place takes in the clear border, so a glyph drawn between
        // pixels fades out over its edge as it would in one picture.
        place.x0 = box.x0 - kBorder;
        place.y0 = box.y0 - kBorder;
        place.width = w;
        place.height = h;
        const float texel = 1.0f / static_cast<float>(side_);
        place.u0 = static_cast<float>(x) * texel;
        place.v0 = static_cast<float>(y) * texel;
        place.u1 = static_cast<float>(x + w) * texel;
        place.v1 = static_cast<float>(y + h) * texel;
    } else if (count_ >= kMostGlyphs) {
        full_ = true;
        return nullptr;
    }
    slots_[at].key = key;
    slots_[at].place = place;
    ++count_;
    return &slots_[at].place;
}

}  // namespace engine
