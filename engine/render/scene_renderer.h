#pragma once
// Draws the scene as the main camera sees it.
//
// With an Environment in force: its sun (placed relative to the view),
// light from the sky and the ground, soft shadows from a shadow map fitted
// around what the camera looks at (or round blob shadows where the map is
// off), the patterned ground beyond everything, fog into the horizon and
// the sky with its sun drawn last behind it all. Without one, the sky is a
// gradient around the camera's background colour, lit by the first
// directional light.
//
// Every enabled mesh renderer is drawn (material colour times renderer
// colour, main texture with its offset and scale), unless it lies beyond
// the draw distance or outside the view, with the mesh's simplest level
// of detail that suits its span of the picture (kept until its span has
// moved a margin past the threshold, so nothing flickers between two).
// Copies of one mesh with one material are drawn together, instanced, in
// one call, nearer runs first (by bands of depth, those drawn alike
// together within a band); of a large mesh only the clusters in view are
// drawn, and of a closed one only the fronts. See-through ones come after
// the solid ones, far to near; then trails as ribbons facing the camera
// and particles as soft spots, streaks or glints. Shadow casters are
// chosen apart, in or out of view, by whether their shadow can fall on
// something drawn that takes it, each with the level of detail its span
// of the shadow map suits. The meshes of a loaded scene are uploaded,
// with their levels of detail, the first frame the scene is drawn, and
// kept while it is active.
//
// Material properties it understands, beside the main colour and texture:
// "_EmissionColor" (added unlit, for things that must stand out),
// "_EdgeColor" with "_EdgeWidth" (a band of that colour along both long
// edges of a strip mesh, in texture units across it), and the shader name
// "Unlit..." for flat colour without light.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/render/camera_view.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh_cache.h"
#include "engine/render/pass_timer.h"
#include "engine/render/shadow_map.h"
#include "engine/render/sky_pass.h"

namespace engine {

class Environment;
class Material;
struct Mesh;
class MeshRenderer;
class ParticleSystem;
class RenderRegistry;
class TextureCache;
class TrailRenderer;

enum class ShadowMode { Map, Blob, Off };

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool Init(TextureCache& textures, std::string* error);
    // Draws into the bound target's viewport, seen at the shape of a
    // `width` × `height` picture.
    void Draw(int width, int height) {
        DrawShadows(width, height);
        DrawWorld();
    }
    // Draw in two halves, for a caller with processor work to do while the
    // driver renders the shadow map: DrawShadows chooses what to draw and
    // draws the shadow map, leaving the target bound as it found it;
    // DrawWorld then draws the scene into that target.
    void DrawShadows(int width, int height);
    void DrawWorld();

    // Map by default; blob shadows when asked for, or when the driver
    // cannot draw into a depth texture.
    void SetShadowMode(ShadowMode mode);
    ShadowMode shadowMode() const { return shadowMode_; }

    // Marks each pass's end on `timer` (which must outlive this); null for none.
    void SetPassTimer(PassTimer* timer) { passTimer_ = timer; }

    const CameraView& view() const { return view_; }
    // Mesh renderers drawn last frame (each copy counts), the draw calls
    // they took, and those left out as too far or out of view.
    int lastMeshDraws() const { return meshDraws_; }
    int lastDrawCalls() const { return drawCalls_; }
    int lastCulled() const { return culled_; }
    // Triangles of the meshes drawn last frame, and of those drawn into
    // the shadow map.
    long long lastTriangles() const { return triangles_; }
    long long lastCasterTriangles() const { return casterTriangles_; }
    int lastEffectVertices() const { return static_cast<int>(effectVertices_.size()); }
    MeshCache& meshes() { return meshes_; }

private:
    struct MeshDraw {
        const MeshRenderer* renderer;
        const GpuMesh* mesh;
        const Material* material;
        Color color;
        float depth;
        glm::mat4 model;
        uint32_t instance;  // first of its run in the instance buffer
        glm::vec3 centre;   // the bounding sphere in the world
        float radius;
    };
    struct Instance {
        float rows[12];  // the model matrix's top three rows
        float color[4];
    };
    struct EffectVertex {
        float x, y, z, u, v;
        float r, g, b, a;
    };
    struct Lighting {
        glm::vec3 direction{0, -1, 0};
        glm::vec3 color{0.0f};
        glm::vec3 ambientSky{1.0f}, ambientGround{1.0f};
        glm::vec3 zenith{0.0f}, horizon{1.0f}, fog{1.0f}, skyGround{0.5f};
        float fogStart = 90.0f, fogEnd = 260.0f;
        float drawDistance = 1e9f;
        float farPlane = 1e9f;
        float shadowStrength = 0.0f;
    };

