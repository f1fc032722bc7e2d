#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/camera/camera.h"
#include "engine/camera/camera_rig_service.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_service.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/directional_light.h"
#include "engine/graphics/material.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/render_registry.h"
#include "engine/graphics/shader.h"
#include "engine/render/gl.h"
#include "engine/render/texture_cache.h"

namespace engine {

namespace {

const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    // One triangle over the whole screen.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProjection;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform int uOrthographic;
out vec4 outColor;
void main() {
    float elevation;
    if (uOrthographic != 0) {
        elevation = vNdc.y * 0.5;
    } else {
        vec4 nearPoint = uInvViewProjection * vec4(vNdc, -1.0, 1.0);
        vec4 farPoint = uInvViewProjection * vec4(vNdc, 1.0, 1.0);
        vec3 ray = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
        elevation = ray.y;
    }
    vec3 color = elevation >= 0.0 ? mix(uHorizon, uZenith, pow(clamp(elevation, 0.0, 1.0), 0.55))
                                  : mix(uHorizon, uGround, clamp(-elevation * 3.0, 0.0, 1.0));
    outColor = vec4(color, 1.0);
}
)";

const char* kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec4 uUvTransform;  // scale xy, offset zw
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec2 vMeshUv;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vMeshUv = aUv;
    vUv = aUv * uUvTransform.xy + uUvTransform.zw;
    gl_Position = uViewProjection * world;
}
)";
const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec2 vMeshUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uLit;
uniform vec3 uLightDirection;  // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec4 uEdgeColor;
uniform float uEdgeWidth;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 outColor;
void main() {
    vec4 base = texture(uTexture, vUv) * uColor;
    if (uEdgeWidth > 0.0) {
        float edge = min(vMeshUv.x, 1.0 - vMeshUv.x);
        base.rgb = mix(base.rgb, uEdgeColor.rgb, uEdgeColor.a * (1.0 - smoothstep(uEdgeWidth * 0.8, uEdgeWidth, edge)));
    }
    vec3 toCamera = uCameraPosition - vWorld;
    vec3 color = base.rgb;
    if (uLit != 0) {
        vec3 n = normalize(vNormal);
        if (dot(n, toCamera) < 0.0) n = -n;  // both sides of thin geometry light alike
        float diffuse = max(dot(n, -uLightDirection), 0.0);
        // Sky from above, a darker bounce from below: faces of one shape
        // never shade alike, so edges and corners read.
        vec3 ambient = uAmbient * (0.7 + 0.3 * n.y);
        color = base.rgb * (ambient + uLightColor * diffuse);
    }
    color += uEmission;
    float fog = smoothstep(uFogRange.x, uFogRange.y, length(toCamera));
    outColor = vec4(mix(color, uFogColor, fog), base.a);
}
)";

const char* kEffectVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";
const char* kEffectFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform int uSoft;
out vec4 outColor;
void main() {
    float a;
    if (uSoft != 0) {
        a = 1.0 - smoothstep(0.55, 1.0, length(vUv * 2.0 - 1.0));  // a round spot
    } else {
        float across = abs(vUv.y * 2.0 - 1.0);
        a = 1.0 - across * across * across * across;  // a ribbon soft at its sides
    }
    outColor = vec4(vColor.rgb, vColor.a * a);
}
)";

constexpr size_t kInitialEffectVertices = 16384;

glm::vec3 Rgb(Color c) { return {c.r, c.g, c.b}; }

glm::mat4 LocalMatrix(const Transform& t) {
    const Vector3 p = t.localPosition();
    const Quaternion q = t.localRotation();
    const Vector3 s = t.localScale();
    glm::mat4 m = glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z));
    m[0] *= s.x;
    m[1] *= s.y;
    m[2] *= s.z;
    m[3] = glm::vec4(p.x, p.y, p.z, 1.0f);
    return m;
}

// The exact world matrix, shear from scaled and rotated parents included.
glm::mat4 LocalToWorld(const Transform& t) {
    glm::mat4 m = LocalMatrix(t);
    for (const Transform* p = t.parent(); p; p = p->parent()) m = LocalMatrix(*p) * m;
    return m;
}

bool IsUnlit(const Material* material) {
    return material && material->shader().compare(0, 5, "Unlit") == 0;
}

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

}  // namespace

SceneRenderer::~SceneRenderer() {
    if (effectVbo_) glDeleteBuffers(1, &effectVbo_);
    if (effectVao_) glDeleteVertexArrays(1, &effectVao_);
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
}

