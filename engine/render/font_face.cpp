/*
 * Turns UTF-8 text into placed glyphs and, on request, into a white bitmap whose alpha holds the
 * text. Layout() has Shape() fill glyphs_ with indices and advances, has BreakLines() cut that
 * array into the ranges of lines_, then moves a pen along each range. Rasterise() calls Layout()
 * and draws every placed glyph through Box() and DrawGlyph(). The working arrays and the scratch
 * block belong to the face and are overwritten by the next call, so two threads must not lay out
 * or draw with one face at once.
 */
#include "engine/render/font_face.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// stb_truetype's working memory for one glyph comes from the face's
// scratch block, so drawing a glyph while frames run allocates nothing.
namespace {
// A bump allocator: blocks are cut from the front of `base`, and setting `used` back to 0 gives
// them all back together.
struct FontScratch {
    unsigned char* base = nullptr;
    size_t size = 0;
    size_t used = 0;
};

void* FontScratchAllocate(size_t bytes, void* user) {
    auto* scratch = static_cast<FontScratch*>(user);
    // Rounds up to a multiple of 16 so that later blocks keep the alignment of `base`: 20 bytes
    // become (20 + 15) & ~15 = 32.
    const size_t rounded = (bytes + 15) & ~size_t{15};
    if (scratch && scratch->size - scratch->used >= rounded) {
        void* p = scratch->base + scratch->used;
        scratch->used += rounded;
        return p;
    }
    // A glyph that needs more than the scratch block has left still works, at the price of a heap
    // allocation.
    return std::malloc(bytes);
}

void FontScratchFree(void* p, void* user) {
    const auto* scratch = static_cast<const FontScratch*>(user);
    const auto* at = static_cast<const unsigned char*>(p);
    // The address tells the two sources apart; std::free must only see blocks that came from
    // std::malloc.
    if (scratch && at >= scratch->base && at < scratch->base + scratch->size) return;  // freed with the block
    std::free(p);
}
}  // namespace

// These must be defined before stb_truetype.h is included, or it falls back to plain malloc and
// free. The second argument is the font info's userdata.
#define STBTT_malloc(x, u) FontScratchAllocate(x, u)
#define STBTT_free(x, u) FontScratchFree(x, u)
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
// Caps a text bitmap at 4096 x 4096, which is 16 MiB of coverage and 64 MiB of RGBA.
constexpr int kMaxBitmapSide = 4096;
constexpr char32_t kReplacement = 0xFFFD;

constexpr size_t kScratchBytes = size_t{256} << 10;  // a glyph at a few hundred pixels

// Built once, on first use. The power curve lifts partial coverage and leaves the ends alone: 0
// stays 0, 128 becomes 174, 255 stays 255.
const std::array<unsigned char, 256>& CoverageTable() {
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
    // The lead byte gives the length and the top bits of the value. A stray continuation byte
    // matches none of these and leaves the length at 0.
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
            // Only the lead byte is skipped, so a good character that starts at the offending byte
            // is still decoded.
            ++at;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130
        // * 64 + 44 = 8364, which is U+20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Smallest value that needs each length, indexed by the length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; surrogates and values past U+10FFFF are refused as well.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += static_cast<size_t>(length);
    return c;
}
}  // namespace

// `info` points into `bytes` and, through its userdata, at `scratch`, so neither may move or be
// replaced once the font is loaded.
struct FontFace::Impl {
    std::string bytes;  // the font file; stb_truetype reads from it
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
    std::unique_ptr<unsigned char[]> scratchBlock;
    FontScratch scratch;
};

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because std::unique_ptr needs the complete Impl to delete it.
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Load(const std::filesystem::path& file, std::string* error) {
    ReadResult read = ReadWholeFile(file);
    if (!read.bytes) {
        if (error) *error = read.error;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(*read.bytes);
    // Taken after the move, since moving a std::string may change where its characters lie. Moving
    // the unique_ptr later does not shift them.
    const auto* data = reinterpret_cast<const unsigned char*>(impl->bytes.data());
    // stb_truetype is given no size, so a file too short for the 12-byte header is refused before
    // it reads anything.
    const int offset = impl->bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&impl->info, data, offset)) {
        if (error) *error = file.string() + " is not a TrueType font";
        return nullptr;
    }
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    impl->scratchBlock = std::make_unique<unsigned char[]>(kScratchBytes);
    impl->scratch = {impl->scratchBlock.get(), kScratchBytes, 0};
    impl->info.userdata = &impl->scratch;
    auto face = std::unique_ptr<FontFace>(new FontFace(std::move(impl)));
    // Room for long labels up front, so laying them out allocates nothing.
    face->glyphs_.reserve(1024);
    face->lines_.reserve(64);
    return face;
}

