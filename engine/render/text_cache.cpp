#include "engine/render/text_cache.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/gl.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/text.h"

namespace engine {

namespace {
constexpr const char* kDefaultFont = "DejaVuSans";
constexpr int kMaxPixelSize = 512;

uint64_t KeyOf(const Text& label) {
    const ObjectId id = label.id();
    return (static_cast<uint64_t>(id.index) << 32) | id.generation;
}

bool IsPlainFontName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}
}  // namespace

const char* TextCache::FontFolder() {
#ifdef __EMSCRIPTEN__
    return "/fonts/";  // packed with the assets
#else
    return "/usr/share/fonts/truetype/dejavu/";
#endif
}

TextCache::TextCache() {
    entries_.reserve(256);
}

TextCache::~TextCache() {
    for (auto& [key, entry] : entries_)
        if (entry.label.texture) glDeleteTextures(1, &entry.label.texture);
}

FontFace* TextCache::Font(const std::string& name) {
    for (const NamedFont& f : fonts_)
        if (f.name == name) return f.face ? f.face.get() : name != kDefaultFont ? Font(kDefaultFont) : nullptr;
    const bool plain = IsPlainFontName(name);
    std::string error = "is not a font name";
    std::unique_ptr<FontFace> face =
        plain ? FontFace::Load(std::string(FontFolder()) + name + ".ttf", &error) : nullptr;
    FontFace* loaded = face.get();
    fonts_.push_back({name, std::move(face)});
    if (loaded) return loaded;
    if (name != kDefaultFont) {
        Log::Warning("Font \"" + name + "\" " + (plain ? "is not installed" : "is not a font name") + "; labels use " +
                     kDefaultFont);
        return Font(kDefaultFont);
    }
    Log::Error("Labels cannot be drawn: " + error);
    return nullptr;
}

const LabelTexture& TextCache::Get(const Text& label, int pixelSize, int wrapWidth) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    wrapWidth = std::max(wrapWidth, 0);
    Entry& entry = entries_[KeyOf(label)];
    entry.lastUsed = frame_;
    const int alignment = static_cast<int>(label.alignment());
    if (entry.valid && entry.version == label.textVersion() && entry.pixelSize == pixelSize &&
        entry.wrapWidth == wrapWidth && entry.alignment == alignment && entry.font == label.font())
        return entry.label;
    entry.version = label.textVersion();
    entry.pixelSize = pixelSize;
    entry.wrapWidth = wrapWidth;
    entry.alignment = alignment;
    entry.font.assign(label.font());
    Rasterise(label, entry);
    entry.valid = true;
    return entry.label;
}

void TextCache::Rasterise(const Text& label, Entry& entry) {
    ++rasterisations_;
    if (entry.label.texture) glDeleteTextures(1, &entry.label.texture);
    entry.label = LabelTexture{};
    if (label.text().empty()) return;
    FontFace* font = Font(entry.font);
    if (!font) return;
    const int column = entry.alignment % 3;
    // Glyphs are white; the label's colour tints them when drawn.
    font->Rasterise(label.text(), entry.pixelSize, entry.wrapWidth, static_cast<TextColumn>(column), bitmap_);
    if (bitmap_.width == 0) return;
    entry.label.width = bitmap_.width;
    entry.label.height = bitmap_.height;
    entry.label.texture = CreateTexture(bitmap_.width, bitmap_.height, bitmap_.rgba.data(), false);
}

void TextCache::EndFrame(int frames) {
    ++frame_;
    // Sweep rarely: the walk is cheap but needless every frame.
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > frames) {
            if (it->second.label.texture) glDeleteTextures(1, &it->second.label.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
