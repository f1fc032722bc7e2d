/*
 * Draws one frame of the active scene with OpenGL in two calls. DrawShadows reads camera and
 * lighting, sorts renderers into opaque, transparent and caster lists, packs their matrices and
 * colours into instances_, and fills the shadow map when it is in use. DrawWorld then draws opaque
 * runs, ground, sky and see-through things from those lists. Init must succeed first. The lists
 * point at renderers, materials and meshes, so these must stay alive between the two calls.
 * litInUse_, boundMaterial_, boundVao_ and facing_ mirror GL state and must be kept in step with
 * it.
 */
#include "engine/render/scene_renderer.h"

#include "engine/render/gl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/camera.h"
#include "engine/camera/camera_rig_service.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_service.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/blob_shadow.h"
#include "engine/graphics/directional_light.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/material.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/render_registry.h"
#include "engine/graphics/shader.h"
#include "engine/render/ground_noise.h"
#include "engine/render/pass_timer.h"
#include "engine/render/scene_shaders.h"
#include "engine/render/sky_pass.h"
#include "engine/render/texture_cache.h"

namespace engine {

namespace {

constexpr size_t kInitialEffectVertices = 16384;
constexpr int kShadowMapSize = 1024;
// Half the side of the square of ground that gets sun shadows, and how
// far ahead of the camera its middle lies.
constexpr float kShadowRadius = 20.0f;
constexpr float kShadowReach = 15.0f;
// How far along the light a shadow is taken to reach from what casts it.
constexpr float kShadowLength = 20.0f;
// The opaque pass draws runs by bands of depth, the nearest this deep and
// each further one twice as deep as the one before.
constexpr float kNearestBand = 8.0f;
// How far past a level of detail's threshold (a share of it) a mesh's
// span must go before the level changes.
constexpr float kDetailMargin = 0.2f;
// Meshes bigger than this (road ribbons, the ground) receive shadows but
// cast none: they lie flat under everything else.
constexpr float kLargestCaster = 40.0f;
// Indexes effectRanges_, where each entry is the first vertex of its kind in effectVertices_ and
// the next entry is its end. With entries 0, 12, 30, 90, 90 the blobs take vertices 0 to 11, the
// ribbons 12 to 29, the spots 30 to 89, and there are no glints. The vertices must therefore be
// pushed in this order.
enum EffectRange { kBlobs = 0, kRibbons = 1, kSpots = 2, kGlints = 3, kEnd = 4 };

glm::vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }
glm::vec3 Vec(Vector3 v) { return {v.x, v.y, v.z}; }

glm::mat4 LocalMatrix(const Transform& t) {
    const Vector3 p = t.localPosition();
    const Quaternion q = t.localRotation();
    const Vector3 s = t.localScale();
    // Translation times rotation times scale: the rotation's columns are stretched by the scale,
    // then the position becomes the last column. The glm::quat constructor takes w first.
    glm::mat4 m = glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
    return m;
}

// The exact world matrix, shear from scaled and rotated parents included.
glm::mat4 LocalToWorld(const Transform& t) {
    // Each parent is multiplied on from the left, so a point passes through its own transform
    // first and the root's last. The whole chain is walked on every call.
    glm::mat4 m = LocalMatrix(t);
    for (const Transform* p = t.parent(); p; p = p->parent()) m = LocalMatrix(*p) * m;
    return m;
}

// How far and which way a shadow is taken to reach from what casts it.
glm::vec3 ShadowSweep(glm::vec3 sunDirection) {
    // The direction need not have unit length. A direction of zero gives no sweep instead of a
    // division by zero.
    const float length = glm::length(sunDirection);
    return length > 1e-6f ? sunDirection * (kShadowLength / length) : glm::vec3(0);
}

// How much a matrix stretches a sphere at most: its longest axis.
float LargestScale(const glm::mat4& m) {
    return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

// Goes by the first five letters of the shader's name. A missing material counts as lit.
bool IsUnlit(const Material* material) {
    return material && material->shader().compare(0, 5, "Unlit") == 0;
}

// Prefers _BaseMap when the material has a slot for it. Otherwise it answers _MainTex without
// checking that such a slot exists, so the caller has to cope with FindSlot returning null.
int MainTextureId(const Material& material) {
    static const int baseMap = Shader::PropertyToID("_BaseMap");
    static const int mainTex = Shader::PropertyToID("_MainTex");
    for (const TextureSlot& slot : material.textures())
        if (slot.id == baseMap) return baseMap;
    return mainTex;
}

const TextureSlot* FindSlot(const Material& material, int id) {
    for (const TextureSlot& slot : material.textures())
        if (slot.id == id) return &slot;
    return nullptr;
}

// The six planes of the view volume, each (normal, distance) facing in.
void FrustumPlanes(const glm::mat4& m, glm::vec4 planes[6]) {
    // A point is inside when x, y and z all lie between -w and w in clip space, so each plane is
    // the matrix's fourth row plus or minus one of the others. glm stores columns; the transpose
    // makes the rows easy to take.
    const glm::mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    // Unit normals make the plane equation give a true distance, which the sphere tests compare
    // with a radius.
    for (int i = 0; i < 6; ++i) planes[i] /= glm::length(glm::vec3(planes[i]));
}

// Smooth value noise tiling every `size` texels, the same on every run.
bool SphereInView(const glm::vec4 planes[6], glm::vec3 centre, float radius) {
    // Errs on the side of drawing: a sphere near a corner of the volume may pass though it lies
    // outside, but one that reaches into the volume is not rejected. At a plane distance of -3 a
    // radius of 2 fails and a radius of 4 passes.
    for (int i = 0; i < 6; ++i)
        if (glm::dot(glm::vec3(planes[i]), centre) + planes[i].w < -radius) return false;
    return true;
}

// Whether a sphere moved from `a` to `b` may cross the view volume: false
// only when both ends lie wholly outside one plane.
bool SweptSphereInView(const glm::vec4 planes[6], glm::vec3 a, glm::vec3 b, float radius) {
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 n(planes[i]);
        if (glm::dot(n, a) + planes[i].w < -radius && glm::dot(n, b) + planes[i].w < -radius) return false;
    }
    return true;
}

// libepoxy looks an entry point up on its first call, allocating as it
// does so: those a warm frame may call for the first time (freeing a mesh
// no longer drawn) are called here, with nothing to do.
void ResolveRareEntryPoints() {
    glDeleteBuffers(0, nullptr);
    glDeleteVertexArrays(0, nullptr);
    glDeleteTextures(0, nullptr);
}

}  // namespace

// Names of zero are skipped. The GL context that made the others must still be current.
SceneRenderer::~SceneRenderer() {
    if (groundVbo_) glDeleteBuffers(1, &groundVbo_);
    if (groundNoise_) glDeleteTextures(1, &groundNoise_);
    if (groundVao_) glDeleteVertexArrays(1, &groundVao_);
    if (effectVbo_) glDeleteBuffers(1, &effectVbo_);
    if (effectVao_) glDeleteVertexArrays(1, &effectVao_);
}