// Rounds outwards on both sides of the baseline; the descent is normally negative. An ascent of
// 12.3 and a descent of -3.4 pixels give 13 - (-4) = 17.
int FontFace::LineHeight(int pixelSize) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    return static_cast<int>(std::ceil(static_cast<float>(impl_->ascent) * scale)) -
           static_cast<int>(std::floor(static_cast<float>(impl_->descent) * scale));
}

int FontFace::LineSkip(int pixelSize) const {
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    // The font's own spacing may round to less than the line height; the larger value keeps
    // neighbouring lines apart.
    return std::max(LineHeight(pixelSize),
                    static_cast<int>(std::lround(static_cast<float>(impl_->ascent - impl_->descent + impl_->lineGap) * scale)));
}

void FontFace::Shape(std::string_view utf8, float scale) {
    glyphs_.clear();
    size_t at = 0;
    while (at < utf8.size()) {
        const char32_t c = NextCodepoint(utf8, at);
        // Dropped so that a CR LF pair counts as one line break.
        if (c == '\r') continue;
        Glyph g;
        if (c == '\n') {
            g.lineBreak = true;
        } else {
            // Index 0, the font's missing-glyph shape, comes back for a character the font lacks.
            g.index = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c));
            g.space = c == ' ' || c == '\t';
            int advance = 0, bearing = 0;
            stbtt_GetGlyphHMetrics(&impl_->info, g.index, &advance, &bearing);
            g.advance = static_cast<float>(advance) * scale;
        }
        // Kerning depends on the pair, so it is added to the previous glyph's advance once the
        // next one is known. It does not reach across a line break.
        if (!glyphs_.empty() && !glyphs_.back().lineBreak && !g.lineBreak)
            glyphs_.back().advance +=
                static_cast<float>(stbtt_GetGlyphKernAdvance(&impl_->info, glyphs_.back().index, g.index)) * scale;
        glyphs_.push_back(g);
    }
}

// Fills each line greedily. With advances of 10 and a wrap width of 45, "ab cde" overflows at d
// (40 + 10), so the line is "ab", 20 wide, and the next one starts at c. A wrap width of 0 breaks
// only at line breaks.
void FontFace::BreakLines(float wrapWidth) {
    lines_.clear();
    size_t begin = 0;
    // The `<=` gives empty text one empty line, and text that ends in a line break an empty last
    // line.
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
                // Marks only the first space of a run, so the line's width leaves the run out,
                // while resumeAt moves past its last space. Spaces that start a line set no break.
                if (end > begin && !glyphs_[end - 1].space) {
                    breakAt = end;
                    breakWidth = width;
                }
                resumeAt = end + 1;
            } else if (wrapWidth > 0 && width + g.advance > wrapWidth && end > begin) {
                // Only reached with at least one glyph on the line, so a glyph wider than the wrap
                // width still gets a line and the loop moves on. Spaces never wrap; they may hang
                // over the edge.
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
                // Summed afresh, because `width` may already include glyphs after the cut.
                for (size_t i = begin; i < cut; ++i) w += glyphs_[i].advance;
                lines_.push_back({begin, cut, w});
                begin = cut;
            }
            continue;
        }
        // Trailing spaces do not count towards the width the line is aligned by.
        size_t last = end;
        while (last > begin && glyphs_[last - 1].space) width -= glyphs_[--last].advance;
        // The range keeps the trailing spaces although the width does not. The max catches a sum
        // that subtraction left just below zero.
        lines_.push_back({begin, end, std::max(width, 0.0f)});
        begin = end + 1;  // past the line break (or the end)
    }
}

unsigned char FontFace::CoverageToAlpha(unsigned char coverage) { return CoverageTable()[coverage]; }

int FontFace::GlyphFor(char32_t codepoint) const {
    return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(codepoint));
}

// The offsets are relative to the pen on the baseline with y pointing down, so y0 is negative for
// ink above the baseline. A glyph without ink, such as a space, has zero size.
GlyphBox FontFace::Box(int glyph, int pixelSize) const {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    GlyphBox b;
    int x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &b.x0, &b.y0, &x1, &y1);
    b.width = std::clamp(x1 - b.x0, 0, kMaxBitmapSide);
    b.height = std::clamp(y1 - b.y0, 0, kMaxBitmapSide);
    return b;
}

