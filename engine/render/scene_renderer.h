#pragma once
// Draws the scene as the main camera sees it: the sky as a gradient around
// the camera's background colour, every enabled mesh renderer (material
// colour times renderer colour, main texture with its offset and scale,
// lit by the first directional light plus its ambient; see-through ones
// after the solid ones, far to near), trails as ribbons facing the camera,
// and particles as camera-facing soft quads.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/camera_view.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh_cache.h"

namespace engine {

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
    void Draw(int width, int height);

    const CameraView& view() const { return view_; }
    int lastMeshDraws() const { return meshDraws_; }
    MeshCache& meshes() { return meshes_; }

private:
    struct MeshDraw {
        const MeshRenderer* renderer;
        const GpuMesh* mesh;
        float depth;
    };
    struct EffectVertex {
        float x, y, z, u, v;
        float r, g, b, a;
    };

    void DrawSky();
    void CollectMeshes();
    void DrawMesh(const MeshDraw& draw);
    void BuildTrail(const TrailRenderer& trail, float now);
    void BuildParticles(const ParticleSystem& system);
    void DrawEffects(size_t first, size_t count, bool soft);

    TextureCache* textures_ = nullptr;
    MeshCache meshes_;
    GlProgram sky_, lit_, effects_;
    struct {
        int invViewProjection = -1, cameraPosition = -1, background = -1;
    } skyUniforms_;
    struct {
        int model = -1, viewProjection = -1, normalMatrix = -1, color = -1, uvTransform = -1, lit = -1,
            lightDirection = -1, lightColor = -1, ambient = -1;
    } litUniforms_;
    struct {
        int viewProjection = -1, soft = -1;
    } effectUniforms_;
    unsigned skyVao_ = 0;
    unsigned effectVao_ = 0, effectVbo_ = 0;
    size_t effectCapacity_ = 0;

    CameraView view_;
    std::vector<MeshDraw> opaque_, transparent_;
    std::vector<EffectVertex> effectVertices_;
    std::vector<const ParticleSystem*> particleSystems_;
    int meshDraws_ = 0;
};

}  // namespace engine
