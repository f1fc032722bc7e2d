#include "engine/render/font_face.h"

#include <algorithm>
#include <array>
#include <cmath>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "engine/storage/file_io.h"

namespace engine {

namespace {
constexpr int kMaxBitmapSide = 4096;
// Glyph bitmaps past this are dropped all at once and made again as used.
constexpr size_t kMaxCachedGlyphPixels = size_t{4} << 20;
constexpr char32_t kReplacement = 0xFFFD;

// Unhinted outlines spread a stem over two pixels at half coverage each,
// which reads thin and grey at interface sizes; lifting partial coverage
// keeps small labels as solid as hinted ones.
const std::array<unsigned char, 256>& CoverageToAlpha() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<size_t>(i)] = static_cast<unsigned char>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / 1.8)));
        return t;
    }();
    return table;
}

// Decodes one UTF-8 sequence at `at`, advancing it; a malformed or
// overlong sequence yields U+FFFD and skips one byte.
char32_t NextCodepoint(std::string_view s, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        ++at;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) length = 2, c = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) length = 3, c = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) length = 4, c = b0 & 0x07;
    if (length == 0 || at + static_cast<size_t>(length) > s.size()) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char b = byte(at + static_cast<size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += static_cast<size_t>(length);
    return c;
}
}  // namespace

struct FontFace::Impl {
    std::string bytes;  // the font file; stb_truetype reads from it
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Load(const std::filesystem::path& file, std::string* error) {
    ReadResult read = ReadWholeFile(file);
    if (!read.bytes) {
        if (error) *error = read.error;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(*read.bytes);
    const auto* data = reinterpret_cast<const unsigned char*>(impl->bytes.data());
    const int offset = impl->bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&impl->info, data, offset)) {
        if (error) *error = file.string() + " is not a TrueType font";
        return nullptr;
    }
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
}

int FontFace::LineHeight(int pixelSize) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    return static_cast<int>(std::ceil(static_cast<float>(impl_->ascent) * scale)) -
           static_cast<int>(std::floor(static_cast<float>(impl_->descent) * scale));
}

int FontFace::LineSkip(int pixelSize) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    return std::max(LineHeight(pixelSize),
                    static_cast<int>(std::lround(static_cast<float>(impl_->ascent - impl_->descent + impl_->lineGap) * scale)));
}

void FontFace::Shape(std::string_view utf8, float scale) {
    glyphs_.clear();
    size_t at = 0;
    while (at < utf8.size()) {
        const char32_t c = NextCodepoint(utf8, at);
        if (c == '\r') continue;
        Glyph g;
        if (c == '\n') {
            g.lineBreak = true;
        } else {
            g.index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c));
            g.space = c == ' ' || c == '\t';
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&impl_->info, g.index, &advance, &bearing);
            g.advance = static_cast<float>(advance) * scale;
        }
        if (!glyphs_.empty() && !glyphs_.back().lineBreak && !g.lineBreak)
            glyphs_.back().advance +=
                static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, glyphs_.back().index, g.index)) * scale;
        glyphs_.push_back(g);
    }
}

void FontFace::BreakLines(float wrapWidth) {
    lines_.clear();
    size_t begin = 0;
    while (begin <= glyphs_.size()) {
        // One line from `begin`: up to a line break, or to the last space
        // that keeps it within the width.
        float width = 0;
        size_t end = begin;
        size_t breakAt = 0;  // end of the line before the last run of spaces; 0: none yet
        size_t resumeAt = 0;
        float breakWidth = 0;
        bool wrapped = false;
        while (end < glyphs_.size() && !glyphs_[end].lineBreak) {
            const Glyph& g = glyphs_[end];
            if (g.space) {
                if (end > begin && !glyphs_[end - 1].space) {
                    breakAt = end;
                    breakWidth = width;
                }
                resumeAt = end + 1;
            } else if (wrapWidth > 0 && width + g.advance > wrapWidth && end > begin) {
                wrapped = true;
                break;
            }
            width += g.advance;
            ++end;
        }
        if (wrapped) {
            if (breakAt > begin) {
                lines_.push_back({begin, breakAt, breakWidth});
                begin = resumeAt;
            } else {
                // No space to break at: break the word, or after the spaces
                // that start the line.
                const size_t cut = resumeAt > begin ? resumeAt : end;
                float w = 0;
                for (size_t i = begin; i < cut; ++i) w += glyphs_[i].advance;
                lines_.push_back({begin, cut, w});
                begin = cut;
            }
            continue;
        }
        // Trailing spaces do not count towards the width the line is aligned by.
        size_t last = end;
        while (last > begin && glyphs_[last - 1].space) width -= glyphs_[--last].advance;
        lines_.push_back({begin, end, std::max(width, 0.0f)});
        begin = end + 1;  // past the line break (or the end)
    }
}