// `pixels` must hold the area Box() reports for the same glyph and size, with rows `stride` bytes
// apart.
void FontFace::DrawGlyph(int glyph, int pixelSize, unsigned char* pixels, int stride) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const GlyphBox b = Box(glyph, pixelSize);
    if (b.width <= 0 || b.height <= 0) return;
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    // Nothing from the previous glyph is in use any more, so each glyph starts with the whole
    // block.
    impl_->scratch.used = 0;
    stbtt_MakeGlyphBitmap(&impl_->info, pixels, b.width, b.height, stride, scale, scale, glyph);
}

void FontFace::Layout(std::string_view utf8, int pixelSize, int wrapWidth, TextColumn column, TextLayout& out) {
    out.width = out.height = 0;
    out.lines = 0;
    out.glyphs.clear();
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    const float scale = stbtt_ScaleForMappingEmToPixels(&impl_->info, static_cast<float>(pixelSize));
    Shape(utf8, scale);
    BreakLines(static_cast<float>(std::max(wrapWidth, 0)));
    // Set before the ink check, so blank text still reports its lines while width and height stay
    // 0.
    out.lines = lines_.size();
    bool anyInk = false;
    for (const Glyph& g : glyphs_) anyInk = anyInk || (!g.space && !g.lineBreak);
    if (!anyInk) return;
    float widest = 0;
    for (const Line& line : lines_) widest = std::max(widest, line.width);
    const int lineHeight = LineHeight(pixelSize);
    const int lineSkip = LineSkip(pixelSize);
    const int ascent = static_cast<int>(std::ceil(static_cast<float>(impl_->ascent) * scale));
    out.width = std::clamp(static_cast<int>(std::ceil(widest)), 1, kMaxBitmapSide);
    // The first line takes its full height and each further one adds a skip: three lines of height
    // 17 and skip 20 give 17 + 2 * 20 = 57.
    out.height = std::clamp(lineHeight + lineSkip * static_cast<int>(lines_.size() - 1), 1, kMaxBitmapSide);
    for (size_t li = 0; li < lines_.size(); ++li) {
        const Line& line = lines_[li];
        const int baseline = ascent + lineSkip * static_cast<int>(li);
        // Baselines only grow, so once one lies more than a line height below the clamped bitmap
        // the rest do too.
        if (baseline - lineHeight > out.height) break;
        const float room = static_cast<float>(out.width) - line.width;
        float pen = column == TextColumn::Left ? 0.0f : column == TextColumn::Centre ? room * 0.5f : room;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Glyph& g = glyphs_[i];
            // The pen stays fractional and only the placed position is rounded, so rounding errors
            // do not add up along the line.
            if (!g.space) out.glyphs.push_back({g.index, static_cast<int>(std::lround(pen)), baseline});
            pen += g.advance;
        }
    }
}

void FontFace::Rasterise(std::string_view utf8, int pixelSize, int wrapWidth, TextColumn column, TextBitmap& out) {
    out.width = out.height = 0;
    out.rgba.clear();
    Layout(utf8, pixelSize, wrapWidth, column, layout_);
    // A width of 0 is how Layout() reports text without ink; `out` then stays empty.
    if (layout_.width == 0) return;
    const int width = layout_.width, height = layout_.height;
    coverage_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (const PlacedGlyph& placed : layout_.glyphs) {
        const GlyphBox b = Box(placed.glyph, pixelSize);
        if (b.width <= 0 || b.height <= 0) continue;
        glyphPixels_.assign(static_cast<size_t>(b.width) * static_cast<size_t>(b.height), 0);
        DrawGlyph(placed.glyph, pixelSize, glyphPixels_.data(), b.width);
        const int left = placed.penX + b.x0;
        const int top = placed.baseline + b.y0;
        // Clips the glyph to the bitmap: with top = -3 the copy starts at the glyph's row 3, and
        // it stops at the bitmap's last row.
        for (int y = std::max(0, -top); y < b.height && top + y < height; ++y) {
            const unsigned char* src = glyphPixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(b.width);
            unsigned char* dst = coverage_.data() + static_cast<size_t>(top + y) * static_cast<size_t>(width);
            // Where glyph boxes overlap the stronger coverage wins, so a later glyph's empty
            // corner does not erase its neighbour.
            for (int x = std::max(0, -left); x < b.width && left + x < width; ++x)
                dst[left + x] = std::max(dst[left + x], src[x]);
        }
    }
    out.width = width;
    out.height = height;
    out.rgba.resize(coverage_.size() * 4);
    for (size_t i = 0; i < coverage_.size(); ++i) {
        // White even where alpha is 0, so the colour can be tinted and filtering finds no dark
        // texels at the edges.
        out.rgba[i * 4 + 0] = out.rgba[i * 4 + 1] = out.rgba[i * 4 + 2] = 255;
        out.rgba[i * 4 + 3] = CoverageToAlpha(coverage_[i]);
    }
}

}  // namespace engine
