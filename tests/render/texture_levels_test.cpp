// Textures carry every mipmap level down to 1×1, each the average of the
// one above, made on the processor and uploaded once; the built-in ones
// sample like the game's own.
#include <epoxy/gl.h>

#include <vector>

#include "engine/render/texture_cache.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

struct HalveCase {
    const char* name;
    int width, height;
    std::vector<unsigned char> rgba;
    int outWidth, outHeight;
    std::vector<unsigned char> expected;
};

TEST(HalveImage, AveragesEachTwoByTwoBlockRounded) {
    const HalveCase cases[] = {
        {"2x2 to one rounded average", 2, 2, {0, 10, 255, 255, 1, 20, 255, 255, 2, 30, 255, 0, 3, 40, 255, 0}, 1, 1,
         {2, 25, 255, 128}},
        {"a column of one pixel pairs with itself", 1, 4, {0, 0, 0, 0, 100, 0, 0, 0, 10, 0, 0, 0, 30, 0, 0, 0}, 1, 2,
         {50, 0, 0, 0, 20, 0, 0, 0}},
        {"an odd side drops its last column", 3, 2,
         {0, 0, 0, 0, 8, 0, 0, 0, 255, 255, 255, 255, 4, 0, 0, 0, 12, 0, 0, 0, 255, 255, 255, 255}, 1, 1,
         {6, 0, 0, 0}},
        {"1x1 stays itself", 1, 1, {7, 8, 9, 10}, 1, 1, {7, 8, 9, 10}},
    };
    for (const HalveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> out;
        HalveImage(c.rgba.data(), c.width, c.height, out);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(out.size(), static_cast<size_t>(c.outWidth * c.outHeight * 4));
    }
}

using TextureLevels = RenderFixture;

TEST_F(TextureLevels, EveryLevelDownToOnePixelIsUploadedAndAveraged) {
    // 8×2: the left half red, the right half blue, alpha 255.
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) rgba.insert(rgba.end(), {static_cast<unsigned char>(x < 4 ? 255 : 0), 0,
                                                            static_cast<unsigned char>(x < 4 ? 0 : 255), 255});
    const unsigned texture = CreateTexture(8, 2, rgba.data(), false);
    glBindTexture(GL_TEXTURE_2D, texture);
    const int sizes[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, sizes[level][0]);
        EXPECT_EQ(h, sizes[level][1]);
    }
    unsigned char pixel[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 128);
    EXPECT_EQ(pixel[2], 128);
    EXPECT_EQ(pixel[3], 255);
    std::vector<unsigned char> half(2 * 1 * 4);
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, half.data());
    EXPECT_EQ(half, (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 255, 255}));
    glDeleteTextures(1, &texture);
}

// A software driver compiles a shader for each way a draw's textures are
// sampled (size a power of two or not, one level or several, the wrap and
// filters). The white texture and the built-in ones stand in for each
// other and for the game's textures, so they must sample alike.
TEST_F(TextureLevels, TheWhiteAndBuiltInTexturesSampleAlike) {
    TextureCache cache;
    const struct {
        const char* name;
        unsigned texture;
    } textures[] = {{"white", cache.white()},
                    {"Checker", cache.Get("textures", "Checker")},
                    {"Stripes", cache.Get("textures", "Stripes")},
                    {"Rounded", cache.Get("sprites", "Rounded")},
                    {"Circle", cache.Get("sprites", "Circle")}};
    auto powerOfTwo = [](GLint n) { return n > 0 && (n & (n - 1)) == 0; };
    for (const auto& t : textures) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.texture, 0u);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        GLint w = 0, h = 0, below = 0, wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &below);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_TRUE(powerOfTwo(w) && powerOfTwo(h)) << w << "x" << h;
        EXPECT_GT(below, 0) << "a single level";
        EXPECT_EQ(wrapS, GL_REPEAT);
        EXPECT_EQ(wrapT, GL_REPEAT);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
    }
    // White stays white at every level, so it still draws as no texture.
    glBindTexture(GL_TEXTURE_2D, cache.white());
    for (int level = 0; level < 2; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        std::vector<unsigned char> pixels(static_cast<size_t>(w * h * 4));
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(pixels, std::vector<unsigned char>(pixels.size(), 255)) << "level " << level;
    }
}

}  // namespace
}  // namespace render_test
