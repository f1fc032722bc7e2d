#include "engine/render/pipeline_warmup.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>

#include <sched.h>

#include "engine/graphics/environment.h"
#include "engine/render/gl.h"
#include "engine/render/gl_program.h"
#include "engine/render/program_binary_cache.h"
#include "engine/render/render_target.h"
#include "engine/render/scene_shaders.h"
#include "engine/render/shader_dialect.h"
#include "engine/render/shadow_map.h"
#include "engine/render/texture_cache.h"

namespace engine {

// The states below are those the scene, the interface and the frame draw
// in (scene_renderer.cpp, interface_renderer.cpp, picture_copy.cpp, with
// their targets and textures): what goes into a driver's choice of code.
// A state that drifts from them only costs its compile at first use.
namespace {

enum class Pass { Lit, Shadow, Ground, Sky, SkySun, Effects, Interface, InterfaceFlat, PictureCopy, None };

Pass PassOf(std::string_view name) {
    if (name == "lit") return Pass::Lit;
    if (name == "shadow") return Pass::Shadow;
    if (name == "ground") return Pass::Ground;
    if (name == "sky") return Pass::Sky;
    if (name == "sky sun") return Pass::SkySun;
    if (name == "effects") return Pass::Effects;
    if (name == "interface") return Pass::Interface;
    if (name == "interface flat") return Pass::InterfaceFlat;
    if (name == "picture copy") return Pass::PictureCopy;
    return Pass::None;
}

// The states of a pass, each drawn once per program.
enum class State {
    LitSolid,           // the world's solid meshes: depth written, no blending
    LitSeeThrough,      // see-through meshes: blended, depth kept, backs culled
    ShadowDepth,        // casters into the shadow map
    GroundSolid,
    SkyBehind,          // depth tested, not written
    SkySunAdded,        // the same, added over it
    EffectsBlended,     // trails, particles, blob shadows
    InterfaceSprite,    // sprites of a power-of-two size, with mipmaps, repeating
    InterfaceGlyphs,    // the glyph atlas: one level, clamped
    InterfaceSpriteOdd,   // sprites of other sizes...
    InterfaceSpriteWide,  // ... a power of two across only
    InterfaceFlat,      // untextured interface
    CopyStretched,      // the world stretched over the window
    CopyExact,          // a picture copied at its own size
};

struct Step {
    State state;
    bool firstFrame;  // the first frame of a menu over a level draws in it
};

// Whether the fragment source is the pass's source after `defines`.
bool Made(std::string_view fragment, std::string_view defines, std::string_view source) {
    return fragment.size() == defines.size() + source.size() && fragment.substr(0, defines.size()) == defines &&
           fragment.substr(defines.size()) == source;
}

// The first frames show a level in its default look: shadows from the map,
// lit meshes with and without edge bands, unlit ones, the default ground.
// Variants without shadows (the map off), unlit edge bands and the other
// grounds wait.
bool FirstFrameVariant(Pass pass, std::string_view fragment) {
    using namespace scene_shaders;
    if (pass == Pass::Lit) {
        for (int flags : {kLitFlag | kShadowsFlag, kLitFlag | kShadowsFlag | kEdgeFlag, 0})
            if (Made(fragment, LitVariantDefines(flags), kLitFragment)) return true;
        return false;
    }
    if (pass == Pass::Ground)
        return Made(fragment, GroundPatternDefine(static_cast<int>(GroundPattern::Grass)), kGroundFragment);
    return true;
}

std::vector<Step> StepsOf(Pass pass, std::string_view fragment) {
    const bool first = FirstFrameVariant(pass, fragment);
    switch (pass) {
        case Pass::Lit: return {{State::LitSolid, first}, {State::LitSeeThrough, false}};
        case Pass::Shadow: return {{State::ShadowDepth, true}};
        case Pass::Ground: return {{State::GroundSolid, first}};
        case Pass::Sky: return {{State::SkyBehind, true}};
        case Pass::SkySun: return {{State::SkySunAdded, true}};
        case Pass::Effects: return {{State::EffectsBlended, false}};
        case Pass::Interface:
            return {{State::InterfaceSprite, true},
                    {State::InterfaceGlyphs, true},
                    {State::InterfaceSpriteOdd, false},
                    {State::InterfaceSpriteWide, false}};
        case Pass::InterfaceFlat: return {{State::InterfaceFlat, true}};
        // The window's opening draws the stretched copy itself.
        case Pass::PictureCopy: return {{State::CopyStretched, false}, {State::CopyExact, false}};
        case Pass::None: break;
    }
    return {};
}

struct ProgramSource {
    std::string name, vertex, fragment;
};

// The scene's programs, made from their sources as SceneRenderer::Init
// makes them, in its order.
std::vector<ProgramSource> ScenePrograms() {
    using namespace scene_shaders;
    std::vector<ProgramSource> programs;
    programs.push_back({"sky", kSkyVertex, kSkyFragment});
    programs.push_back({"sky sun", kSunVertex, kSunFragment});
    for (int pattern = 0; pattern < kGroundPatterns; ++pattern)
        programs.push_back({"ground", kGroundVertex, std::string(GroundPatternDefine(pattern)) + kGroundFragment});
    for (int flags = 0; flags < kLitVariants; ++flags) {
        if ((flags & kShadowsFlag) && !(flags & kLitFlag)) continue;
        const std::string defines = LitVariantDefines(flags);
        programs.push_back({"lit", defines + kLitVertex, defines + kLitFragment});
    }
    programs.push_back({"shadow", kShadowVertex, kShadowFragment});
    programs.push_back({"effects", kEffectVertex, kEffectFragment});
    return programs;
}

// What a worker draws with, made once in its own context (and once in the
// window's for the replays).
class Bench {
public:
    bool Init() {
        // Of the world's picture's kind, and of a size no power of two, as
        // the world's is when the copy samples it.
        const bool world = world_.Resize(9, 7);
        const bool shadow = shadowMap_.Init(8);

        // Textures of each way the game's are sampled (see TextureCache and
        // GlyphAtlas).
        std::vector<unsigned char> white(4 * 4 * 4, 255);
        sprite_ = CreateTexture(2, 2, white.data(), true);
        spriteOdd_ = CreateTexture(3, 3, white.data(), true);
        spriteWide_ = CreateTexture(4, 3, white.data(), true);
        glGenTextures(1, &glyphs_);
        glBindTexture(GL_TEXTURE_2D, glyphs_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);

        // One triangle in each vertex layout.
        const float mesh[] = {-1, -1, 0, 0, 0, 1, 0, 0, 3, -1, 0, 0, 0, 1, 1, 0, -1, 3, 0, 0, 0, 1, 0, 1};
        const uint32_t indices[] = {0, 1, 2};
        meshVao_ = MakeVao(mesh, sizeof mesh, {{0, 3, 0}, {1, 3, 3}, {2, 2, 6}}, 8);
        glGenBuffers(1, &meshIndices_);
        glBindVertexArray(meshVao_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIndices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
        const float ground[] = {-1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0, 1};
        groundVao_ = MakeVao(ground, sizeof ground, {{0, 3, 0}}, 3);
        const float sky[] = {-1, -1, 1, 1, 1, 3, -1, 1, 1, 1, -1, 3, 1, 1, 1};
        skyVao_ = MakeVao(sky, sizeof sky, {{0, 2, 0}, {1, 3, 2}}, 5);
        const float effect[] = {-1, -1, 0, 0, 0, 1, 1, 1, 1, 3, -1, 0, 1, 0, 1, 1, 1, 1, -1, 3, 0, 0, 1, 1, 1, 1, 1};
        effectVao_ = MakeVao(effect, sizeof effect, {{0, 3, 0}, {1, 2, 3}, {2, 4, 5}}, 9);
        const float ui[] = {0, 0, 0, 0, 1, 1, 1, 1, 64, 0, 1, 0, 1, 1, 1, 1, 0, 64, 0, 1, 1, 1, 1, 1};
        interfaceVao_ = MakeVao(ui, sizeof ui, {{0, 2, 0}, {1, 2, 2}, {2, 4, 4}}, 8);
        glGenVertexArrays(1, &emptyVao_);
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return world && shadow;
    }

    ~Bench() {
        const GLuint vaos[] = {meshVao_, groundVao_, skyVao_, effectVao_, interfaceVao_, emptyVao_};
        glDeleteVertexArrays(6, vaos);
        glDeleteBuffers(static_cast<GLsizei>(buffers_.size()), buffers_.data());
        glDeleteBuffers(1, &meshIndices_);
        const GLuint textures[] = {sprite_, spriteOdd_, spriteWide_, glyphs_};
        glDeleteTextures(4, textures);
    }

    void Draw(unsigned program, State state) {
        glUseProgram(program);
        world_.Bind();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowMap_.texture());
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sprite_);
        switch (state) {
            case State::LitSolid: DrawMesh(); break;
            case State::LitSeeThrough:
                Blend();
                glDepthMask(GL_FALSE);
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                glFrontFace(GL_CW);
                DrawMesh();
                glFrontFace(GL_CCW);
                break;
            case State::ShadowDepth:
                // Not sampled while it is drawn into.
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, 0);
                glActiveTexture(GL_TEXTURE0);
                shadowMap_.Begin();
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(1.5f, 3.0f);
                DrawMesh();
                shadowMap_.End();
                break;
            case State::GroundSolid:
                glBindVertexArray(groundVao_);
                glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                break;
            case State::SkyBehind:
                glDepthMask(GL_FALSE);
                glBindVertexArray(skyVao_);
                glDrawArrays(GL_TRIANGLES, 0, 3);
                break;
            case State::SkySunAdded:
                glDepthMask(GL_FALSE);
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE);
                glBindVertexArray(emptyVao_);
                glDrawArrays(GL_TRIANGLES, 0, 6);
                break;
            case State::EffectsBlended:
                Blend();
                glDepthMask(GL_FALSE);
                glBindVertexArray(effectVao_);
                glDrawArrays(GL_TRIANGLES, 0, 3);
                break;
            case State::InterfaceSprite:
            case State::InterfaceGlyphs:
            case State::InterfaceSpriteOdd:
            case State::InterfaceSpriteWide:
            case State::InterfaceFlat:
                // Over the window's own picture, as the interface is drawn.
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDisable(GL_DEPTH_TEST);
                glDepthMask(GL_FALSE);
                Blend();
                glBindTexture(GL_TEXTURE_2D, state == State::InterfaceGlyphs       ? glyphs_
                                             : state == State::InterfaceSpriteOdd  ? spriteOdd_
                                             : state == State::InterfaceSpriteWide ? spriteWide_
                                                                                   : sprite_);
                glBindVertexArray(interfaceVao_);
                glDrawArrays(GL_TRIANGLES, 0, 3);
                break;
            case State::CopyStretched:
            case State::CopyExact: {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDisable(GL_DEPTH_TEST);
                glBindTexture(GL_TEXTURE_2D, world_.colorTexture());
                const GLint filter = state == State::CopyExact ? GL_NEAREST : GL_LINEAR;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                glBindVertexArray(emptyVao_);
                glDrawArrays(GL_TRIANGLES, 0, 6);  // the copy's rectangle
                break;
            }
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthMask(GL_TRUE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

private:
    struct Attribute {
        GLuint location;
        GLint size;
        int offset;  // in floats
    };

    GLuint MakeVao(const float* data, size_t bytes, std::initializer_list<Attribute> attributes, int stride) {
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        buffers_.push_back(vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
        for (const Attribute& a : attributes) {
            glEnableVertexAttribArray(a.location);
            glVertexAttribPointer(a.location, a.size, GL_FLOAT, GL_FALSE, stride * static_cast<GLsizei>(sizeof(float)),
                                  reinterpret_cast<void*>(static_cast<size_t>(a.offset) * sizeof(float)));
        }
        glBindVertexArray(0);
        return vao;
    }

    static void Blend() {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    void DrawMesh() const {
        glBindVertexArray(meshVao_);
        glDrawElementsInstanced(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr, 1);
    }

    RenderTarget world_;
    ShadowMap shadowMap_;
    GLuint sprite_ = 0, spriteOdd_ = 0, spriteWide_ = 0, glyphs_ = 0;
    GLuint meshVao_ = 0, meshIndices_ = 0, groundVao_ = 0, skyVao_ = 0, effectVao_ = 0, interfaceVao_ = 0, emptyVao_ = 0;
    std::vector<GLuint> buffers_;
};

// The window context's state the replays touch, put back after them so
// the first frame starts from what it would have found.
class KeptState {
public:
    KeptState() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_SCISSOR_BOX, scissor_);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[unit]);
        }
        glActiveTexture(static_cast<GLenum>(activeTexture_));
        for (size_t i = 0; i < std::size(kSwitches); ++i) enabled_[i] = glIsEnabled(kSwitches[i]);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc_);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFace_);
        glGetIntegerv(GL_FRONT_FACE, &frontFace_);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset_[0]);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset_[1]);
    }
    ~KeptState() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
        glUseProgram(static_cast<GLuint>(program_));
        glBindVertexArray(static_cast<GLuint>(vertexArray_));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures_[unit]));
        }
        glActiveTexture(static_cast<GLenum>(activeTexture_));
        for (size_t i = 0; i < std::size(kSwitches); ++i)
            enabled_[i] ? glEnable(kSwitches[i]) : glDisable(kSwitches[i]);
        glDepthFunc(static_cast<GLenum>(depthFunc_));
        glDepthMask(depthMask_);
        glCullFace(static_cast<GLenum>(cullFace_));
        glFrontFace(static_cast<GLenum>(frontFace_));
        glBlendFuncSeparate(static_cast<GLenum>(blend_[0]), static_cast<GLenum>(blend_[1]),
                            static_cast<GLenum>(blend_[2]), static_cast<GLenum>(blend_[3]));
        glPolygonOffset(offset_[0], offset_[1]);
    }
    KeptState(const KeptState&) = delete;
    KeptState& operator=(const KeptState&) = delete;

