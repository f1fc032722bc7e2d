// The warm-up draws, in helper windows on threads of their own, every
// state the renderer's programs are drawn in, the first frame's first and
// again in the window's own context, and leaves that context as it found
// it; every state the game's screens draw in is among them. Without
// helpers it stays out of the way.
#include <epoxy/gl.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/skater/autopilot_input.h"
#include "engine/core/assets.h"
#include "engine/core/fields.h"
#include "engine/platform/window_opener.h"
#include "engine/render/gl_program.h"
#include "engine/render/pipeline_warmup.h"
#include "engine/render/program_binary_cache.h"
#include "engine/storage/preferences.h"
#include "engine/ui/canvas_group.h"
#include "game/level/level_manager.h"
#include "shell/core/morvane.h"
#include "tests/render/draw_state_log.h"
#include "tests/render/render_fixture.h"
#include "tests/support/test_data_folder.h"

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
    EXPECT_EQ(counts.workers, 2);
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

// The first level of each look (sky) the game scene's levels wear, read
// from the scene itself, so a theme added later is seen too.
std::vector<int> FirstLevelOfEachLook() {
    std::vector<int> levels;
    const auto text = Assets::ReadText("scenes/Game.json");
    if (!text) return levels;
    const Json scene = Json::parse(*text);
    std::vector<std::string> order;
    for (const Json& o : scene["objects"])
        if (o.value("name", "") == "LevelManager")
            for (const Json& r : o["components"][0]["_levels"]) order.push_back(r["ref"].get<std::string>());
    std::vector<Json> looks;
    for (size_t i = 0; i < order.size(); ++i)
        for (const Json& o : scene["objects"]) {
            if (o.value("id", "") != order[i]) continue;
            for (const Json& child : o.value("children", Json::array()))
                if (child.value("name", "") == "Environment") {
                    const Json& zenith = child["components"][0]["_skyZenith"];
                    if (std::find(looks.begin(), looks.end(), zenith) != looks.end()) continue;
                    looks.push_back(zenith);
                    levels.push_back(static_cast<int>(i));
                }
        }
    return levels;
}

// A program's name with its variant's defines: "lit LIT SHADOWS".
std::string VariantName(std::string_view name, std::string_view fragment) {
    std::string text(name);
    for (size_t at = fragment.find("#define "); at != std::string_view::npos; at = fragment.find("#define ", at)) {
        at += 8;
        text += " " + std::string(fragment.substr(at, fragment.find('\n', at) - at));
    }
    return text;
}

std::string Listed(const std::vector<std::string>& states) {
    std::string text;
    for (const std::string& s : states) text += "\n  " + s;
    return text;
}

std::vector<std::string> Missing(const std::set<std::string>& drawn, const std::set<std::string>& warmed) {
    std::vector<std::string> missing;
    std::set_difference(drawn.begin(), drawn.end(), warmed.begin(), warmed.end(), std::back_inserter(missing));
    return missing;
}

