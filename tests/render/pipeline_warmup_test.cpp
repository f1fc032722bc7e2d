// The warm-up draws, in helper windows on threads of their own, every
// state the renderer's programs are drawn in, the first frame's first and
// again in the window's own context, and leaves that context as it found
// it. Without helpers it stays out of the way.
#include <epoxy/gl.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "engine/platform/window_opener.h"
#include "engine/render/gl_program.h"
#include "engine/render/pipeline_warmup.h"
#include "engine/render/program_binary_cache.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

class PipelineWarmupTest : public RenderFixture {
protected:
    // Builds every program of a renderer, as the window's opening does.
    static void BuildRenderer() {
        FrameRenderer renderer;
        ASSERT_TRUE(renderer.Init()) << renderer.error();
    }
    const Window& window() const { return *window_; }
};

struct GlSnapshot {
    GLint framebuffer = 0, program = 0, vertexArray = 0, activeTexture = 0, texture0 = 0, texture1 = 0;
    GLint viewport[4] = {}, depthFunc = 0, blendSource = 0;
    GLboolean depthTest = 0, blend = 0, cull = 0, scissor = 0, depthMask = 0;

    static GlSnapshot Take() {
        GlSnapshot s;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture0);
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture1);
        glActiveTexture(static_cast<GLenum>(s.activeTexture));
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSource);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.blend = glIsEnabled(GL_BLEND);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        return s;
    }
    void ExpectSameAs(const GlSnapshot& o) const {
        EXPECT_EQ(framebuffer, o.framebuffer);
        EXPECT_EQ(program, o.program);
        EXPECT_EQ(vertexArray, o.vertexArray);
        EXPECT_EQ(activeTexture, o.activeTexture);
        EXPECT_EQ(texture0, o.texture0);
        EXPECT_EQ(texture1, o.texture1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], o.viewport[i]) << "viewport " << i;
        EXPECT_EQ(depthFunc, o.depthFunc);
        EXPECT_EQ(blendSource, o.blendSource);
        EXPECT_EQ(depthTest, o.depthTest);
        EXPECT_EQ(blend, o.blend);
        EXPECT_EQ(cull, o.cull);
        EXPECT_EQ(scissor, o.scissor);
        EXPECT_EQ(depthMask, o.depthMask);
    }
};

TEST_F(PipelineWarmupTest, EveryStateOfTheRenderersProgramsIsDrawnTheFirstFramesAlsoHere) {
    PipelineWarmup warmup;
    warmup.Start(2, HelperContextsOf(window()));
    BuildRenderer();
    // Not a pass of the renderer's: nothing to warm up.
    GlProgram other;
    std::string error;
    ASSERT_TRUE(other.Build("other", "void main() { gl_Position = vec4(0.0); }\n",
                            "out vec4 c;\nvoid main() { c = vec4(1.0); }\n", &error))
        << error;

    // A state the window's context must not keep from the replays.
    GLuint texture = 0, vao = 0;
    glGenTextures(1, &texture);
    glGenVertexArrays(1, &vao);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vao);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glViewport(3, 4, 50, 60);
    other.Use();
    const GlSnapshot before = GlSnapshot::Take();

    warmup.WaitForFirstFrame();
    GlSnapshot::Take().ExpectSameAs(before);
    // The first frame's: the shadowed lit variants with and without edges
    // and the unlit one, the shadow map, the default ground, the sky and
    // its sun, sprites and glyphs in the interface and its untextured parts.
    PipelineWarmup::Counts counts = warmup.counts();
    EXPECT_EQ(counts.workers, 2);
    // Sky and sun, 5 grounds, 6 lit variants, shadow, effects, the
    // interface's two and the picture copy.
    EXPECT_EQ(counts.programs, 18);
    EXPECT_EQ(counts.replayed, 10);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_GE(counts.drawn, 9);

    // The rest follows: see-through lit meshes, unshadowed variants, other
    // grounds, effects, sprites of other sizes and the copies.
    warmup.Finish();
    warmup.WaitForAll();
    counts = warmup.counts();
    EXPECT_EQ(counts.drawn, 12 + 1 + 5 + 2 + 1 + 4 + 1 + 2);
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(counts.replayed, 10);

    // Programs built once it has finished are not taken.
    BuildRenderer();
    EXPECT_EQ(warmup.counts().programs, 18);

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glViewport(0, 0, kWidth, kHeight);
    glUseProgram(0);
}

class PipelineWarmupKept : public PipelineWarmupTest {
protected:
    void SetUp() override {
        PipelineWarmupTest::SetUp();
        if (IsSkipped()) return;
        folder_ = std::filesystem::temp_directory_path() / ("skater-warmup-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        ProgramBinaryCache::SetFolder(folder_);
        ProgramBinaryCache::ResetCounts();
        if (!ProgramBinaryCache::Enabled()) GTEST_SKIP() << "the driver offers no program binary formats";
    }
    void TearDown() override {
        ProgramBinaryCache::SetFolder({});
        std::filesystem::remove_all(folder_);
        PipelineWarmupTest::TearDown();
    }
    std::filesystem::path folder_;
};

// On a first start the helpers build and keep the scene's programs, the
// very ones the renderer builds, so it loads every one of them.
TEST_F(PipelineWarmupKept, OnAFirstStartTheHelpersKeepTheScenesProgramsForTheRenderer) {
    PipelineWarmup warmup;
    warmup.Start(2, HelperContextsOf(window()));
    warmup.WaitForAll();
    EXPECT_EQ(warmup.counts().workers, 2);
    EXPECT_EQ(warmup.counts().prebuilt, 15);
    ProgramBinaryCache::ResetCounts();
    BuildRenderer();
    EXPECT_EQ(ProgramBinaryCache::counts().loaded, 15);  // all but the interface's and the copy
    EXPECT_EQ(ProgramBinaryCache::counts().refused, 0);
    // Loaded, and warmed up all the same: the driver has none of it yet.
    warmup.WaitForFirstFrame();
    EXPECT_EQ(warmup.counts().programs, 18);
    EXPECT_EQ(warmup.counts().replayed, 10);
    warmup.Finish();
}

TEST_F(PipelineWarmupKept, ProgramsKeptFromAnEarlierStartOpenNoHelpers) {
    BuildRenderer();  // an earlier start keeps them
    PipelineWarmup warmup;
    warmup.Start(2, HelperContextsOf(window()));
    BuildRenderer();
    warmup.WaitForFirstFrame();
    warmup.Finish();
    EXPECT_EQ(warmup.counts().workers, 0);
    EXPECT_EQ(warmup.counts().programs, 0);
}

// A worker that gets no context does nothing, and waiting for it does not
// hang: the first frame compiles what it needs itself.
class NoContext final : public PipelineWarmup::Context {
public:
    bool MakeCurrent() override { return false; }
    void Release() override {}
};

TEST_F(PipelineWarmupTest, WithoutUsableHelpersNothingIsWarmedAndNothingWaits) {
    struct Case {
        const char* name;
        PipelineWarmup::OpenContext open;
    } cases[] = {
        {"no helper window", [] { return std::unique_ptr<PipelineWarmup::Context>(); }},
        {"a helper that cannot draw", [] { return std::unique_ptr<PipelineWarmup::Context>(new NoContext); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineWarmup warmup;
        warmup.Start(2, c.open);
        BuildRenderer();
        warmup.WaitForFirstFrame();
        warmup.Finish();
        warmup.WaitForAll();
        EXPECT_EQ(warmup.counts().drawn, 0);
        EXPECT_EQ(warmup.counts().replayed, 0);
    }
}

}  // namespace
}  // namespace render_test