private:
    static constexpr GLenum kSwitches[] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST,
                                           GL_POLYGON_OFFSET_FILL};
    GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, program_ = 0, vertexArray_ = 0, arrayBuffer_ = 0;
    GLint renderbuffer_ = 0, viewport_[4] = {}, scissor_[4] = {}, activeTexture_ = GL_TEXTURE0;
    GLint textures_[2] = {}, depthFunc_ = GL_LESS, cullFace_ = GL_BACK, frontFace_ = GL_CCW, blend_[4] = {};
    GLboolean enabled_[std::size(kSwitches)] = {}, depthMask_ = GL_TRUE;
    GLfloat offset_[2] = {};
};

// Texture units as the passes set them.
void BindSamplers(const GlProgram& program) {
    program.Use();
    for (const auto& [name, unit] :
         {std::pair{"uTexture", 0}, {"uNoise", 0}, {"uPicture", 0}, {"uShadowMap", 1}}) {
        const int location = program.Uniform(name);
        if (location >= 0) glUniform1i(location, unit);
    }
}

}  // namespace

struct PipelineWarmup::Job {
    size_t program;  // into sources_
    int state;
    bool firstFrame;
    bool prebuild = false;  // build and keep the program, draw nothing
    bool drawn = false;     // by a worker
    bool replayed = false;  // in the window's context
    bool done = false;      // by a worker, drawn or not
};