// The renderers' states on the game's screens, a window of the game's
// default size: the main menu as the game starts, a level of every look
// under the menu and in play, both end screens. Each must be one the
// warm-up draws in, or it compiles when first drawn; and those of the
// frames up to the first with the menu must be among those drawn again in
// the window's own context, or the first frame waits for them.
TEST_F(PipelineWarmupTest, EveryStateTheGamesScreensDrawInIsWarmedUpTheFirstMenusInTheWindowsContext) {
    constexpr int kWidth = 540, kHeight = 960;
    constexpr int kGameScene = 1;  // after the startup scene
    testing_support::TestDataFolder data("warmup-states");
    DrawStateLog log;
    GlProgram::SetBuildObserver([&log](std::string_view name, const char* vertex, const char* fragment, unsigned,
                                       bool) { log.Name(VariantName(name, fragment), vertex, fragment); });
    BuildRenderer();
    GlProgram::SetBuildObserver({});

    std::set<std::string> firstFrame, warmed;
    {
        PipelineWarmup warmup;
        warmup.Start(2, HelperContextsOf(window()));
        // As the window's opening does; the renderer stays while its
        // programs are drawn again here.
        FrameRenderer renderer;
        ASSERT_TRUE(renderer.Init()) << renderer.error();
        renderer.Prepare(kWidth, kHeight);
        warmup.WaitForFirstFrame();
        firstFrame = log.here();
        warmup.Finish();
        warmup.WaitForAll();
        warmed = log.all();
    }
    ASSERT_FALSE(firstFrame.empty());
    log.Clear();

    service_->SetSize(kWidth, kHeight);
    runtime.input().SetScreenSize(kWidth, kHeight);
    const auto drawn = [&](int count) {
        service_->SetEnabled(true);
        for (int i = 0; i < count; ++i) {
            runtime.Tick(1.0 / 60);
            renderer_->Present(kWidth, kHeight);
        }
        glFinish();
    };
    const auto undrawn = [&](int limit, const std::function<bool()>& done) {
        service_->SetEnabled(false);
        for (int i = 0; i < limit && !done(); ++i) runtime.Tick(1.0 / 60);
        return done();
    };
    const auto menuShows = [] {
        const LevelManager* level = LevelManager::Instance();
        const CanvasGroup* menu = level ? level->mainMenuCanvas() : nullptr;
        return menu && menu->isActiveAndEnabled() && menu->alpha() > 0.0f;
    };
    const auto level = [] { return LevelManager::Instance(); };

    MorvaneNamespace::Morvane::Initialize();
    ASSERT_TRUE(runtime.LoadSceneNow(0));
    for (int frame = 0; frame < 30 && !menuShows(); ++frame) drawn(1);
    ASSERT_TRUE(menuShows()) << "the main menu shows within half a second";
    drawn(1);
    const std::vector<std::string> late = Missing(log.here(), firstFrame);
    EXPECT_TRUE(late.empty()) << "the first menu frames draw in states the warm-up leaves for later:" << Listed(late);

    const std::vector<int> looks = FirstLevelOfEachLook();
    ASSERT_GE(looks.size(), 2u) << "the levels wear several looks";
    for (int look : looks) {
        SCOPED_TRACE("level " + std::to_string(look + 1));
        Preferences::SetInt("LEVEL_NO", look);
        ASSERT_TRUE(runtime.LoadSceneNow(kGameScene));
        ASSERT_TRUE(undrawn(600, menuShows));
        drawn(1);
        level()->StartClick();
        undrawn(150, [] { return false; });
        ASSERT_TRUE(level()->IsContinue()) << "riding";
        drawn(2);
    }

    // The first level ridden to its end by the bot: the completed screen.
    Preferences::SetInt("LEVEL_NO", 0);
    ASSERT_TRUE(runtime.LoadSceneNow(kGameScene));
    AutopilotInput bot(7);
    long long botFrame = 0;
    service_->SetEnabled(false);
    for (int i = 0; i < 120 * 60 && !(level() && level()->IsEndScreenShown()); ++i) {
        bot.Feed(botFrame++, kWidth, kHeight, runtime.input());
        runtime.Tick(1.0 / 60);
    }
    ASSERT_TRUE(level() && level()->IsEndScreenShown());
    ASSERT_EQ(level()->outcome(), LevelManager::Outcome::Completed);
    drawn(2);

    // The rider steered off the road: the failed screen.
    Preferences::SetInt("LEVEL_NO", 0);
    ASSERT_TRUE(runtime.LoadSceneNow(kGameScene));
    ASSERT_TRUE(undrawn(600, menuShows));
    level()->StartClick();
    undrawn(90, [] { return false; });
    const Vector2 from{kWidth * 0.5f, kHeight * 0.35f};
    runtime.input().PointerDown(from);
    undrawn(1, [] { return false; });
    runtime.input().PointerMove({from.x + kWidth * 0.45f, from.y});
    ASSERT_TRUE(undrawn(20 * 60, [&] { return level()->outcome() == LevelManager::Outcome::Failed; }));
    runtime.input().PointerUp({from.x + kWidth * 0.45f, from.y});
    ASSERT_TRUE(undrawn(300, [&] { return level()->IsEndScreenShown(); }));
    drawn(2);

    const std::vector<std::string> cold = Missing(log.all(), warmed);
    EXPECT_TRUE(cold.empty()) << "the game's screens draw in states the warm-up does not:" << Listed(cold)
                              << "\nwarmed up:" << Listed({warmed.begin(), warmed.end()});
}

}  // namespace
}  // namespace render_test