// Compiles the program variants, looks their uniforms up once so that drawing needs no lookups by
// name, and makes the fixed buffers. It returns false at the first program that fails to build,
// and the renderer must not draw after that. The texture cache is kept by pointer and has to
// outlive the renderer.
bool SceneRenderer::Init(TextureCache& textures, std::string* error) {
    using namespace scene_shaders;
    textures_ = &textures;
    if (!sky_.Init(error)) return false;
    for (int pattern = 0; pattern < kGroundPatterns; ++pattern) {
        const std::string fragment = std::string(GroundPatternDefine(pattern)) + kGroundFragment;
        GroundProgram& g = ground_[pattern];
        if (!g.program.Build("ground", kGroundVertex, fragment.c_str(), error)) return false;
        const GlProgram& p = g.program;
        g.viewProjection = p.Uniform("uViewProjection");
        g.centre = p.Uniform("uCentre");
        g.extent = p.Uniform("uExtent");
        g.colorA = p.Uniform("uColorA");
        g.colorB = p.Uniform("uColorB");
        g.time = p.Uniform("uTime");
        g.cameraPosition = p.Uniform("uCameraPosition");
        g.fogColor = p.Uniform("uFogColor");
        g.fogRange = p.Uniform("uFogRange");
        g.light = p.Uniform("uLight");
        p.Use();
        // A sampler's unit is stored in the program, so setting it once is enough. glUniform acts
        // on the program in use, hence the Use just before.
        glUniform1i(p.Uniform("uNoise"), 0);
    }
    for (int flags = 0; flags < kLitVariants; ++flags) {
        // LitVariant sets the shadow flag only together with the lit flag, so this combination is
        // never asked for and its entry in lit_ stays unbuilt.
        if ((flags & kShadowsFlag) && !(flags & kLitFlag)) continue;
        const std::string defines = LitVariantDefines(flags);
        const std::string vertex = defines + kLitVertex, fragment = defines + kLitFragment;
        LitProgram& v = lit_[flags];
        if (!v.program.Build("lit", vertex.c_str(), fragment.c_str(), error)) return false;
        const GlProgram& p = v.program;
        v.viewProjection = p.Uniform("uViewProjection");
        v.shadowMatrix = p.Uniform("uShadowMatrix");
        v.emission = p.Uniform("uEmission");
        v.uvTransform = p.Uniform("uUvTransform");
        v.lightDirection = p.Uniform("uLightDirection");
        v.lightColor = p.Uniform("uLightColor");
        v.ambientSky = p.Uniform("uAmbientSky");
        v.ambientGround = p.Uniform("uAmbientGround");
        v.edgeColor = p.Uniform("uEdgeColor");
        v.edgeWidth = p.Uniform("uEdgeWidth");
        v.cameraPosition = p.Uniform("uCameraPosition");
        v.fogColor = p.Uniform("uFogColor");
        v.fogRange = p.Uniform("uFogRange");
        v.shadowStrength = p.Uniform("uShadowStrength");
        v.instances = p.Uniform("uInstances");
        p.Use();
        glUniform1i(p.Uniform("uTexture"), 0);
        glUniform1i(p.Uniform("uShadowMap"), 1);
    }
    if (!shadow_.Build("shadow", kShadowVertex, kShadowFragment, error)) return false;
    if (!effects_.Build("effects", kEffectVertex, kEffectFragment, error)) return false;

    shadowLightViewProjection_ = shadow_.Uniform("uLightViewProjection");
    shadowInstances_ = shadow_.Uniform("uInstances");
    effectUniforms_ = {effects_.Uniform("uViewProjection"), effects_.Uniform("uSoft")};
    properties_ = {Shader::PropertyToID("_EmissionColor"), Shader::PropertyToID("_EdgeColor"),
                   Shader::PropertyToID("_EdgeWidth")};

    // The vertex array records the layout and the buffer each attribute reads, so drawing effects
    // later needs only effectVao_ bound. The buffer gets its storage in DrawWorld, when there are
    // vertices to upload.
    glGenVertexArrays(1, &effectVao_);
    glGenBuffers(1, &effectVbo_);
    glBindVertexArray(effectVao_);
    glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
    const GLsizei stride = sizeof(EffectVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(EffectVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(EffectVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(EffectVertex, r)));

    // A flat square from -1 to 1 in x and z, with its corners in triangle strip order.
    const float square[] = {-1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0, 1};
    glGenVertexArrays(1, &groundVao_);
    glGenBuffers(1, &groundVbo_);
    glBindVertexArray(groundVao_);
    glBindBuffer(GL_ARRAY_BUFFER, groundVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindVertexArray(0);
    const std::vector<unsigned char> noise = GroundNoise();
    groundNoise_ = CreateTexture(kGroundNoiseSize, kGroundNoiseSize, noise.data(), true);

    // A shadow map that cannot be made is no failure of Init: the renderer goes on with blob
    // shadows.
    if (!shadowMap_.Init(kShadowMapSize)) shadowMode_ = ShadowMode::Blob;
    ResolveRareEntryPoints();

    // Room set aside so that frames within these sizes do not allocate. They are not limits, as
    // the vectors still grow.
    opaque_.reserve(1024);
    casters_.reserve(1024);
    receivers_.reserve(1024);
    runs_.reserve(256);
    transparent_.reserve(128);
    instances_.reserve(2048);
    effectVertices_.reserve(kInitialEffectVertices);
    return true;
}

// Asking for Map when the shadow map is not ready gives Blob. Other modes are taken as they are.
void SceneRenderer::SetShadowMode(ShadowMode mode) {
    shadowMode_ = mode == ShadowMode::Map && !shadowMap_.ready() ? ShadowMode::Blob : mode;
}

// Fills lighting_ for the frame. view_ must be set already: the sun direction is asked for with
// the view's forward vector, and without an environment the sky colours come from the view's
// background.
void SceneRenderer::ReadLighting(const Environment* environment, float farPlane) {
    Lighting& l = lighting_;
    l.farPlane = farPlane;
    if (environment) {
        const Environment& e = *environment;
        l.direction = Vec(e.SunDirection(view_.forward));
        l.color = Rgb(e.sunColor()) * e.sunIntensity();
        l.ambientSky = Rgb(e.ambientSky());
        l.ambientGround = Rgb(e.ambientGround());
        l.zenith = Rgb(e.skyZenith());
        l.horizon = Rgb(e.skyHorizon());
        l.fog = Rgb(e.fogColor());
        l.skyGround = Rgb(e.groundColor());
        // Each distance is held within the one before. With a far plane of 300, a draw distance of
        // 500, a fog end of 400 and a fog start of 350 become 300, 300 and 299. The fog start
        // stays at least 1 below the end, so the fog range never has zero width.
        l.drawDistance = std::min(e.drawDistance(), farPlane);
        l.fogEnd = std::min(e.fogEnd(), l.drawDistance);
        l.fogStart = std::min(e.fogStart(), l.fogEnd - 1.0f);
        l.shadowStrength = e.shadowStrength();
        return;
    }
    // No environment: the sky from the camera's background, the first
    // directional light, no shadows.
    const glm::vec3 base = Rgb(view_.background);
    l.zenith = base * 0.72f;
    l.horizon = glm::mix(base, glm::vec3(1.0f), 0.5f);
    l.fog = l.horizon;
    l.skyGround = glm::mix(l.horizon, base * 0.45f, 0.7f);
    // A far plane of 1000 gives fog from 91 to 260, and a far plane of 100 gives fog from 35 to
    // 100.
    l.fogEnd = std::min(farPlane, 260.0f);
    l.fogStart = l.fogEnd * 0.35f;
    l.drawDistance = farPlane;
    l.shadowStrength = 0.0f;
    const RenderRegistry* registry = Runtime::Current().FindService<RenderRegistry>();
    const DirectionalLight* light = registry ? registry->mainLight() : nullptr;
    if (light) {
        l.direction = Vec(light->direction());
        l.color = Rgb(light->color() * light->intensity());
        // Sky from above, a darker bounce from below.
        l.ambientSky = Rgb(light->ambient());
        l.ambientGround = Rgb(light->ambient()) * 0.4f;
    } else {
        // No light: flat ambient only, bright enough to see shapes.
        l.direction = {0, -1, 0};
        l.color = glm::vec3(0.0f);
        l.ambientSky = l.ambientGround = glm::vec3(1.0f);
    }
}

// First half of a frame. The caller binds the target and sets the viewport beforehand, since both
// are read below and put back after the shadow map is drawn; width and height serve only for the
// aspect ratio. worldPending_ is cleared first, so the early return without a camera leaves
// DrawWorld nothing to do.
void SceneRenderer::DrawShadows(int width, int height) {
    worldPending_ = false;
    meshDraws_ = drawCalls_ = culled_ = 0;
    triangles_ = casterTriangles_ = 0;
    opaque_.clear();
    transparent_.clear();
    casters_.clear();
    instances_.clear();
    effectVertices_.clear();
    std::fill(std::begin(effectRanges_), std::end(effectRanges_), 0);
    shadowsDrawn_ = false;

    Runtime& runtime = Runtime::Current();
    // The rig updates before the camera is read, so that the view holds its result.
    if (CameraRigService* rig = runtime.FindService<CameraRigService>()) rig->UpdateNow();
    const Camera* camera = Camera::main();
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    view_ = camera ? MakeCameraView(*camera, aspect) : CameraView{};
    if (!camera) {
        // Nothing sees the scene: black, as an engine without a camera shows.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Closes the mesh cache's frame here because DrawWorld will return at once. With a camera,
        // DrawWorld closes it.
        meshes_.EndFrame();
        return;
    }
    const RenderRegistry* registry = runtime.FindService<RenderRegistry>();
    // Runs on the first frame that has a registry, and again whenever the active scene's handle
    // changes.
    if (registry && (!prepared_ || runtime.activeScene().handle != preparedScene_))
        PrepareScene(runtime.activeScene().handle, *registry);
    const Environment* environment = registry ? registry->environment() : nullptr;
    environment_ = environment;
    ReadLighting(environment, camera->farClipPlane());
    FrustumPlanes(view_.viewProjection, frustum_);

    const TimeState& time = runtime.time();
    const float now = static_cast<float>(time.time) + time.deltaTime;  // the trail service's clock
    // Blobs go into effectVertices_ before anything else, so their range starts at 0 and ends
    // where the ribbons begin. They need the draw distance that ReadLighting has just set.
    if (shadowMode_ == ShadowMode::Blob && environment) BuildBlobShadows();
    effectRanges_[kRibbons] = effectVertices_.size();
    const bool shadows = shadowMode_ == ShadowMode::Map && environment && lighting_.shadowStrength > 0.0f;
    if (shadows) {
        // The shaded square lies on the ground ahead of the camera.
        glm::vec3 ahead(view_.forward.x, 0.0f, view_.forward.z);
        // Looking straight up or down leaves no level direction, and normalising a zero vector
        // would give NaN, so +z stands in.
        ahead = glm::length(ahead) > 1e-4f ? glm::normalize(ahead) : glm::vec3(0, 0, 1);
        // For a camera at (0, 10, 0) looking along +z the middle is (0, 8, 15).
        const glm::vec3 focus = Vec(view_.position) + ahead * kShadowReach - glm::vec3(0, 2.0f, 0);
        shadowMap_.Fit(lighting_.direction, focus, kShadowRadius);
    }
    // Comes after Fit, because the caster test asks the shadow map what it reaches. Removing
    // casters without receivers then needs all three lists filled.
    CollectRenderers(now, shadows);
    if (shadows) KeepCastersWithReceivers();

    // Copies of one mesh with one material side by side, to draw as one.
    std::sort(opaque_.begin(), opaque_.end(), [](const MeshDraw& a, const MeshDraw& b) {
        return a.mesh != b.mesh ? a.mesh < b.mesh : a.material < b.material;
    });
    // Farthest first, since blending comes out right only over what lies behind and is already
    // drawn.
    std::sort(transparent_.begin(), transparent_.end(),
              [](const MeshDraw& a, const MeshDraw& b) { return a.depth > b.depth; });
    // The mesh alone is enough to group casters, as their material plays no part in the shadow
    // map.
    std::sort(casters_.begin(), casters_.end(), [](const MeshDraw& a, const MeshDraw& b) { return a.mesh < b.mesh; });

    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    // Has to follow the sorts and the removal of casters: a run is drawn from consecutive
    // instances, starting at the index of its first draw.
    BuildInstances();
    Mark(RenderPass::Gather);
    if (shadows) {
        DrawShadowMap();
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        shadowsDrawn_ = true;
        Mark(RenderPass::Shadows);
    }
    worldPending_ = true;
}

// Second half of the frame. The flag is cleared at once, so a second call without a new
// DrawShadows draws nothing. It draws into the framebuffer that is bound, clears its depth but not
// its colour, and leaves blending, culling and the depth test off.
void SceneRenderer::DrawWorld() {
    if (!worldPending_) return;
    worldPending_ = false;
    Runtime& runtime = Runtime::Current();
    const Environment* environment = environment_;
    const TimeState& time = runtime.time();
    const ParticleService* particles = runtime.FindService<ParticleService>();
    // Streaks with the ribbons, then round spots, then glints.
    for (int pass = 0; pass < 3; ++pass) {
        const auto mode = static_cast<ParticleSystemRenderMode>(pass == 0 ? 1 : pass == 1 ? 0 : 2);
        // Recorded before the check for the service, so the ranges hold, if empty, without
        // particles. Pass 0 has no entry to write: its streaks carry on the ribbon range that
        // CollectRenderers began with the trails.
        if (pass > 0) effectRanges_[pass == 1 ? kSpots : kGlints] = effectVertices_.size();
        if (!particles) continue;
        for (const ParticleSystem* system : particles->systems())
            if (system && system->isActiveAndEnabled() && system->particleCount() > 0 &&
                system->renderer().renderMode == mode)
                BuildParticles(*system);
    }
    effectRanges_[kEnd] = effectVertices_.size();

    // glClear leaves the depth buffer alone while the depth mask is off, so the mask goes on
    // first.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    facing_ = Facing::Both;
    glDisable(GL_BLEND);
    ++frameSerial_;  // every variant's frame uniforms are set afresh on first use
    // Nothing remembered from the last frame is relied on, so the first run selects its program
    // and material again.
    litInUse_ = -1;
    boundMaterial_ = nullptr;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMap_.texture());
    glActiveTexture(GL_TEXTURE0);
    // Runs nearest first, so what lies behind fails the depth test before
    // it is shaded; within a band of depth (each twice as deep as the one
    // before), those drawn alike go together, so the driver switches state
    // less often.
    runs_.clear();
    // opaque_ is sorted by mesh and material, so draws alike are neighbours, and each turn takes
    // the run from i up to j.
    for (size_t i = 0; i < opaque_.size();) {
        size_t j = i + 1;
        float nearest = opaque_[i].depth;
        while (j < opaque_.size() && opaque_[j].mesh == opaque_[i].mesh && opaque_[j].material == opaque_[i].material)
            nearest = std::min(nearest, opaque_[j++].depth);
        // Closed shapes show only their fronts: their backs need no setting
        // up. Fronts wind clockwise; a mirroring scale turns them round.
        Facing facing = Facing::Both;
        if (opaque_[i].mesh->closed) {
            size_t mirrored = 0;
            // A negative determinant means the scale mirrors the shape. A run has one winding for
            // all its copies, so a mix of mirrored and plain ones is drawn with both sides
            // showing.
            for (size_t k = i; k < j; ++k) mirrored += glm::determinant(glm::mat3(opaque_[k].model)) < 0.0f ? 1 : 0;
            facing = mirrored == 0 ? Facing::Clockwise : mirrored == j - i ? Facing::CounterClockwise : Facing::Both;
        }
        // A nearest depth of 5 gives band 0, 10 gives 1, 20 gives 1 + floor(log2(2.5)) = 2 and 40
        // gives 3. Depths below zero, from origins behind the camera, fall in band 0 as well.
        const int band = nearest < kNearestBand ? 0 : 1 + static_cast<int>(std::log2(nearest / kNearestBand));
        runs_.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j - i), nearest, band, facing,
                         LitVariant(opaque_[i].material)});
        i = j;
    }
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.facing != b.facing) return a.facing < b.facing;
        if (a.variant != b.variant) return a.variant < b.variant;
        return a.nearest < b.nearest;
    });
    for (const Run& run : runs_) {
        SetFacing(run.facing);
        DrawRun(opaque_[run.first], static_cast<int>(run.count), false);
    }
    SetFacing(Facing::Both);
    // The later passes bind vertex arrays directly, so the remembered one must be dropped here.
    UnbindMesh();
    Mark(RenderPass::Opaque);

    // What nothing covers: the ground, then the sky behind it all.
    if (environment) DrawGround(*environment, static_cast<float>(time.time));
    DrawSky();
    Mark(RenderPass::Background);

    glEnable(GL_BLEND);
    // Colour is mixed by the source's alpha. Alpha itself adds up as source + target * (1 -
    // source), so 0.5 over 0.5 gives 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // See-through things are still tested against depth but write none, so they do not hide one
    // another.
    glDepthMask(GL_FALSE);
    if (!effectVertices_.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
        const size_t bytes = effectVertices_.size() * sizeof(EffectVertex);
        // The buffer only grows, and at least doubles when it does, so a slowly rising count does
        // not reallocate every frame: needing 120 KB with 100 KB in hand makes it 200 KB.
        if (bytes > effectCapacity_) {
            effectCapacity_ = std::max(bytes, effectCapacity_ * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effectCapacity_), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), effectVertices_.data());
    }
    if (effectRanges_[kRibbons] > 0) {
        // Blob shadows lie on the road under the see-through things.
        effects_.Use();
        litInUse_ = -1;
        glUniformMatrix4fv(effectUniforms_.viewProjection, 1, GL_FALSE, glm::value_ptr(view_.viewProjection));
        glBindVertexArray(effectVao_);
        DrawEffects(0, effectRanges_[kRibbons], 1);
        glBindVertexArray(0);
    }

    // A see-through shape shows only its near side, or its far side would
    // blend in twice.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const MeshDraw& d : transparent_) {
        // Fronts wind clockwise; a mirroring scale turns them round.
        glFrontFace(glm::determinant(glm::mat3(d.model)) < 0.0f ? GL_CCW : GL_CW);
        DrawRun(d, 1, false);
    }
    UnbindMesh();
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);

    if (effectRanges_[kEnd] > effectRanges_[kRibbons]) {
        effects_.Use();
        litInUse_ = -1;
        glUniformMatrix4fv(effectUniforms_.viewProjection, 1, GL_FALSE, glm::value_ptr(view_.viewProjection));
        glBindVertexArray(effectVao_);
        // The ribbon range holds trails and streaks together. The three draws share program and
        // buffer and differ only in the value given to uSoft.
        DrawEffects(effectRanges_[kRibbons], effectRanges_[kSpots] - effectRanges_[kRibbons], 0);
        DrawEffects(effectRanges_[kSpots], effectRanges_[kGlints] - effectRanges_[kSpots], 1);
        DrawEffects(effectRanges_[kGlints], effectRanges_[kEnd] - effectRanges_[kGlints], 2);
        glBindVertexArray(0);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    Mark(RenderPass::SeeThrough);
    meshes_.EndFrame();
}