// Far longer than any first start takes: only a driver that hangs meets it.
constexpr auto kLongestWait = std::chrono::seconds(5);

struct PipelineWarmup::Source : ProgramSource {
    unsigned built = 0;  // the program as built on the window's thread
    bool keep = false;   // workers keep its binary for the window's thread
    bool kept = false;   // and one has
};

struct PipelineWarmup::Worker {
    std::unique_ptr<Context> context;
    std::thread thread;
};

PipelineWarmup::PipelineWarmup() = default;

PipelineWarmup::~PipelineWarmup() {
    Finish();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (opener_.joinable()) opener_.join();
    for (auto& worker : workers_)
        if (worker->thread.joinable()) worker->thread.join();
    workers_.clear();
}

int PipelineWarmup::WorkersForThisMachine(int most) {
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // The cores this process may run on: a container or a pinned process
    // gets fewer than the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
    // One a core: while they compile, the game's thread and the window's
    // mostly wait for them.
    return std::clamp(cores, 1, std::max(1, most));
}

void PipelineWarmup::Start(int workers, OpenContext open) {
    {
        std::lock_guard lock(mutex_);
        if (taking_ || started_ || workers <= 0 || !open) return;
        taking_ = started_ = true;
    }
    wanted_ = workers;
    open_ = std::move(open);
    // A first start (the scene's programs not kept yet): the scene's
    // programs are known here, so the workers start on them at once,
    // building each (and keeping its binary, so the window's thread loads
    // it rather than compiling) and drawing it in the first frame's states;
    // then they keep the binaries of the rest.
    const std::vector<ProgramSource> scene = ScenePrograms();
    firstStart_ = ProgramBinaryCache::Enabled() &&
                  std::any_of(scene.begin(), scene.end(), [](const ProgramSource& p) {
                      const auto key = ProgramBinaryCache::KeyOf(ShaderPrefix(CurrentShaderDialect()), p.vertex,
                                                                 p.fragment);
                      std::error_code ignored;
                      return !std::filesystem::exists(ProgramBinaryCache::FileFor(p.name, key), ignored);
                  });
    if (firstStart_) {
        std::lock_guard lock(mutex_);
        for (const ProgramSource& p : scene) sources_.push_back({p, 0, true, false});
        const auto firstFrame = [&](size_t i) {
            const std::vector<Step> steps = StepsOf(PassOf(sources_[i].name), sources_[i].fragment);
            return std::any_of(steps.begin(), steps.end(), [](const Step& s) { return s.firstFrame; });
        };
        const auto queueFirstFrame = [&](size_t i) {
            for (const Step& step : StepsOf(PassOf(sources_[i].name), sources_[i].fragment))
                if (step.firstFrame) jobs_.push_back({i, static_cast<int>(step.state), true});
        };
        // The lit variants compile longest, the more they do the longer:
        // they go first, the fullest (last) first. Then the rest are kept
        // for the window's thread (quick, and in the order opposite to the
        // renderer's, so it soon finds the rest kept), then the first
        // frame's other states, then the later ones.
        for (size_t i = sources_.size(); i-- > 0;)
            if (PassOf(sources_[i].name) == Pass::Lit) queueFirstFrame(i);
        for (size_t i = sources_.size(); i-- > 0;)
            if (!firstFrame(i)) jobs_.push_back({i, 0, false, true});
        for (size_t i = 0; i < sources_.size(); ++i)
            if (PassOf(sources_[i].name) != Pass::Lit) queueFirstFrame(i);
        for (size_t i = 0; i < sources_.size(); ++i)
            for (const Step& step : StepsOf(PassOf(sources_[i].name), sources_[i].fragment))
                if (!step.firstFrame) jobs_.push_back({i, static_cast<int>(step.state), false});
    }
    if (firstStart_) OpenWorkers();
    GlProgram::SetBuildObserver([this](std::string_view name, const char* vertex, const char* fragment,
                                       unsigned program, bool fromCache) {
        // A program kept from an earlier start: the driver most likely
        // kept its code too, and warming it up would only cost. (On a
        // first start the workers have just kept it.)
        if (fromCache && !firstStart_) return;
        Publish(name, vertex ? vertex : "", fragment ? fragment : "", program);
    });
}

