// Label meshes and the glyph atlas under them: glyphs are found again
// where they were put and never share texels; a full atlas refuses glyphs
// for the frame, then starts again larger and labels are drawn whole; a
// label that outgrows its room in the quad pool leaves the others intact.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/render/font_face.h"
#include "engine/render/glyph_atlas.h"
#include "engine/render/text_cache.h"
#include "engine/ui/text.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

// Glyphs are placed in a GlyphAtlas directly, then labels are laid out through a TextCache that
// has an atlas of its own. The tests compare places, quads and the counters for rasterisations,
// layouts and generations to tell reuse from new work. EndFrame is the point at which an atlas
// that refused a glyph empties itself and grows, so calls before and after it are expected to
// differ. SetUp loads the font face that the atlas tests pass in.
class TextCacheTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // font would still be loaded.
        if (IsSkipped()) return;
        std::string error;
        face = FontFace::Load(std::string(TextCache::FontFolder()) + "DejaVuSans.ttf", &error);
        ASSERT_NE(face, nullptr) << error;
    }
    std::unique_ptr<FontFace> face;
};

// Half-open: x1 and y1 lie one past the last texel, so rectangles that merely touch share none.
struct Texels {
    int x0, y0, x1, y1;
};

Texels TexelsOf(const GlyphAtlas::Place& p, int side) {
    // Adding 0.5 before the cast rounds to the nearest texel, so 13 / 256 scaled back to 12.9999
    // still gives 13. This holds because places are never negative.
    return {static_cast<int>(p.u0 * side + 0.5f), static_cast<int>(p.v0 * side + 0.5f),
            static_cast<int>(p.u1 * side + 0.5f), static_cast<int>(p.v1 * side + 0.5f)};
}

TEST_F(TextCacheTest, GlyphsAreFoundAgainAndNeverShareTexels) {
    GlyphAtlas atlas(256);
    std::vector<Texels> placed;
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // 30 and 31 are neighbours on purpose: each size needs its own place, not a close match.
    for (int size : {12, 30, 31, 48}) {
        for (const char* c = letters; *c; ++c) {
            const GlyphAtlas::Place* p = atlas.Find(*face, 0, face->GlyphFor(static_cast<unsigned char>(*c)), size);
            // This leaves the loop for one size only. No EndFrame follows, so the sizes after it
            // are refused at their first new glyph too.
            if (!p) break;  // full: checked below
            const GlyphBox box = face->Box(face->GlyphFor(static_cast<unsigned char>(*c)), size);
            EXPECT_EQ(p->width, box.width + 2) << *c << " at " << size << ": the box and its clear border";
            placed.push_back(TexelsOf(*p, atlas.side()));
        }
    }
    // One size gives at most 36 glyphs, so more than 60 means that at least two sizes were placed.
    ASSERT_GT(placed.size(), 60u);
    for (size_t i = 0; i < placed.size(); ++i) {
        const Texels& a = placed[i];
        EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= atlas.side() && a.y1 <= atlas.side()) << i;
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Texels& b = placed[j];
            // Two rectangles overlap only if they do so on both axes. Spans 0 to 10 and 10 to 20
            // pass, as 10 < 10 is false.
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << i << " and " << j << " overlap";
        }
    }
    const long long drawn = atlas.rasterisations();
    const GlyphAtlas::Place* again = atlas.Find(*face, 0, face->GlyphFor('A'), 12);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(atlas.rasterisations(), drawn) << "a glyph met before is not rasterised again";
    // The face is the same one; the font number alone makes this a different glyph to the atlas.
    EXPECT_NE(atlas.Find(*face, 1, face->GlyphFor('A'), 12), again) << "another font's A has its own place";
}

