// A window opened on a thread of its own hands over a context in which
// what the opening thread made is there to draw with, and says why when it
// cannot open or cannot draw. Mesa's driver, loaded ahead, is looked for
// where Mesa looks.
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/platform/gl_driver_preload.h"
#include "engine/platform/window_opener.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_cache.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

WindowOptions Hidden() {
    WindowOptions options;
    options.title = "opener test";
    options.width = 64;
    options.height = 32;
    options.hidden = true;
    return options;
}

TEST(WindowOpener, WhatTheOpeningThreadMadeIsThereOnTheFinishingThread) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    unsigned texture = 0;
    std::thread::id preparedOn;
    int drawableWidth = 0;
    WindowOpener opener(Hidden(), [&](Window& window, std::string*) {
        preparedOn = std::this_thread::get_id();
        drawableWidth = window.drawableWidth();
        const unsigned char green[4] = {0, 255, 0, 255};
        texture = CreateTexture(1, 1, green, false);
        return texture != 0;
    });
    ASSERT_TRUE(opener.started()) << opener.error();
    ASSERT_EQ(opener.Finish(), WindowOpener::Outcome::Ready) << opener.error();
    EXPECT_NE(preparedOn, std::this_thread::get_id());
    EXPECT_EQ(drawableWidth, opener.window().drawableWidth());
    ASSERT_TRUE(opener.window().isOpen());

    // The texture is usable here: drawn into a picture through a copy.
    ASSERT_TRUE(glIsTexture(texture));
    RenderTarget target;
    ASSERT_TRUE(target.Resize(4, 4));
    GLuint read = 0;
    glGenFramebuffers(1, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &read);
    glDeleteTextures(1, &texture);
    // Finishing again gives the same answer with the context still here.
    EXPECT_EQ(opener.Finish(), WindowOpener::Outcome::Ready);
}

TEST(WindowOpener, AWindowThatCannotDrawSaysWhyAndKeepsItsContextForCleaning) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    unsigned texture = 0;
    WindowOpener opener(Hidden(), [&](Window&, std::string* error) {
        const unsigned char white[4] = {255, 255, 255, 255};
        texture = CreateTexture(1, 1, white, false);
        *error = "the shaders do not compile";
        return false;
    });
    ASSERT_TRUE(opener.started()) << opener.error();
    EXPECT_EQ(opener.Finish(), WindowOpener::Outcome::CannotDraw);
    EXPECT_EQ(opener.error(), "the shaders do not compile");
    // Current all the same: what was made can be released here.
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
    EXPECT_EQ(opener.Finish(), WindowOpener::Outcome::CannotDraw);
}

// The folders of LIBGL_DRIVERS_PATH in turn, as Mesa's loader takes them.
TEST(GlDriverPreload, MesasDriverIsLookedForInTheFoldersMesaTakes) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("skater-driver-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* folder : {"a", "b", "c"}) fs::create_directories(root / folder);
    std::ofstream(root / "b" / "swrast_dri.so") << "x";
    std::ofstream(root / "c" / "swrast_dri.so") << "x";
    const char* before = std::getenv("LIBGL_DRIVERS_PATH");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    struct Case {
        std::string path;
        std::optional<fs::path> found;
    } cases[] = {
        {(root / "a").string() + ":" + (root / "b").string() + ":" + (root / "c").string(), root / "b" / "swrast_dri.so"},
        {"::" + (root / "c").string(), root / "c" / "swrast_dri.so"},
        {(root / "a").string(), std::nullopt},
        {(root / "missing").string(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("LIBGL_DRIVERS_PATH", c.path.c_str(), 1);
        EXPECT_EQ(GlDriverPreload::MesaDriverFile(), c.found);
    }
    if (kept) setenv("LIBGL_DRIVERS_PATH", kept->c_str(), 1);
    else unsetenv("LIBGL_DRIVERS_PATH");
    fs::remove_all(root);
}

}  // namespace
}  // namespace render_test