bool SceneRenderer::Init(TextureCache& textures, std::string* error) {
    textures_ = &textures;
    if (!sky_.Build("sky", kSkyVertex, kSkyFragment, error)) return false;
    if (!lit_.Build("lit", kLitVertex, kLitFragment, error)) return false;
    if (!effects_.Build("effects", kEffectVertex, kEffectFragment, error)) return false;

    skyUniforms_ = {sky_.Uniform("uInvViewProjection"), sky_.Uniform("uZenith"), sky_.Uniform("uHorizon"),
                    sky_.Uniform("uGround"), sky_.Uniform("uOrthographic")};
    litUniforms_ = {lit_.Uniform("uModel"),          lit_.Uniform("uViewProjection"), lit_.Uniform("uNormalMatrix"),
                    lit_.Uniform("uColor"),          lit_.Uniform("uEmission"),       lit_.Uniform("uUvTransform"),
                    lit_.Uniform("uLit"),            lit_.Uniform("uLightDirection"), lit_.Uniform("uLightColor"),
                    lit_.Uniform("uAmbient"),        lit_.Uniform("uEdgeColor"),      lit_.Uniform("uEdgeWidth"),
                    lit_.Uniform("uCameraPosition"), lit_.Uniform("uFogColor"),       lit_.Uniform("uFogRange")};
    lit_.Use();
    glUniform1i(lit_.Uniform("uTexture"), 0);
    effectUniforms_ = {effects_.Uniform("uViewProjection"), effects_.Uniform("uSoft")};
    properties_ = {Shader::PropertyToID("_EmissionColor"), Shader::PropertyToID("_EdgeColor"),
                   Shader::PropertyToID("_EdgeWidth")};

    glGenVertexArrays(1, &skyVao_);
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
    glBindVertexArray(0);

    opaque_.reserve(512);
    transparent_.reserve(128);
    effectVertices_.reserve(kInitialEffectVertices);
    return true;
}

