#include "engine/render/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "engine/core/log.h"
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

const char* TextCache::FontFolder() { return "/usr/share/fonts/truetype/dejavu/"; }

TextCache::TextCache() {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        Log::Error(std::string("Labels cannot be drawn: the font library did not start: ") + TTF_GetError());
        return;
    }
    ready_ = true;
    entries_.reserve(256);
    scratch_.reserve(256);
}

TextCache::~TextCache() {
    for (auto& [key, entry] : entries_)
        if (entry.label.texture) glDeleteTextures(1, &entry.label.texture);
    for (FontKey& f : fonts_) TTF_CloseFont(f.font);
    if (ready_) TTF_Quit();
}

TTF_Font* TextCache::Font(const std::string& name, int pixelSize) {
    for (const FontKey& f : fonts_)
        if (f.size == pixelSize && f.name == name) return f.font;
    const bool plain = IsPlainFontName(name);
    TTF_Font* font = plain ? TTF_OpenFont((std::string(FontFolder()) + name + ".ttf").c_str(), pixelSize) : nullptr;
    if (!font && name != kDefaultFont) {
        if (std::find(warnedFonts_.begin(), warnedFonts_.end(), name) == warnedFonts_.end()) {
            warnedFonts_.push_back(name);
            Log::Warning("Font \"" + name + "\" " + (plain ? "is not installed" : "is not a font name") +
                         "; labels use " + kDefaultFont);
        }
        return Font(kDefaultFont, pixelSize);
    }
    if (!font) {
        if (std::find(warnedFonts_.begin(), warnedFonts_.end(), name) == warnedFonts_.end()) {
            warnedFonts_.push_back(name);
            Log::Error(std::string("Labels cannot be drawn: no font at ") + FontFolder() + kDefaultFont +
                       ".ttf: " + TTF_GetError());
        }
        return nullptr;
    }
    fonts_.push_back({name, pixelSize, font});
    return font;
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
    if (!ready_ || label.text().empty()) return;
    TTF_Font* font = Font(entry.font, entry.pixelSize);
    if (!font) return;
    const int column = entry.alignment % 3;
    TTF_SetFontWrappedAlign(font, column == 0 ? TTF_WRAPPED_ALIGN_LEFT
                                 : column == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                               : TTF_WRAPPED_ALIGN_RIGHT);
    scratch_.assign(label.text());
    // Glyphs are white; the label's colour tints them when drawn.
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, scratch_.c_str(), SDL_Color{255, 255, 255, 255},
                                                          static_cast<Uint32>(entry.wrapWidth));
    if (!surface) {
        Log::Warning(std::string("A label could not be drawn: ") + TTF_GetError(), &label);
        return;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) return;
    std::vector<unsigned char>& pixels = pixels_;
    pixels.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    for (int y = 0; y < rgba->h; ++y) {
        std::copy_n(static_cast<const unsigned char*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                    static_cast<size_t>(rgba->w) * 4, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4);
    }
    entry.label.width = rgba->w;
    entry.label.height = rgba->h;
    entry.label.texture = CreateTexture(rgba->w, rgba->h, pixels.data(), false);
    SDL_FreeSurface(rgba);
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