const FontFace::GlyphBitmap& FontFace::Bitmap(int glyph, int pixelSize, float scale) {
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | static_cast<uint32_t>(glyph);
    auto found = bitmaps_.find(key);
    if (found != bitmaps_.end()) return found->second;
    if (pixels_.size() > kMaxCachedGlyphPixels) {
        bitmaps_.clear();
        pixels_.clear();
    }
    GlyphBitmap b;
    int x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &b.x0, &b.y0, &x1, &y1);
    b.width = std::clamp(x1 - b.x0, 0, kMaxBitmapSide);
    b.height = std::clamp(y1 - b.y0, 0, kMaxBitmapSide);
    b.offset = pixels_.size();
    pixels_.resize(pixels_.size() + static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
    if (b.width > 0 && b.height > 0)
        stbtt_MakeGlyphBitmap(&impl_->info, pixels_.data() + b.offset, b.width, b.height, b.width, scale, scale, glyph);
    return bitmaps_.emplace(key, b).first->second;
}

void FontFace::Rasterise(std::string_view utf8, int pixelSize, int wrapWidth, TextColumn column, TextBitmap& out) {
    out.width = out.height = 0;
    out.rgba.clear();
    pixelSize = std::clamp(pixelSize, 1, kMaxBitmapSide / 4);
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    Shape(utf8, scale);
    BreakLines(static_cast<float>(std::max(wrapWidth, 0)));
    float widest = 0;
    for (const Line& line : lines_) widest = std::max(widest, line.width);
    const int lineHeight = LineHeight(pixelSize);
    const int lineSkip = LineSkip(pixelSize);
    const int ascent = static_cast<int>(std::ceil(static_cast<float>(impl_->ascent) * scale));
    const int width = std::clamp(static_cast<int>(std::ceil(widest)), 1, kMaxBitmapSide);
    const int height = std::clamp(lineHeight + lineSkip * static_cast<int>(lines_.size() - 1), 1, kMaxBitmapSide);
    if (widest <= 0) {
        bool anyInk = false;
        for (const Glyph& g : glyphs_) anyInk = anyInk || (!g.space && !g.lineBreak);
        if (!anyInk) return;
    }
    coverage_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (size_t li = 0; li < lines_.size(); ++li) {
        const Line& line = lines_[li];
        const int baseline = ascent + lineSkip * static_cast<int>(li);
        if (baseline - lineHeight > height) break;
        float pen = column == TextColumn::Left     ? 0.0f
                    : column == TextColumn::Centre ? (static_cast<float>(width) - line.width) * 0.5f
                                                   : static_cast<float>(width) - line.width;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Glyph& g = glyphs_[i];
            if (!g.space) {
                const GlyphBitmap& b = Bitmap(g.index, pixelSize, scale);
                const int left = static_cast<int>(std::lround(pen)) + b.x0;
                const int top = baseline + b.y0;
                for (int y = std::max(0, -top); y < b.height && top + y < height; ++y) {
                    const unsigned char* src = pixels_.data() + b.offset + static_cast<size_t>(y) * static_cast<size_t>(b.width);
                    unsigned char* dst = coverage_.data() + static_cast<size_t>(top + y) * static_cast<size_t>(width);
                    for (int x = std::max(0, -left); x < b.width && left + x < width; ++x)
                        dst[left + x] = std::max(dst[left + x], src[x]);
                }
            }
            pen += g.advance;
        }
    }
    out.width = width;
    out.height = height;
    out.rgba.resize(coverage_.size() * 4);
    const std::array<unsigned char, 256>& alpha = CoverageToAlpha();
    for (size_t i = 0; i < coverage_.size(); ++i) {
        out.rgba[i * 4 + 0] = out.rgba[i * 4 + 1] = out.rgba[i * 4 + 2] = 255;
        out.rgba[i * 4 + 3] = alpha[coverage_[i]];
    }
}

}  // namespace engine
