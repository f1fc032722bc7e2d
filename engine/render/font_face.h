#pragma once
// One TrueType font, rasterised with stb_truetype: lays out UTF-8 text in
// lines (at line breaks, and at spaces to fit a wrap width; a word wider
// than the width is broken between characters), aligns each line left,
// centred or right in the widest line's width, and draws it as white
// pixels whose alpha is the glyph coverage. Glyph bitmaps are kept per
// pixel size, so a label drawn again with other characters rasterises only
// the new ones.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct TextBitmap {
    int width = 0;  // pixels; 0 for no text
    int height = 0;
    std::vector<unsigned char> rgba;  // top row first
};

enum class TextColumn { Left = 0, Centre = 1, Right = 2 };

class FontFace {
public:
    // nullptr, with `error` saying why, when the file cannot be read or is
    // not a TrueType font.
    static std::unique_ptr<FontFace> Load(const std::filesystem::path& file, std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Lays out and draws `utf8` at `pixelSize` pixels to the em, lines
    // wrapped at `wrapWidth` pixels (0: only at line breaks). Bytes that
    // are not UTF-8 draw as U+FFFD.
    void Rasterise(std::string_view utf8, int pixelSize, int wrapWidth, TextColumn column, TextBitmap& out);

    // The line height and spacing at a pixel size, for layout tests.
    int LineHeight(int pixelSize) const;
    int LineSkip(int pixelSize) const;
    // Lines the last Rasterise laid out.
    size_t lineCount() const { return lines_.size(); }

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
    struct GlyphBitmap {
        int x0 = 0, y0 = 0, width = 0, height = 0;  // box from the pen on the baseline
        size_t offset = 0;                          // into pixels_
    };
    void Shape(std::string_view utf8, float scale);
    void BreakLines(float wrapWidth);
    const GlyphBitmap& Bitmap(int glyph, int pixelSize, float scale);

    std::unique_ptr<Impl> impl_;
    std::vector<Glyph> glyphs_;  // scratch, kept for their capacity
    std::vector<Line> lines_;
    std::vector<unsigned char> coverage_;
    std::unordered_map<uint64_t, GlyphBitmap> bitmaps_;  // by pixel size and glyph
    std::vector<unsigned char> pixels_;
};

}  // namespace engine
