#pragma once
// One TrueType font, rasterised with stb_truetype: lays out UTF-8 text in
// lines (at line breaks, and at spaces to fit a wrap width; a word wider
// than the width is broken between characters), aligns each line left,
// centred or right in the widest line's width, and draws single glyphs as
// coverage.
//
// Layout and drawing a glyph allocate nothing once warm: the layout's
// scratch keeps its capacity, and the rasteriser's working memory comes
// from a block the face keeps (a glyph too large for it falls back to the
// heap).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class TextColumn { Left = 0, Centre = 1, Right = 2 };

// A glyph with ink, placed by FontFace::Layout: its pen position on its
// line's baseline, in pixels from the text box's top left (y down).
struct PlacedGlyph {
    int glyph = 0;  // the font's glyph index
    int penX = 0;
    int baseline = 0;
};

struct TextLayout {
    int width = 0;  // pixels; 0 when there is nothing to draw
    int height = 0;
    size_t lines = 0;
    std::vector<PlacedGlyph> glyphs;
};

// A glyph's ink box from the pen on the baseline (y down), in pixels.
struct GlyphBox {
    int x0 = 0, y0 = 0, width = 0, height = 0;
};

// A whole text drawn into one picture: white pixels whose alpha is the
// coverage, top row first.
struct TextBitmap {
    int width = 0;  // pixels; 0 for no text
    int height = 0;
    std::vector<unsigned char> rgba;
};

class FontFace {
public:
    // The largest pixel size laid out or drawn; larger sizes are clamped.
    static constexpr int kMaxPixelSize = 512;

    // nullptr, with `error` saying why, when the file cannot be read or is
    // not a TrueType font.
    static std::unique_ptr<FontFace> Load(const std::filesystem::path& file, std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Lays out `utf8` at `pixelSize` pixels to the em, lines wrapped at
    // `wrapWidth` pixels (0: only at line breaks). Bytes that are not UTF-8
    // lay out as U+FFFD.
    void Layout(std::string_view utf8, int pixelSize, int wrapWidth, TextColumn column, TextLayout& out);

    // The font's glyph for a character (0, its missing-glyph box, when it
    // has none).
    int GlyphFor(char32_t codepoint) const;
    GlyphBox Box(int glyph, int pixelSize) const;
    // Writes the glyph's coverage (0-255) into its box at `pixels`, rows
    // `stride` bytes apart.
    void DrawGlyph(int glyph, int pixelSize, unsigned char* pixels, int stride);

    // Lays out and draws a whole text into one bitmap: for tools and tests,
    // it keeps no glyph between calls.
    void Rasterise(std::string_view utf8, int pixelSize, int wrapWidth, TextColumn column, TextBitmap& out);

    // The line height and spacing at a pixel size.
    int LineHeight(int pixelSize) const;
    int LineSkip(int pixelSize) const;
    // Lines the last Layout or Rasterise laid out.
    size_t lineCount() const { return lines_.size(); }

    // Unhinted outlines draw stems grey at interface sizes; this lifts
    // partial coverage so small labels read as solid as hinted ones.
    static unsigned char CoverageToAlpha(unsigned char coverage);

private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl);

    struct Glyph {
        int index = 0;
        float advance = 0;  // pixels, kerning with the next glyph included
        bool space = false;
        bool lineBreak = false;
    };
    struct Line {
        size_t begin = 0, end = 0;  // glyphs [begin, end)
        float width = 0;
    };
    void Shape(std::string_view utf8, float scale);
    void BreakLines(float wrapWidth);

    std::unique_ptr<Impl> impl_;
    std::vector<Glyph> glyphs_;  // scratch, kept for their capacity
    std::vector<Line> lines_;
    TextLayout layout_;  // Rasterise's scratch
    std::vector<unsigned char> coverage_;
    std::vector<unsigned char> glyphPixels_;
};

}  // namespace engine