// Hands the mesh of each mesh renderer in the registry to the cache, disabled renderers included,
// whereas CollectRenderers asks only for those of enabled ones.
void SceneRenderer::PrepareScene(int scene, const RenderRegistry& registry) {
    prepared_ = true;
    preparedScene_ = scene;
    meshes_.ForgetPrepared();
    for (const Renderer* r : registry.renderers())
        if (const auto* meshRenderer = dynamic_cast<const MeshRenderer*>(r); meshRenderer && meshRenderer->mesh())
            meshes_.Prepare(*meshRenderer->mesh());
}

void SceneRenderer::Mark(RenderPass pass) {
    if (passTimer_) passTimer_->Mark(pass);
}

// Draws the casters with the light's matrix. Runs go by mesh alone, and DrawRun binds no material
// here. casters_ must be sorted by mesh and have its instances built.
void SceneRenderer::DrawShadowMap() {
    shadowMap_.Begin();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth a little away from the light, and further on steep slopes, so that a
    // lit surface does not shade itself.
    glPolygonOffset(1.5f, 3.0f);
    shadow_.Use();
    litInUse_ = -1;
    glUniformMatrix4fv(shadowLightViewProjection_, 1, GL_FALSE, glm::value_ptr(shadowMap_.lightViewProjection()));
    for (size_t i = 0; i < casters_.size();) {
        size_t j = i + 1;
        while (j < casters_.size() && casters_[j].mesh == casters_[i].mesh) ++j;
        DrawRun(casters_[i], static_cast<int>(j - i), true);
        i = j;
    }
    UnbindMesh();
    glDisable(GL_POLYGON_OFFSET_FILL);
    shadowMap_.End();
}