// On the starting thread, at the first program there is something to do
// for. The helpers open on a thread of their own, each worker starting as
// soon as its context is there, while the starting thread goes on.
void PipelineWarmup::OpenWorkers() {
    opened_ = true;
    {
        std::lock_guard lock(mutex_);
        opening_ = true;
    }
    opener_ = std::thread([this, open = std::move(open_), wanted = wanted_] {
        for (int i = 0; i < wanted; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
            }
            std::unique_ptr<Context> context = open();
            if (!context) break;
            auto worker = std::make_unique<Worker>();
            worker->context = std::move(context);
            Worker& w = *worker;
            std::lock_guard lock(mutex_);
            // Kept even when stopping: the context goes with the others.
            workers_.push_back(std::move(worker));
            if (stopping_) break;
            ++live_;
            ++counts_.workers;
            w.thread = std::thread([this, &w] { Run(w); });
        }
        {
            std::lock_guard lock(mutex_);
            opening_ = false;
        }
        changed_.notify_all();
    });
    open_ = nullptr;
}

void PipelineWarmup::Publish(std::string_view name, std::string_view vertex, std::string_view fragment,
                             unsigned built) {
    const Pass pass = PassOf(name);
    const std::vector<Step> steps = StepsOf(pass, fragment);
    if (steps.empty()) return;
    if (!opened_) OpenWorkers();
    std::lock_guard lock(mutex_);
    if (!taking_) return;
    ++counts_.programs;
    // Queued at the start already: now it can be drawn here too.
    for (Source& source : sources_)
        if (!source.built && source.name == name && source.vertex == vertex && source.fragment == fragment) {
            source.built = built;
            changed_.notify_all();
            return;
        }
    const size_t program = sources_.size();
    sources_.push_back({{std::string(name), std::string(vertex), std::string(fragment)}, built});
    for (const Step& step : steps) Queue({program, static_cast<int>(step.state), step.firstFrame});
    changed_.notify_all();
}