    void Mark(RenderPass pass);
    // Once a scene is loaded: uploads the mesh of every mesh renderer it
    // has enabled, with its levels of detail, and keeps them while the
    // scene is active, drawn or not.
    void PrepareScene(int scene, const RenderRegistry& registry);
    void ReadLighting(const Environment* environment, float farPlane);
    void DrawSky();
    void DrawGround(const Environment& environment, float time);
    void DrawShadowMap();
    // The meshes in view, and with `shadows` those that cast into the
    // shadow map as fitted.
    void CollectRenderers(float now, bool shadows);
    // Leaves out the casters whose shadow falls on nothing drawn that
    // takes shadows.
    void KeepCastersWithReceivers();
    // The level of detail of `mesh` (uploaded as `full`) for bounds that
    // span `share` of the picture's height, given the level it was drawn
    // with last (-1 for none), which is updated: a level is left only once
    // the share has gone a margin past its threshold.
    const GpuMesh* Detail(const Mesh& mesh, const GpuMesh* full, float share, int8_t& level);
    void BuildInstances();
    void DrawRun(const MeshDraw& first, int count, bool depthOnly);
    void BindMaterial(const MeshDraw& draw);
    void UnbindMesh();
    // Which faces the opaque pass draws: both, or the fronts as wound.
    enum class Facing { Both, Clockwise, CounterClockwise };
    void SetFacing(Facing facing);
    void BuildTrail(const TrailRenderer& trail, float now);
    void BuildParticles(const ParticleSystem& system);
    void BuildBlobShadows();
    void PushEffectQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color ca, Color cb, float vA, float vB);
    void DrawEffects(size_t first, size_t count, int soft);

    TextureCache* textures_ = nullptr;
    PassTimer* passTimer_ = nullptr;
    MeshCache meshes_;
    ShadowMap shadowMap_;
    ShadowMode shadowMode_ = ShadowMode::Map;
    struct LitProgram {
        GlProgram program;
        int viewProjection = -1, shadowMatrix = -1, emission = -1, uvTransform = -1, lightDirection = -1,
            lightColor = -1, ambientSky = -1, ambientGround = -1, edgeColor = -1, edgeWidth = -1,
            cameraPosition = -1, fogColor = -1, fogRange = -1, shadowStrength = -1, instances = -1;
        long long frameSet = -1;  // the frame its frame uniforms were set for
    };
    // The variant a material is drawn with this frame (scene_shaders' flags).
    int LitVariant(const Material* material) const;
    void UseLit(int variant);
    void SetLitFrameUniforms(LitProgram& variant);

    struct GroundProgram {
        GlProgram program;
        int viewProjection = -1, centre = -1, extent = -1, colorA = -1, colorB = -1, time = -1,
            cameraPosition = -1, fogColor = -1, fogRange = -1, light = -1;
    };

    SkyPass sky_;
    GlProgram shadow_, effects_;
    LitProgram lit_[8];
    GroundProgram ground_[5];  // one a pattern
    long long frameSerial_ = 0;
    int preparedScene_ = 0;  // the scene whose meshes are prepared (its handle)
    bool prepared_ = false;
    int litInUse_ = -1;  // the variant bound, -1 after another program
    const Material* boundMaterial_ = nullptr;  // its material's uniforms as set, null for none
    unsigned boundVao_ = 0;
    Facing facing_ = Facing::Both;
    int shadowInstances_ = -1;
    int shadowLightViewProjection_ = -1;
    struct {
        int viewProjection = -1, soft = -1;
    } effectUniforms_;
    struct {
        int emission = 0, edgeColor = 0, edgeWidth = 0;
    } properties_;
    unsigned groundVao_ = 0, groundVbo_ = 0, groundNoise_ = 0;
    unsigned effectVao_ = 0, effectVbo_ = 0;
    size_t effectCapacity_ = 0;

    CameraView view_;
    Lighting lighting_;
    const Environment* environment_ = nullptr;  // between the two halves of Draw
    int target_ = 0, viewport_[4] = {0, 0, 1, 1};
    bool worldPending_ = false;
    glm::vec4 frustum_[6];
    std::vector<MeshDraw> opaque_, transparent_, casters_;
    struct Sphere {
        glm::vec3 centre;
        float radius;
        const MeshRenderer* renderer;
    };
    std::vector<Sphere> receivers_;
    struct Run {
        uint32_t first, count;  // in opaque_
        float nearest;          // depth of its nearest copy
        int band;               // how far off, in bands each twice as deep as the one before
        Facing facing;
        int variant;
    };
    std::vector<Run> runs_;
    std::vector<Instance> instances_;
    std::vector<EffectVertex> effectVertices_;
    size_t effectRanges_[5] = {0, 0, 0, 0, 0};  // blobs, ribbons, spots, glints: where each starts; the end
    int meshDraws_ = 0;
    int drawCalls_ = 0;
    int culled_ = 0;
    long long triangles_ = 0, casterTriangles_ = 0;
    bool shadowsDrawn_ = false;
};

}  // namespace engine