void SceneRenderer::DrawSky() {
    const Lighting& l = lighting_;
    SkyColors colors;
    colors.zenith = l.zenith;
    colors.horizon = l.horizon;
    colors.ground = l.skyGround;
    colors.toSun = -l.direction;
    colors.sunColor = l.color;
    // Below the ground's far edge, the ground (drawn already) covers all:
    // within the circle its square holds and the far plane leaves whole.
    float coveredBelow = -1.6f;
    if (environment_ && !view_.orthographic) {
        const float height = view_.position.y - environment_->groundHeight();
        // The distance over the ground at which a point is as far from the eye as the far plane: a
        // far plane of 500 seen from a height of 300 gives sqrt(250000 - 90000) = 400. The max
        // keeps the root defined when the height exceeds the far plane.
        const float whole = std::sqrt(std::max(l.farPlane * l.farPlane - height * height, 0.0f));
        // The factor 0.95 and the 0.01 taken off both shrink the part counted as covered, so that
        // sky and ground overlap a little at the edge.
        coveredBelow = GroundCoveredBelow(height, std::min(l.drawDistance, whole) * 0.95f) - 0.01f;
    }
    sky_.Draw(view_, colors, coveredBelow);
    // The sky is drawn with another program, so the next lit draw has to select its own again.
    litInUse_ = -1;
}

