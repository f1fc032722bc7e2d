// Label layout and rasterisation with the DejaVu font: lines break where
// the text and the wrap width say, each line sits by its alignment, and
// bytes that are not UTF-8 still draw.
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/font_face.h"
#include "engine/render/text_cache.h"
#include "tests/support/allocation_counter.h"

namespace render_test {
namespace {

using namespace engine;

class FontFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        face = FontFace::Load(std::string(TextCache::FontFolder()) + "DejaVuSans.ttf", &error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use face
        // without checking it.
        ASSERT_NE(face, nullptr) << error;
    }
    // Columns [first, last] that hold ink in rows [y0, y1).
    static std::pair<int, int> InkColumns(const TextBitmap& b, int y0, int y1) {
        // Starting from width and -1 makes a band without ink come back with first greater than
        // last. Ink means an alpha above 128, which ignores faint edges; alpha is the fourth byte,
        // so row 2, column 5 of a 100-wide bitmap is byte (2 * 100 + 5) * 4 + 3 = 823.
        int first = b.width, last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < b.width; ++x)
                if (b.rgba[(static_cast<size_t>(y) * b.width + x) * 4 + 3] > 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }
    std::unique_ptr<FontFace> face;
    TextBitmap bitmap;
};

TEST_F(FontFaceTest, OneLineIsAsWideAsItsTextAndOneLineHigh) {
    face->Rasterise("START", 40, 0, TextColumn::Left, bitmap);
    EXPECT_EQ(face->lineCount(), 1u);
    EXPECT_EQ(bitmap.height, face->LineHeight(40));
    EXPECT_GT(bitmap.width, 100);  // five capitals at 40 px
    EXPECT_LT(bitmap.width, 180);
    ASSERT_EQ(bitmap.rgba.size(), static_cast<size_t>(bitmap.width * bitmap.height * 4));
    // This is the red byte of the corner pixel; coverage is held in alpha, which InkColumns reads.
    EXPECT_EQ(bitmap.rgba[0], 255) << "glyphs are white; the label's colour tints them";
    const auto [first, last] = InkColumns(bitmap, 0, bitmap.height);
    EXPECT_LT(first, 6);
    EXPECT_GT(last, bitmap.width - 6);
}

TEST_F(FontFaceTest, LinesBreakAtLineBreaksAndAtSpacesToFitTheWidth) {
    struct Case {
        const char* text;
        int wrap;
        // Exact when wrap is 0. For wrapped text it is the minimum, with one more allowed, because
        // the breaks depend on glyph widths. An empty line between two breaks counts, and so does
        // empty text.
        size_t lines;
    } cases[] = {
        {"one\ntwo", 0, 2},
        {"one\n\nthree", 0, 3},
        {"tap to start the level", 0, 1},
        {"tap to start the level", 120, 3},  // "tap to" / "start the" / "level"-ish at 30 px
        {"unbreakablewordthatiswide", 120, 3},  // broken between characters
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        face->Rasterise(c.text, 30, c.wrap, TextColumn::Left, bitmap);
        EXPECT_GE(face->lineCount(), c.lines);
        if (c.wrap == 0) {
            EXPECT_EQ(face->lineCount(), c.lines);
        }
        if (c.wrap > 0) {
            EXPECT_LE(face->lineCount(), c.lines + 1);
            EXPECT_LE(bitmap.width, c.wrap);
        }
        if (face->lineCount() > 1 && bitmap.width > 0) {
            // Only the first line takes the full line height and each further one adds a skip, so
            // three lines measure LineHeight + 2 * LineSkip.
            EXPECT_EQ(bitmap.height, face->LineHeight(30) + face->LineSkip(30) * static_cast<int>(face->lineCount() - 1));
        }
    }
}

TEST_F(FontFaceTest, AShortLineSitsLeftCentredOrRightUnderALongOne) {
    const char* text = "a long first line\nhi";
    int lefts[3], rights[3];
    // The cast relies on the values 0, 1 and 2 meaning left, centre and right, the order the
    // checks below index by.
    for (int column = 0; column < 3; ++column) {
        face->Rasterise(text, 30, 0, static_cast<TextColumn>(column), bitmap);
        // The second line's rows start one skip down, which keeps the long first line out of the
        // measurement.
        const int secondLine = face->LineSkip(30);
        const auto [first, last] = InkColumns(bitmap, secondLine, bitmap.height);
        lefts[column] = first;
        rights[column] = last;
    }
    EXPECT_LT(lefts[0], 5);
    EXPECT_GT(rights[2], bitmap.width - 5);
    const int middle = (lefts[1] + rights[1]) / 2;
    EXPECT_NEAR(middle, bitmap.width / 2, 4);
}

TEST_F(FontFaceTest, TextOfSpacesDrawsNothingAndBadBytesDrawAsReplacements) {
    face->Rasterise("   ", 30, 0, TextColumn::Left, bitmap);
    EXPECT_EQ(bitmap.width, 0);
    face->Rasterise("\xff\xfe", 30, 0, TextColumn::Left, bitmap);  // not UTF-8
    EXPECT_GT(bitmap.width, 0);
    face->Rasterise("caf\xc3\xa9", 30, 0, TextColumn::Left, bitmap);  // é, two bytes
    const int withAccent = bitmap.width;
    face->Rasterise("cafe", 30, 0, TextColumn::Left, bitmap);
    // If the two bytes were drawn as separate glyphs, the text would be wider by far more than two
    // pixels.
    EXPECT_NEAR(withAccent, bitmap.width, 2) << "é is one glyph as wide as e";
}

TEST_F(FontFaceTest, LayingOutAndDrawingGlyphsAllocateNothingUpToTheLargestSize) {
    // The pixels and the room for glyphs are set aside before counting starts, so that the test's
    // own buffers do not add to the count. The text laid out below has 15 characters, well under
    // the 64 reserved.
    std::vector<unsigned char> pixels(size_t{2048} * 2048);
    TextLayout layout;
    layout.glyphs.reserve(64);
    // One layout runs ahead of the count, so anything set up by a first call is not held against
    // the later ones.
    face->Layout("warm up", 40, 0, TextColumn::Left, layout);
    testing_support::AllocationScope scope;
    for (int size : {12, 100, FontFace::kMaxPixelSize}) {
        // Wrapping at four times the size, 48 pixels at size 12, brings line breaking into the
        // measured work too.
        face->Layout("@W&g 42, quartz", size, size * 4, TextColumn::Centre, layout);
        for (const PlacedGlyph& g : layout.glyphs) {
            const GlyphBox box = face->Box(g.glyph, size);
            // Must come before the draw, which writes rows of box.width into the shared buffer;
            // the assertion ends the test if the glyph would not fit.
            ASSERT_LE(static_cast<size_t>(box.width) * box.height, pixels.size());
            face->DrawGlyph(g.glyph, size, pixels.data(), box.width);
        }
    }
    EXPECT_EQ(scope.allocations(), 0);
    // The buffer started as zeros, so a high value can only come from a drawn glyph.
    EXPECT_GT(*std::max_element(pixels.begin(), pixels.end()), 200) << "the glyphs were drawn";
}

TEST(FontFaceLoad, AFileThatIsNotAFontIsRefusedWithItsName) {
    std::string error;
    // This source file serves as one that exists and can be read but holds no font, unlike the
    // missing path below.
    EXPECT_EQ(FontFace::Load(SKATER_TEST_DIR "/font_face_test.cpp", &error), nullptr);
    EXPECT_NE(error.find("font_face_test.cpp is not a TrueType font"), std::string::npos) << error;
    EXPECT_EQ(FontFace::Load("/nonexistent/Font.ttf", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace render_test