TEST_F(TextCacheTest, AFullAtlasRefusesGlyphsForTheFrameThenStartsAgainLarger) {
    GlyphAtlas atlas(128);
    const unsigned generation = atlas.generation();
    int found = 0;
    const GlyphAtlas::Place* refused = nullptr;
    for (char c = 'A'; c <= 'Z'; ++c) {
        refused = atlas.Find(*face, 0, face->GlyphFor(c), 60);
        if (!refused) break;
        ++found;
    }
    ASSERT_EQ(refused, nullptr) << "26 glyphs at 60 px do not fit 128 x 128";
    EXPECT_GT(found, 2);
    // This glyph is far smaller than those before it, so the refusal is a state of the atlas, not
    // a matter of size.
    EXPECT_EQ(atlas.Find(*face, 0, face->GlyphFor('b'), 10), nullptr) << "refused for the rest of the frame";
    EXPECT_NE(atlas.Find(*face, 0, face->GlyphFor('A'), 60), nullptr) << "what it holds is still found";
    // An unchanged generation means that places handed out earlier in the frame still hold.
    EXPECT_EQ(atlas.generation(), generation);

    // The refusal above makes this call double the side and empty the atlas. The new generation
    // tells holders of old places that they are stale.
    atlas.EndFrame();
    EXPECT_EQ(atlas.side(), 256);
    EXPECT_NE(atlas.generation(), generation);
    EXPECT_EQ(atlas.glyphCount(), 0);
    EXPECT_NE(atlas.Find(*face, 0, face->GlyphFor('Z'), 60), nullptr);
    // Nothing was refused since the restart, so this call must not grow the atlas again.
    atlas.EndFrame();
    EXPECT_EQ(atlas.side(), 256) << "an atlas with room stays as it is";
}

TEST_F(TextCacheTest, ALabelTheAtlasCannotHoldIsDrawnWholeOnceItHasStartedAgain) {
    TextCache cache(128);
    Text* label = GameObject::Create("Label")->AddComponent<Text>();
    // Ten different letters and a space: each letter needs a place of its own, which is more than
    // 128 x 128 can hold at this size.
    label->SetText("WIDE GLYPHS");
    const LabelMesh partial = cache.Get(*label, 60, 0);
    EXPECT_LT(partial.count, 10u) << "the first frame draws what fits";
    cache.EndFrame();
    // The cut-off mesh must not be reused: after EndFrame the label is laid out again in the
    // larger atlas.
    const LabelMesh whole = cache.Get(*label, 60, 0);
    EXPECT_EQ(whole.count, 10u) << "every letter, the space aside";
    EXPECT_EQ(cache.atlas().side(), 256);
    const long long layouts = cache.layouts();
    cache.EndFrame();
    cache.Get(*label, 60, 0);
    EXPECT_EQ(cache.layouts(), layouts) << "a whole mesh is kept";
    // Quads sit left to right in the laid-out box.
    for (size_t i = 1; i < whole.count; ++i) EXPECT_GT(whole.quads[i].x0, whole.quads[i - 1].x0);
    EXPECT_LE(whole.quads[whole.count - 1].x1, static_cast<float>(whole.width) + 2.0f);
}

TEST_F(TextCacheTest, ALabelOutgrowingItsRoomLeavesTheOthersIntact) {
    TextCache cache;
    Text* steady = GameObject::Create("Steady")->AddComponent<Text>();
    steady->SetText("Stays as it is");
    Text* growing = GameObject::Create("Growing")->AddComponent<Text>();
    const LabelMesh first = cache.Get(*steady, 20, 0);
    // A copy is needed because the mesh only points at its quads, and the pool behind them is
    // rewritten below.
    const std::vector<LabelQuad> before(first.quads, first.quads + first.count);
    std::string text;
    // Each longer text takes new room; the rooms given up fill the pool
    // until it is compacted, more than once.
    for (int length = 20; length <= 4000; length += 20) {
        text.assign(static_cast<size_t>(length), 'x');
        // Every eighth character is a space and makes no quad. Length 20 has spaces at 7 and 15,
        // so 20 - 20 / 8 = 18 quads.
        for (size_t i = 7; i < text.size(); i += 8) text[i] = ' ';
        growing->SetText(text);
        const LabelMesh grown = cache.Get(*growing, 20, 0);
        ASSERT_EQ(grown.count, static_cast<size_t>(length - length / 8)) << length;
        // Read after the growing label's own layout, so any rise from here on would be the steady
        // label's.
        const long long layouts = cache.layouts();
        const LabelMesh now = cache.Get(*steady, 20, 0);
        ASSERT_EQ(cache.layouts(), layouts) << "the steady label is not laid out again";
        ASSERT_EQ(now.count, before.size());
        for (size_t i = 0; i < now.count; ++i) {
            // The position and both texture coordinates are compared exactly: the quads may move
            // within the pool, but their contents must not change.
            ASSERT_EQ(now.quads[i].x0, before[i].x0) << "quad " << i << " at length " << length;
            ASSERT_EQ(now.quads[i].u0, before[i].u0) << "quad " << i << " at length " << length;
            ASSERT_EQ(now.quads[i].v1, before[i].v1) << "quad " << i << " at length " << length;
        }
    }
}

}  // namespace
}  // namespace render_test