// The program gets the camera's x and z as the centre and the draw distance as the extent, so the
// square travels with the view. Texture unit 0 must be the active one, as DrawWorld leaves it.
void SceneRenderer::DrawGround(const Environment& e, float time) {
    const Lighting& l = lighting_;
    const int pattern = static_cast<int>(e.groundPattern());
    // A pattern number outside the built programs falls back to entry 1.
    const GroundProgram& g = ground_[pattern >= 0 && pattern < scene_shaders::kGroundPatterns ? pattern : 1];
    g.program.Use();
    litInUse_ = -1;
    glDepthMask(GL_TRUE);
    glUniformMatrix4fv(g.viewProjection, 1, GL_FALSE, glm::value_ptr(view_.viewProjection));
    glUniform3f(g.centre, view_.position.x, e.groundHeight(), view_.position.z);
    glUniform1f(g.extent, l.drawDistance);
    const Color a = e.groundColor(), b = e.groundColor2();
    glUniform3f(g.colorA, a.r, a.g, a.b);
    glUniform3f(g.colorB, b.r, b.g, b.b);
    glUniform1f(g.time, time);
    glUniform3f(g.cameraPosition, view_.position.x, view_.position.y, view_.position.z);
    glUniform3f(g.fogColor, l.fog.x, l.fog.y, l.fog.z);
    glUniform2f(g.fogRange, l.fogStart, l.fogEnd);
    // The ground faces straight up, so the sun counts by how steeply it falls: all of it for a
    // direction of (0, -1, 0), half for a y of -0.5, and none when it points upwards.
    const glm::vec3 light = l.ambientSky + l.color * std::max(-l.direction.y, 0.0f);
    glUniform3f(g.light, light.x, light.y, light.z);
    glBindTexture(GL_TEXTURE_2D, groundNoise_);
    glBindVertexArray(groundVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

// Walks the renderers once. Trails turn into effect vertices straight away; meshes turn into draws
// in opaque_ or transparent_, in casters_, or in both. A mesh out of view can still be a caster,
// as its shadow may fall into view.
void SceneRenderer::CollectRenderers(float now, bool shadows) {
    const RenderRegistry* registry = Runtime::Current().FindService<RenderRegistry>();
    if (!registry) return;
    const glm::vec3 eye = Vec(view_.position);
    const glm::vec3 shadowReach = ShadowSweep(lighting_.direction);
    for (const Renderer* r : registry->renderers()) {
        if (!r || !r->isActiveAndEnabled()) continue;
        if (const auto* trail = dynamic_cast<const TrailRenderer*>(r)) {
            BuildTrail(*trail, now);
            continue;
        }
        const auto* meshRenderer = dynamic_cast<const MeshRenderer*>(r);
        if (!meshRenderer || !meshRenderer->mesh()) continue;
        const GpuMesh* gpu = meshes_.Get(*meshRenderer->mesh());
        if (!gpu) continue;
        const Material* material = meshRenderer->sharedMaterial();
        // The colours multiply, so white leaves the other one unchanged, and an alpha of zero in
        // either skips the mesh.
        const Color color = (material ? material->color() : Color::white()) * meshRenderer->color();
        if (color.a <= 0.0f) continue;
        const glm::mat4 model = LocalToWorld(*meshRenderer->transform());
        // The mesh's bounds become a sphere in the world. Where the axes are scaled unevenly, the
        // longest one sets the radius.
        const glm::vec3 centre = glm::vec3(model * glm::vec4(gpu->centre[0], gpu->centre[1], gpu->centre[2], 1.0f));
        const float scale = LargestScale(model);
        const float radius = gpu->radius * scale;
        // Alpha from 0.999 up counts as solid, so a rounding error does not move a solid mesh to
        // the blended pass.
        const bool seeThrough = color.a < 0.999f;
        const bool inView =
            glm::length(centre - eye) - radius <= lighting_.drawDistance && SphereInView(frustum_, centre, radius);
        // What can throw a shadow into the shaded square: solid, lit, not
        // too big, and in view or with a shadow that may reach it.
        const bool caster =
            shadows && !seeThrough && radius <= kLargestCaster && !IsUnlit(material) &&
            shadowMap_.Reaches(centre, radius) &&
            (inView || SweptSphereInView(frustum_, centre, centre + shadowReach, radius));
        // Counts the meshes out of view, those kept as casters included.
        if (!inView) ++culled_;
        if (!inView && !caster) continue;
        // Depth is measured along the view direction from the object's origin, not from the centre
        // of its bounds.
        const Vector3 offset = meshRenderer->transform()->position() - view_.position;
        MeshDraw draw{meshRenderer, gpu,   material, color, Vector3::Dot(offset, view_.forward),
                      model,        0,     centre,   radius};
        const Mesh& mesh = *meshRenderer->mesh();
        MeshRenderer::DrawnDetail& drawn = meshRenderer->drawnDetail();
        // The chosen levels stay on the renderer from frame to frame. Another mesh makes them
        // void, and -1 tells Detail to pick afresh.
        if (drawn.mesh != &mesh) drawn = {&mesh, -1, -1};
        if (inView) {
            // How much of the view's height the bounds span.
            const float share = view_.orthographic
                                    ? radius * view_.projection[1][1]
                                    : radius * view_.projection[1][1] / std::max(glm::length(centre - eye), 1e-3f);
            // With a 90 degree vertical field of view projection[1][1] is 1, so a radius of 2 at a
            // distance of 10 gives a share of 0.2. An orthographic view leaves distance out.
            draw.mesh = Detail(mesh, gpu, share, drawn.view);
            (seeThrough ? transparent_ : opaque_).push_back(draw);
        }
        if (caster) {
            // Against the map's whole side: a soft, part-strength shadow
            // reads the same a level coarser than the view would take.
            draw.mesh = Detail(mesh, gpu, radius / (2.0f * shadowMap_.radius()), drawn.shadow);
            // The view's list already holds its own copy with its own level of detail, so changing
            // draw.mesh for the shadow does not touch that one.
            casters_.push_back(draw);
        }
    }
}

// Drops casters whose shadow would fall on no drawn mesh. The drawn lit meshes are turned into
// spheres, and each caster is tried against them until one is met. The ground square is not among
// them, as its program is given no shadow map. It shortens casters_, so it must run before
// BuildInstances.
void SceneRenderer::KeepCastersWithReceivers() {
    receivers_.clear();
    auto receive = [this](const MeshDraw& d) {
        if (IsUnlit(d.material)) return;  // drawn without the shadow map
        // A mesh without clusters gives one sphere. One with clusters gives a sphere for each,
        // since the single sphere around a long road would take in shadows far away from it.
        if (d.mesh->clusters.empty()) {
            receivers_.push_back({d.centre, d.radius, d.renderer});
            return;
        }
        const glm::mat4& m = d.model;
        const float scale = LargestScale(m);
        for (const GpuMesh::Cluster& c : d.mesh->clusters)
            receivers_.push_back({glm::vec3(m * glm::vec4(c.centre[0], c.centre[1], c.centre[2], 1.0f)),
                                  c.radius * scale, d.renderer});
    };
    for (const MeshDraw& d : opaque_) receive(d);
    for (const MeshDraw& d : transparent_) receive(d);
    const glm::vec3 reach = ShadowSweep(lighting_.direction);
    const float reachSquared = glm::dot(reach, reach);
    // A caster's shadow lies in the capsule its sphere sweeps along the
    // light; it shows only where that meets something that takes it.
    auto shades = [&](const MeshDraw& caster) {
        for (const Sphere& r : receivers_) {
            // A mesh does not count as its own receiver.
            if (r.renderer == caster.renderer) continue;
            const glm::vec3 to = r.centre - caster.centre;
            // t tells how far along the sweep the point nearest to the receiver lies. With a reach
            // of (0, -20, 0) and a receiver at (1, -10, 0) from the caster, t is 200 / 400 = 0.5
            // and the gap is (1, 0, 0). Radii of 1 and 0.5 then touch, since 1 <= 1.5 * 1.5.
            const float t = reachSquared > 0.0f ? std::clamp(glm::dot(to, reach) / reachSquared, 0.0f, 1.0f) : 0.0f;
            const glm::vec3 gap = to - reach * t;
            const float touch = caster.radius + r.radius;
            if (glm::dot(gap, gap) <= touch * touch) return true;
        }
        return false;
    };
    casters_.erase(std::remove_if(casters_.begin(), casters_.end(), [&](const MeshDraw& c) { return !shades(c); }),
                   casters_.end());
}

// Picks a level of detail for share and stores it in level, which the caller keeps between frames:
// 0 is the full mesh and n is lods[n - 1]. A level once chosen changes only when share is past a
// threshold by the margin, so a mesh hovering at a threshold does not flicker between two shapes.
// The full mesh is returned when the cache gives nothing for the chosen level.
const GpuMesh* SceneRenderer::Detail(const Mesh& mesh, const GpuMesh* full, float share, int8_t& level) {
    // The level each threshold picks with the thresholds scaled by `k`.
    auto levelAt = [&](float k) {
        int chosen = 0;
        for (const MeshLod& lod : mesh.lods) {
            // Stops at the first level not reached, so lods must run from the highest screenHeight
            // to the lowest.
            if (!lod.mesh || !(share < lod.screenHeight * k)) break;
            ++chosen;
        }
        return chosen;
    };
    // With one threshold at 0.5, finest becomes 1 below a share of 0.4 and coarsest becomes 1
    // below 0.6. At 0.45 the bounds are 0 and 1, so the old level stays; at 0.3 both are 1, and at
    // 0.7 both are 0.
    const int finest = levelAt(1.0f - kDetailMargin), coarsest = levelAt(1.0f + kDetailMargin);
    level = static_cast<int8_t>(level < 0 ? levelAt(1.0f) : std::clamp<int>(level, finest, coarsest));
    const GpuMesh* gpu = level > 0 ? meshes_.Get(*mesh.lods[static_cast<size_t>(level) - 1].mesh) : nullptr;
    return gpu ? gpu : full;
}

// Packs the three lists one after another in their sorted order, and each draw notes where its
// copy went. Sorting or erasing after this would break the runs, which read consecutive entries.
void SceneRenderer::BuildInstances() {
    auto add = [this](MeshDraw& d) {
        d.instance = static_cast<uint32_t>(instances_.size());
        Instance in;
        // glm is indexed by column first, so this lays the matrix out as three rows of four. The
        // fourth row is 0, 0, 0, 1 for these matrices and is left out, so that matrix and colour
        // fit in 16 floats.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column) in.rows[row * 4 + column] = d.model[column][row];
        in.color[0] = d.color.r, in.color[1] = d.color.g, in.color[2] = d.color.b, in.color[3] = d.color.a;
        instances_.push_back(in);
    };
    for (MeshDraw& d : opaque_) add(d);
    for (MeshDraw& d : transparent_) add(d);
    for (MeshDraw& d : casters_) add(d);
}

// Turns a material into an index into lit_. The shadow flag depends on shadowsDrawn_, so the
// answer holds only once DrawShadows has finished.
int SceneRenderer::LitVariant(const Material* material) const {
    using namespace scene_shaders;
    int flags = IsUnlit(material) ? 0 : kLitFlag;
    if ((flags & kLitFlag) && shadowsDrawn_) flags |= kShadowsFlag;
    // An edge width that is missing, zero, negative or not finite picks the variant without edges.
    if (material && material->HasProperty(properties_.edgeWidth)) {
        const float width = material->GetFloat(properties_.edgeWidth);
        if (std::isfinite(width) && width > 0.0f) flags |= kEdgeFlag;
    }
    return flags;
}

// Uniform values belong to a program, so what was set for a material in the last variant is not
// present in this one. That is why boundMaterial_ is forgotten here and BindMaterial sets
// everything again.
void SceneRenderer::UseLit(int variant) {
    if (variant == litInUse_) return;
    LitProgram& v = lit_[variant];
    v.program.Use();
    litInUse_ = variant;
    boundMaterial_ = nullptr;
    if (v.frameSet != frameSerial_) SetLitFrameUniforms(v);
}

// What stays the same for every draw of the frame, set once a frame in
// each variant the frame uses.
void SceneRenderer::SetLitFrameUniforms(LitProgram& v) {
    const Lighting& l = lighting_;
    // Marked with the frame's serial number, so UseLit comes back here only after DrawWorld has
    // counted it up.
    v.frameSet = frameSerial_;
    glUniformMatrix4fv(v.viewProjection, 1, GL_FALSE, glm::value_ptr(view_.viewProjection));
    glUniformMatrix4fv(v.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMap_.shadowMatrix()));
    glUniform1f(v.shadowStrength, l.shadowStrength);
    glUniform3f(v.lightDirection, l.direction.x, l.direction.y, l.direction.z);
    glUniform3f(v.lightColor, l.color.x, l.color.y, l.color.z);
    glUniform3f(v.ambientSky, l.ambientSky.x, l.ambientSky.y, l.ambientSky.z);
    glUniform3f(v.ambientGround, l.ambientGround.x, l.ambientGround.y, l.ambientGround.z);
    glUniform3f(v.cameraPosition, view_.position.x, view_.position.y, view_.position.z);
    glUniform3f(v.fogColor, l.fog.x, l.fog.y, l.fog.z);
    glUniform2f(v.fogRange, l.fogStart, l.fogEnd);
}

// Selects the variant and sets what differs between materials. Every value has a default first, so
// a missing material gets the white texture, no emission and no edge; the colour itself comes with
// the instance.
void SceneRenderer::BindMaterial(const MeshDraw& draw) {
    const Material* material = draw.material;
    const int variant = LitVariant(material);
    if (variant == litInUse_ && material == boundMaterial_) return;  // set by the run before
    UseLit(variant);
    boundMaterial_ = material;
    const LitProgram& v = lit_[litInUse_];
    unsigned texture = textures_->white();
    Vector2 scale{1, 1}, offset{};
    Color emission = Color::black(), edge = Color::clear();
    float edgeWidth = 0.0f;
    if (material) {
        if (const TextureSlot* slot = FindSlot(*material, MainTextureId(*material))) {
            texture = textures_->Get("textures", slot->texture);
            scale = slot->scale;
            offset = slot->offset;
        }
        if (material->HasProperty(properties_.emission)) emission = material->GetColor(properties_.emission);
        if (material->HasProperty(properties_.edgeWidth)) {
            edgeWidth = material->GetFloat(properties_.edgeWidth);
            // A material with an edge width but no edge colour gets a white edge.
            edge = material->HasProperty(properties_.edgeColor) ? material->GetColor(properties_.edgeColor)
                                                                : Color::white();
        }
    }
    glUniform4f(v.uvTransform, scale.x, scale.y, offset.x, offset.y);
    glUniform3f(v.emission, emission.r, emission.g, emission.b);
    glUniform4f(v.edgeColor, edge.r, edge.g, edge.b, edge.a);
    // The check for a finite width comes first because std::clamp would hand a NaN through.
    glUniform1f(v.edgeWidth, std::isfinite(edgeWidth) ? std::clamp(edgeWidth, 0.0f, 0.5f) : 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Draws count copies of one mesh, whose instances start at first.instance and lie side by side.
// With depthOnly set no material is bound, so the caller must have the shadow program in use, and
// only casterTriangles_ goes up among the counters.
void SceneRenderer::DrawRun(const MeshDraw& first, int count, bool depthOnly) {
    using scene_shaders::kInstancesPerBatch;
    if (!depthOnly) BindMaterial(first);
    const GpuMesh& mesh = *first.mesh;
    if (mesh.vao != boundVao_) {
        glBindVertexArray(mesh.vao);
        boundVao_ = mesh.vao;
    }
    // BindMaterial has just made litInUse_ a valid index for the lit case.
    const int location = depthOnly ? shadowInstances_ : lit_[litInUse_].instances;
    static_assert(sizeof(Instance) == 16 * sizeof(float), "four vectors a copy");
    long long triangles = 0;
    if (count == 1 && !mesh.clusters.empty()) {
        // One large mesh: only the clusters that can show, in as few
        // calls as their order allows.
        glUniform4fv(location, 4, instances_[first.instance].rows);
        const glm::mat4& m = first.model;
        const float scale = LargestScale(m);
        const glm::vec3 eye = Vec(view_.position);
        // A single cluster left out between two drawn ones costs less drawn
        // than a call of its own.
        constexpr int kLongestGap = MeshCache::kClusterTriangles * 3;
        // from is the first index of the call being gathered, indices its length so far, and gap
        // the number of indices skipped since its last visible cluster.
        int from = 0, indices = 0, gap = 0;
        auto flush = [&] {
            if (indices == 0) return;
            glDrawElementsInstanced(GL_TRIANGLES, indices, GL_UNSIGNED_INT,
                                    reinterpret_cast<void*>(static_cast<size_t>(from) * sizeof(uint32_t)), 1);
            if (!depthOnly) ++drawCalls_;
            triangles += indices / 3;
            indices = 0;
        };
        for (const GpuMesh::Cluster& c : mesh.clusters) {
            const glm::vec3 centre = glm::vec3(m * glm::vec4(c.centre[0], c.centre[1], c.centre[2], 1.0f));
            const float radius = c.radius * scale;
            const bool shows = depthOnly ? shadowMap_.Reaches(centre, radius)
                                         : glm::length(centre - eye) - radius <= lighting_.drawDistance &&
                                               SphereInView(frustum_, centre, radius);
            if (!shows) {
                gap += c.indexCount;
                continue;
            }
            // Joining draws the hidden gap too, and counts on clusters lying one after another in
            // the index buffer. Say each has 300 indices and the limit is 300: with the second of
            // three hidden, one call draws 900; with two hidden in a row, flush ends the call and
            // another begins.
            if (indices > 0 && gap <= kLongestGap) {
                indices += gap;
            } else {
                flush();
                from = c.firstIndex;
            }
            indices += c.indexCount;
            gap = 0;
        }
        // No later cluster follows to send off the last gathered call.
        flush();
    } else {
        // The uniform array is filled at most kInstancesPerBatch copies at a time, so a longer run
        // is split: at 64 a batch, 150 copies would go as 64, 64 and 22.
        for (int done = 0; done < count; done += kInstancesPerBatch) {
            const int batch = std::min(kInstancesPerBatch, count - done);
            const Instance& from = instances_[first.instance + static_cast<uint32_t>(done)];
            glUniform4fv(location, batch * 4, from.rows);
            glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, batch);
            if (!depthOnly) ++drawCalls_;
        }
        triangles = static_cast<long long>(mesh.indexCount / 3) * count;
    }
    if (depthOnly) {
        casterTriangles_ += triangles;
    } else {
        meshDraws_ += count;
        triangles_ += triangles;
    }
}

// Touches only the GL state that differs from facing_, which must match the real state on entry;
// DrawWorld sets both by hand before its first run. Back faces are the ones culled, so the front
// winding decides which side shows.
void SceneRenderer::SetFacing(Facing facing) {
    if (facing == facing_) return;
    if (facing == Facing::Both) {
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);  // as the other passes expect
    } else {
        if (facing_ == Facing::Both) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        glFrontFace(facing == Facing::Clockwise ? GL_CW : GL_CCW);
    }
    facing_ = facing;
}

// Clears the remembered array along with the binding. With only the binding cleared, the next
// DrawRun of the same mesh would skip its bind and draw without a vertex array.
void SceneRenderer::UnbindMesh() {
    glBindVertexArray(0);
    boundVao_ = 0;
}

// Adds the quad as two triangles, a-b-c and a-c-d, which makes six vertices and needs no index
// buffer. The corners must go round the quad in order, or the triangles would overlap.
void SceneRenderer::PushEffectQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color ca, Color cb, float vA,
                                   float vB) {
    // a-b at one end (colour ca, texture row vA), d-c at the other.
    const EffectVertex va{a.x, a.y, a.z, vA, 0, ca.r, ca.g, ca.b, ca.a};
    const EffectVertex vb{b.x, b.y, b.z, vA, 1, ca.r, ca.g, ca.b, ca.a};
    const EffectVertex vc{c.x, c.y, c.z, vB, 1, cb.r, cb.g, cb.b, cb.a};
    const EffectVertex vd{d.x, d.y, d.z, vB, 0, cb.r, cb.g, cb.b, cb.a};
    effectVertices_.push_back(va);
    effectVertices_.push_back(vb);
    effectVertices_.push_back(vc);
    effectVertices_.push_back(va);
    effectVertices_.push_back(vc);
    effectVertices_.push_back(vd);
}