void PipelineWarmup::Queue(Job job) {
    if (!job.firstFrame) {
        jobs_.push_back(job);
        return;
    }
    // First-frame work goes before any later work not yet taken.
    auto at = std::find_if(jobs_.begin() + static_cast<std::ptrdiff_t>(next_), jobs_.end(),
                           [](const Job& j) { return !j.firstFrame && !j.prebuild; });
    jobs_.insert(at, job);
}

void PipelineWarmup::Run(Worker& worker) {
    if (!worker.context->MakeCurrent()) {
        WorkerDone();
        return;
    }
    ProgramBinaryCache::SetThreadRole(ProgramBinaryCache::ThreadRole::Reader);
    {
        Bench bench;
        const bool ready = bench.Init();
        std::map<size_t, GlProgram> programs;  // built here, by source index
        for (;;) {
            Job job{};
            size_t taken = 0;
            Source source;
            {
                std::unique_lock lock(mutex_);
                // Work for later waits until the window is handed over, so
                // the first frame's never queues behind it.
                const auto available = [&] {
                    if (next_ >= jobs_.size()) return false;
                    const Job& j = jobs_[next_];
                    return j.prebuild || j.firstFrame || later_;
                };
                changed_.wait(lock, [&] { return stopping_ || available() || (!taking_ && next_ >= jobs_.size()); });
                if (stopping_ || !available()) break;
                taken = next_;
                job = jobs_[next_++];
                source = sources_[job.program];
                ++running_;
            }
            const auto state = static_cast<State>(job.state);
            bool done = ready;
            bool keptNow = false;
            if (ready) {
                auto found = programs.find(job.program);
                if (found == programs.end()) {
                    // A scene program on a first start is kept in the
                    // program binary cache, where the window's thread loads
                    // it instead of compiling it.
                    std::string error;
                    ProgramBinaryCache::SetThreadRole(source.keep ? ProgramBinaryCache::ThreadRole::Writer
                                                                  : ProgramBinaryCache::ThreadRole::Reader);
                    GlProgram& program = programs[job.program];
                    done = program.Build(source.name, source.vertex.c_str(), source.fragment.c_str(), &error);
                    ProgramBinaryCache::SetThreadRole(ProgramBinaryCache::ThreadRole::Reader);
                    if (done) BindSamplers(program);
                    keptNow = done && source.keep;
                    found = programs.find(job.program);
                }
                if (done && !job.prebuild) bench.Draw(found->second.id(), state);
            }
            // The driver compiles at the draw; finishing keeps this worker's
            // queue of drawing short.
            glFinish();
            {
                std::lock_guard lock(mutex_);
                --running_;
                jobs_[taken].done = true;
                jobs_[taken].drawn = done && !job.prebuild;
                if (keptNow && !sources_[job.program].kept) {
                    sources_[job.program].kept = true;
                    ++counts_.prebuilt;
                }
                if (done && !job.prebuild) ++counts_.drawn;
                if (!done) ++counts_.failed;
            }
            changed_.notify_all();
        }
        programs.clear();
    }
    ProgramBinaryCache::SetThreadRole(ProgramBinaryCache::ThreadRole::Window);
    worker.context->Release();
    WorkerDone();
}

