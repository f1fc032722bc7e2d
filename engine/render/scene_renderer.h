#pragma once
// Draws the scene as the main camera sees it: the sky as a gradient around
// the camera's background colour, every enabled mesh renderer (material
// colour times renderer colour, main texture with its offset and scale,
// lit by the first directional light plus its ambient; see-through ones
// after the solid ones, far to near), trails as ribbons facing the camera,
// and particles as camera-facing soft quads. Distant geometry fades into
// the horizon colour so depth reads at a glance.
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

#include "engine/render/camera_view.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh_cache.h"

namespace engine {

class Material;
class MeshRenderer;
class ParticleSystem;
class TextureCache;
class TrailRenderer;

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool Init(TextureCache& textures, std::string* error);
    // Draws into the bound target of `width` × `height` pixels.
    void Draw(int width, int height);

    const CameraView& view() const { return view_; }
    int lastMeshDraws() const { return meshDraws_; }
    int lastEffectVertices() const { return static_cast<int>(effectVertices_.size()); }
    MeshCache& meshes() { return meshes_; }

private:
    struct MeshDraw {
        const MeshRenderer* renderer;
        const GpuMesh* mesh;
        Color color;
        float depth;
    };
    struct EffectVertex {
        float x, y, z, u, v;
        float r, g, b, a;
    };

    void DrawSky(int width, int height);
    void CollectRenderers(float now);
    void DrawMesh(const MeshDraw& draw);
    void BuildTrail(const TrailRenderer& trail, float now);
    void BuildParticles(const ParticleSystem& system);
    void PushEffectQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color ca, Color cb, float vA, float vB);
    void DrawEffects(size_t first, size_t count, bool soft);

    TextureCache* textures_ = nullptr;
    MeshCache meshes_;
    GlProgram sky_, lit_, effects_;
    struct {
        int invViewProjection = -1, zenith = -1, horizon = -1, ground = -1, orthographic = -1;
    } skyUniforms_;
    struct {
        int model = -1, viewProjection = -1, normalMatrix = -1, color = -1, emission = -1, uvTransform = -1,
            lit = -1, lightDirection = -1, lightColor = -1, ambient = -1, edgeColor = -1, edgeWidth = -1,
            cameraPosition = -1, fogColor = -1, fogRange = -1;
    } litUniforms_;
    struct {
        int viewProjection = -1, soft = -1;
    } effectUniforms_;
    struct {
        int emission = 0, edgeColor = 0, edgeWidth = 0;
    } properties_;
    unsigned skyVao_ = 0;
    unsigned effectVao_ = 0, effectVbo_ = 0;
    size_t effectCapacity_ = 0;

    CameraView view_;
    glm::vec3 horizon_{1.0f};
    std::vector<MeshDraw> opaque_, transparent_;
    std::vector<EffectVertex> effectVertices_;
    size_t trailVertexCount_ = 0;
    int meshDraws_ = 0;
};

}  // namespace engine