// Lays a ribbon of quads along the trail's points, turned to face the camera. Neighbouring quads
// share an edge, so no crack opens between them.
void SceneRenderer::BuildTrail(const TrailRenderer& trail, float now) {
    const int count = trail.positionCount();
    // The negated test also turns away a NaN time, and it keeps the division in age from dividing
    // by zero.
    if (count < 1 || !(trail.time() > 0.0f)) return;
    const Material* material = trail.sharedMaterial();
    const Color tint = material ? material->color() : Color::white();
    // Points oldest first, then the object itself while it lays new ones,
    // so the ribbon reaches all the way to it.
    const bool head = trail.emitting();
    const int total = count + (head ? 1 : 0);
    if (total < 2) return;
    auto point = [&](int i) { return i < count ? trail.GetPosition(i) : trail.transform()->position(); };
    // In a trail of 2 seconds, a point born at 9.5 has age (10 - 9.5) / 2 = 0.25 at time 10. The
    // head has age 0, as the newest point.
    auto age = [&](int i) {
        return i < count ? std::clamp((now - trail.GetPoint(i).birthTime) / trail.time(), 0.0f, 1.0f) : 0.0f;
    };
    Vector3 previousLeft{}, previousRight{};
    Color previousColor{};
    for (int i = 0; i < total; ++i) {
        const Vector3 p = point(i);
        // The direction runs from the point before to the point after, which evens out corners. At
        // either end the point itself stands in for the missing neighbour.
        const Vector3 along = point(std::min(i + 1, total - 1)) - point(std::max(i - 1, 0));
        Vector3 side = Vector3::Cross(along, view_.position - p);
        const float length = side.magnitude();
        // The cross product vanishes when the points coincide or the ribbon runs straight at the
        // camera. The view's right vector then gives it a side.
        side = length > 1e-6f ? side / length : view_.right;
        const float a = age(i);
        const Vector3 half = side * (trail.WidthAt(a) * 0.5f);
        const Color color = trail.ColorAt(a) * tint;
        const Vector3 left = p - half, right = p + half;
        if (i > 0) PushEffectQuad(previousLeft, previousRight, right, left, previousColor, color, 0.0f, 1.0f);
        previousLeft = left;
        previousRight = right;
        previousColor = color;
    }
}