void PipelineWarmup::WorkerDone() {
    {
        std::lock_guard lock(mutex_);
        --live_;
    }
    changed_.notify_all();
}

void PipelineWarmup::WaitForFirstFrame() {
    // Each state a worker has drawn is drawn once more here, in the
    // window's own context: the driver finds the code in its cache, and
    // the first frame then compiles nothing at all. Only programs built
    // here count: every one the renderer draws with is by now.
    std::optional<KeptState> kept;
    std::unique_ptr<Bench> bench;
    const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
    const auto needed = [this](const Job& j) { return j.firstFrame && !j.prebuild && sources_[j.program].built; };
    std::unique_lock lock(mutex_);
    for (;;) {
        auto replay = std::find_if(jobs_.begin(), jobs_.begin() + static_cast<std::ptrdiff_t>(next_),
                                   [&](const Job& j) { return needed(j) && j.drawn && !j.replayed; });
        if (replay != jobs_.begin() + static_cast<std::ptrdiff_t>(next_)) {
            replay->replayed = true;
            const unsigned program = sources_[replay->program].built;
            const auto state = static_cast<State>(replay->state);
            lock.unlock();
            if (!bench) {
                kept.emplace();
                bench = std::make_unique<Bench>();
                if (!bench->Init()) bench.reset();
            }
            if (bench) bench->Draw(program, state);
            lock.lock();
            if (bench) ++counts_.replayed;
            continue;
        }
        // A worker that stopped, or one stuck in its driver, leaves its
        // part to the frame itself.
        const bool pending = std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& j) { return needed(j) && !j.done; });
        if (!pending || (live_ == 0 && !opening_) || stopping_) break;
        if (changed_.wait_until(lock, giveUp) == std::cv_status::timeout) break;
    }
    lock.unlock();
    changed_.notify_all();
    bench.reset();
    kept.reset();
}

void PipelineWarmup::StartLaterWork() {
    {
        std::lock_guard lock(mutex_);
        later_ = true;
    }
    changed_.notify_all();
}

void PipelineWarmup::WaitForAll() {
    std::unique_lock lock(mutex_);
    later_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] {
        return (live_ == 0 && !opening_) || stopping_ || (next_ >= jobs_.size() && running_ == 0 && !opening_);
    });
}

void PipelineWarmup::Finish() {
    bool was = false;
    {
        std::lock_guard lock(mutex_);
        was = taking_;
        taking_ = false;
    }
    if (was) GlProgram::SetBuildObserver({});
    changed_.notify_all();
}

PipelineWarmup::Counts PipelineWarmup::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

}  // namespace engine