void SceneRenderer::Draw(int width, int height) {
    meshDraws_ = 0;
    opaque_.clear();
    transparent_.clear();
    effectVertices_.clear();
    trailVertexCount_ = 0;

    Runtime& runtime = Runtime::Current();
    if (CameraRigService* rig = runtime.FindService<CameraRigService>()) rig->UpdateNow();
    const Camera* camera = Camera::main();
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    view_ = camera ? MakeCameraView(*camera, aspect) : CameraView{};
    if (!camera) {
        // Nothing sees the scene: black, as an engine without a camera shows.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        meshes_.EndFrame();
        return;
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    DrawSky(width, height);

    const TimeState& time = runtime.time();
    const float now = static_cast<float>(time.time) + time.deltaTime;  // the trail service's clock
    CollectRenderers(now);
    trailVertexCount_ = effectVertices_.size();
    if (const ParticleService* particles = runtime.FindService<ParticleService>()) {
        for (const ParticleSystem* system : particles->systems())
            if (system && system->isActiveAndEnabled() && system->particleCount() > 0) BuildParticles(*system);
    }

    // Solid first, then see-through far to near over them.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    lit_.Use();
    glUniformMatrix4fv(litUniforms_.viewProjection, 1, GL_FALSE, glm::value_ptr(view_.viewProjection));
    const RenderRegistry* registry = runtime.FindService<RenderRegistry>();
    const DirectionalLight* light = registry ? registry->mainLight() : nullptr;
    if (light) {
        const Vector3 d = light->direction();
        const Color c = light->color() * light->intensity();
        glUniform3f(litUniforms_.lightDirection, d.x, d.y, d.z);
        glUniform3f(litUniforms_.lightColor, c.r, c.g, c.b);
        const Color a = light->ambient();
        glUniform3f(litUniforms_.ambient, a.r, a.g, a.b);
    } else {
        // No light: flat ambient only, bright enough to see shapes.
        glUniform3f(litUniforms_.lightDirection, 0, -1, 0);
        glUniform3f(litUniforms_.lightColor, 0, 0, 0);
        glUniform3f(litUniforms_.ambient, 1.0f, 1.0f, 1.0f);
    }
    glUniform3f(litUniforms_.cameraPosition, view_.position.x, view_.position.y, view_.position.z);
    glUniform3f(litUniforms_.fogColor, horizon_.x, horizon_.y, horizon_.z);
    const float farPlane = camera->farClipPlane();
    const float fogEnd = std::min(farPlane, 260.0f);
    glUniform2f(litUniforms_.fogRange, fogEnd * 0.35f, fogEnd);
    glActiveTexture(GL_TEXTURE0);
    for (const MeshDraw& d : opaque_) DrawMesh(d);

    std::sort(transparent_.begin(), transparent_.end(),
              [](const MeshDraw& a, const MeshDraw& b) { return a.depth > b.depth; });
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // A see-through shape shows only its near side, or its far side would
    // blend in twice.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const MeshDraw& d : transparent_) DrawMesh(d);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);

    if (!effectVertices_.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, effectVbo_);
        const size_t bytes = effectVertices_.size() * sizeof(EffectVertex);
        if (bytes > effectCapacity_) {
            effectCapacity_ = std::max(bytes, effectCapacity_ * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(effectCapacity_), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), effectVertices_.data());
        effects_.Use();
        glUniformMatrix4fv(effectUniforms_.viewProjection, 1, GL_FALSE, glm::value_ptr(view_.viewProjection));
        glBindVertexArray(effectVao_);
        DrawEffects(0, trailVertexCount_, false);
        DrawEffects(trailVertexCount_, effectVertices_.size() - trailVertexCount_, true);
        glBindVertexArray(0);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    meshes_.EndFrame();
}

void SceneRenderer::DrawSky(int width, int height) {
    (void)width;
    (void)height;
    const Color bg = view_.background;
    const glm::vec3 base = Rgb(bg);
    const glm::vec3 zenith = base * 0.72f;
    horizon_ = glm::mix(base, glm::vec3(1.0f), 0.5f);
    const glm::vec3 ground = glm::mix(horizon_, base * 0.45f, 0.7f);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    sky_.Use();
    const glm::mat4 inverse = glm::inverse(view_.viewProjection);
    glUniformMatrix4fv(skyUniforms_.invViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3f(skyUniforms_.zenith, zenith.x, zenith.y, zenith.z);
    glUniform3f(skyUniforms_.horizon, horizon_.x, horizon_.y, horizon_.z);
    glUniform3f(skyUniforms_.ground, ground.x, ground.y, ground.z);
    glUniform1i(skyUniforms_.orthographic, view_.orthographic ? 1 : 0);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

void SceneRenderer::CollectRenderers(float now) {
    const RenderRegistry* registry = Runtime::Current().FindService<RenderRegistry>();
    if (!registry) return;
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
        const Color color = (material ? material->color() : Color::white()) * meshRenderer->color();
        if (color.a <= 0.0f) continue;
        const Vector3 offset = meshRenderer->transform()->position() - view_.position;
        const MeshDraw draw{meshRenderer, gpu, color, Vector3::Dot(offset, view_.forward)};
        (color.a < 0.999f ? transparent_ : opaque_).push_back(draw);
    }
}

void SceneRenderer::DrawMesh(const MeshDraw& draw) {
    const MeshRenderer& r = *draw.renderer;
    const Material* material = r.sharedMaterial();
    const glm::mat4 model = LocalToWorld(*r.transform());
    const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(model));
    // Fronts wind clockwise; a mirroring scale turns them round.
    glFrontFace(glm::determinant(glm::mat3(model)) < 0.0f ? GL_CCW : GL_CW);
    glUniformMatrix4fv(litUniforms_.model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(litUniforms_.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
    glUniform4f(litUniforms_.color, draw.color.r, draw.color.g, draw.color.b, draw.color.a);
    glUniform1i(litUniforms_.lit, IsUnlit(material) ? 0 : 1);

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
            edge = material->HasProperty(properties_.edgeColor) ? material->GetColor(properties_.edgeColor)
                                                                : Color::white();
        }
    }
    glUniform4f(litUniforms_.uvTransform, scale.x, scale.y, offset.x, offset.y);
    glUniform3f(litUniforms_.emission, emission.r, emission.g, emission.b);
    glUniform4f(litUniforms_.edgeColor, edge.r, edge.g, edge.b, edge.a);
    glUniform1f(litUniforms_.edgeWidth, std::isfinite(edgeWidth) ? std::clamp(edgeWidth, 0.0f, 0.5f) : 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(draw.mesh->vao);
    glDrawElements(GL_TRIANGLES, draw.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    ++meshDraws_;
}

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

void SceneRenderer::BuildTrail(const TrailRenderer& trail, float now) {
    const int count = trail.positionCount();
    if (count < 1 || !(trail.time() > 0.0f)) return;
    const Material* material = trail.sharedMaterial();
    const Color tint = material ? material->color() : Color::white();
    // Points oldest first, then the object itself while it lays new ones,
    // so the ribbon reaches all the way to it.
    const bool head = trail.emitting();
    const int total = count + (head ? 1 : 0);
    if (total < 2) return;
    auto point = [&](int i) { return i < count ? trail.GetPosition(i) : trail.transform()->position(); };
    auto age = [&](int i) {
        return i < count ? std::clamp((now - trail.GetPoint(i).birthTime) / trail.time(), 0.0f, 1.0f) : 0.0f;
    };
    Vector3 previousLeft{}, previousRight{};
    Color previousColor{};
    for (int i = 0; i < total; ++i) {
        const Vector3 p = point(i);
        const Vector3 along = point(std::min(i + 1, total - 1)) - point(std::max(i - 1, 0));
        Vector3 side = Vector3::Cross(along, view_.position - p);
        const float length = side.magnitude();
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

void SceneRenderer::BuildParticles(const ParticleSystem& system) {
    const Vector3 right = view_.right, up = view_.up;
    for (const Particle& p : system.particles()) {
        if (p.size <= 0.0f) continue;
        const Vector3 centre = system.WorldPosition(p);
        const Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        // Fade out over the last third of the particle's life.
        const float life = p.lifetime > 0.0f ? p.age / p.lifetime : 1.0f;
        Color c = p.color;
        c.a *= std::clamp((1.0f - life) * 3.0f, 0.0f, 1.0f);
        if (c.a <= 0.0f) continue;
        PushEffectQuad(centre - r - u, centre - r + u, centre + r + u, centre + r - u, c, c, 0.0f, 1.0f);
    }
}

void SceneRenderer::DrawEffects(size_t first, size_t count, bool soft) {
    if (count == 0) return;
    glUniform1i(effectUniforms_.soft, soft ? 1 : 0);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

}  // namespace engine