// Adds one quad in world space for each particle that can be seen. DrawWorld calls it for a system
// in the pass that matches its render mode, so the vertices land in the right range.
void SceneRenderer::BuildParticles(const ParticleSystem& system) {
    const Vector3 right = view_.right, up = view_.up;
    const ParticleSystem::RendererModule& look = system.renderer();
    for (const Particle& p : system.particles()) {
        if (p.size <= 0.0f) continue;
        const Vector3 centre = system.WorldPosition(p);
        // Fade out over the last third of the particle's life.
        const float life = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
        Color c = p.color;
        // At 80% of its life a particle keeps (1 - 0.8) * 3 = 0.6 of its alpha. A lifetime of zero
        // counts as already over, so such a particle is skipped.
        c.a *= std::clamp((1.0f - life) * 3.0f, 0.0f, 1.0f);
        if (c.a <= 0.0f) continue;
        if (look.renderMode == ParticleSystemRenderMode::Stretch) {
            // A streak along its motion, as wide as the particle.
            const Vector3 velocity = system.WorldVelocity(p);
            const float speed = velocity.magnitude();
            const Vector3 along = speed > 1e-4f ? velocity / speed : view_.forward;
            // A size of 0.2, a lengthScale of 1, a velocityScale of 0.1 and a speed of 8 give 0.2
            // + 0.8 = 1.
            const float length = p.size * look.lengthScale + speed * look.velocityScale;
            Vector3 side = Vector3::Cross(along, view_.position - centre);
            // A streak pointing straight at the camera has no side of its own, so the view's right
            // vector is used.
            side = side.sqrMagnitude() > 1e-10f ? side.normalized() * (p.size * 0.5f) : right * (p.size * 0.5f);
            const Vector3 head = centre + along * (length * 0.5f), tail = centre - along * (length * 0.5f);
            Color faded = c;
            faded.a = 0.0f;
            // The tail end has zero alpha and the head the full colour, so the streak fades out
            // behind the particle.
            PushEffectQuad(tail - side, tail + side, head + side, head - side, faded, c, 0.0f, 1.0f);
            continue;
        }
        const Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        PushEffectQuad(centre - r - u, centre - r + u, centre + r + u, centre + r - u, c, c, 0.0f, 1.0f);
    }
}

// Adds a level black square for each blob within the draw distance. Must run before anything else
// fills effectVertices_, since the blob range starts at vertex 0.
void SceneRenderer::BuildBlobShadows() {
    const RenderRegistry* registry = Runtime::Current().FindService<RenderRegistry>();
    if (!registry) return;
    for (const BlobShadow* blob : registry->blobShadows()) {
        if (!blob || !blob->isActiveAndEnabled()) continue;
        // The lift raises the square off the surface below, because two surfaces at the same depth
        // would flicker through each other.
        const Vector3 p = blob->transform()->position() + Vector3{0.0f, blob->lift(), 0.0f};
        const float r = blob->radius();
        if ((p - view_.position).magnitude() - r > lighting_.drawDistance) continue;
        // The strength becomes the alpha, held between 0 and 1.
        const Color c{0.0f, 0.0f, 0.0f, std::clamp(blob->strength(), 0.0f, 1.0f)};
        PushEffectQuad(p + Vector3{-r, 0, -r}, p + Vector3{-r, 0, r}, p + Vector3{r, 0, r}, p + Vector3{r, 0, -r}, c, c,
                       0.0f, 1.0f);
    }
}

// first and count are numbers of vertices. effects_ must be in use, effectVao_ bound and the
// vertices uploaded before this is called.
void SceneRenderer::DrawEffects(size_t first, size_t count, int soft) {
    if (count == 0) return;
    glUniform1i(effectUniforms_.soft, soft);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

}  // namespace engine
