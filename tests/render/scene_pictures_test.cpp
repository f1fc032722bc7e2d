// What the scene renderer draws, checked by region and colour: the track
// ribbon and the sky, objects where the camera projects them, lighting,
// see-through materials, scrolling textures, particles and trails.
#include <memory>

#include "engine/camera/camera.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/directional_light.h"
#include "engine/graphics/environment.h"
#include "engine/graphics/material.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/graphics/shader.h"
#include "engine/render/mesh_cache.h"
#include "engine/render/scene_renderer.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

using SceneTest = RenderFixture;

bool IsGrey(Rgba c) {
    return std::abs(c.r - c.g) < 25 && std::abs(c.g - c.b) < 30 && c.brightness() > 40 && c.brightness() < 230;
}
bool IsSky(Rgba c) { return c.b > c.r + 25; }

MeshRenderer& MakeShape(Mesh mesh, Color color, Vector3 position, Vector3 euler = {}) {
    GameObject* o = GameObject::Create("Shape");
    o->transform()->SetPosition(position);
    o->transform()->SetEulerAngles(euler);
    auto* r = o->AddComponent<MeshRenderer>();
    r->SetMesh(std::move(mesh));
    r->SetColor(color);
    return *r;
}

void MakeSun(Vector3 euler = {50, 30, 0}) {
    GameObject* o = GameObject::Create("Sun");
    o->transform()->SetEulerAngles(euler);
    o->AddComponent<DirectionalLight>();
}

TEST_F(SceneTest, TheTestTrackIsARibbonWithEdgesInTheLowerMiddleUnderASkyGradient) {
    const Template* track = Template::Load("TestTrack");
    ASSERT_NE(track, nullptr);
    GameObject* root = runtime.Instantiate(*track);
    ASSERT_NE(root, nullptr);
    // The rider's view: behind and above the start, looking down the road.
    MakeCamera({0, 2.4f, -2.6f}, {18, 0, 0});
    Transform* road = root->transform()->Find("Track");
    ASSERT_NE(road, nullptr);
    auto edged = std::make_shared<Material>("Road");
    edged->SetColor({0.45f, 0.45f, 0.48f, 1});
    edged->SetColor("_EdgeColor", {1, 0.85f, 0.1f, 1});
    edged->SetFloat(Shader::PropertyToID("_EdgeWidth"), 0.06f);
    road->gameObject()->GetComponent<MeshRenderer>()->SetSharedMaterial(edged);
    Frames(2);

    EXPECT_GT(Fraction(kWidth * 2 / 5, kHeight * 3 / 4, kWidth * 3 / 5, kHeight * 19 / 20, IsGrey), 0.9)
        << "the road fills the lower middle";
    EXPECT_GT(Fraction(0, 0, kWidth, kHeight / 10, IsSky), 0.95) << "the sky fills the top";
    // Pitched 18° down with a 60° view, the horizon is at 0.56 of the
    // half height above the middle.
    const int horizon = kHeight / 2 - static_cast<int>(0.5628f * kHeight / 2);
    EXPECT_LT(At(4, 2).brightness() + 20, At(4, horizon).brightness()) << "the sky darkens from the horizon up";
    // Both edges of the road show their colour along a row below the middle.
    const int row = kHeight / 2;
    int leftEdge = -1, rightEdge = -1;
    for (int x = kWidth / 2; x >= 0 && leftEdge < 0; --x)
        if (IsYellow(At(x, row))) leftEdge = x;
    for (int x = kWidth / 2; x < kWidth && rightEdge < 0; ++x)
        if (IsYellow(At(x, row))) rightEdge = x;
    EXPECT_GE(leftEdge, 0);
    EXPECT_GE(rightEdge, 0);
    EXPECT_LT(leftEdge, kWidth / 2 - 30);
    EXPECT_GT(rightEdge, kWidth / 2 + 30);
    EXPECT_GT(Fraction(leftEdge + 8, row, rightEdge - 8, row + 1, IsGrey), 0.95) << "road between the edges";
}

struct PlacedShape {
    const char* name;
    Mesh mesh;
    Color color;
    Vector3 position;
    bool (*looksRight)(Rgba);
};

TEST_F(SceneTest, ObjectsAppearWhereTheCameraProjectsThem) {
    Camera* camera = MakeCamera({0, 3, -6}, {15, 10, 0}, {0.1f, 0.1f, 0.1f, 1})->GetComponent<Camera>();
    camera->SetFieldOfView(50);
    const PlacedShape shapes[] = {
        {"red box on the left", Mesh::Box({0.8f, 0.8f, 0.8f}), {1, 0, 0, 1}, {-0.2f, 0.5f, 1}, IsRed},
        {"green sphere ahead", Mesh::Sphere(0.5f), {0, 1, 0, 1}, {1.5f, 0.3f, 5}, IsGreen},
        {"blue capsule far right", Mesh::Capsule(0.3f, 1.2f), {0, 0, 1, 1}, {3.5f, 1, 8}, IsBlue},
    };
    for (const PlacedShape& s : shapes) MakeShape(s.mesh, s.color, s.position);
    Frames(1);  // unlit: with no light, ambient alone keeps the colours clear
    for (const PlacedShape& s : shapes) {
        SCOPED_TRACE(s.name);
        const Vector3 screen = camera->WorldToScreenPoint(s.position);
        ASSERT_GT(screen.z, 0);
        EXPECT_TRUE(s.looksRight(AtScreen(screen.x, screen.y)));
    }
    // Orthographic projection agrees with the camera's mapping too.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(4);
    Frames(1);
    for (const PlacedShape& s : shapes) {
        SCOPED_TRACE(s.name);
        const Vector3 screen = camera->WorldToScreenPoint(s.position);
        EXPECT_TRUE(s.looksRight(AtScreen(screen.x, screen.y)));
    }
}

TEST_F(SceneTest, TheSunShadesEachFaceOfABoxDifferently) {
    Camera* camera = MakeCamera({0, 2.5f, -3}, {35, 0, 0}, {0.1f, 0.1f, 0.1f, 1})->GetComponent<Camera>();
    MakeSun({60, 35, 0});
    MakeShape(Mesh::Box(), Color::white(), {0, 0, 0}, {0, 45, 0});
    Frames(1);
    const float s = 0.5f;
    const Vector3 faces[] = {{0, s, 0}, {-s * 0.7071f * 0.5f, 0, -s * 0.7071f * 0.5f - 0.18f},
                             {s * 0.7071f * 0.5f, 0, -s * 0.7071f * 0.5f - 0.18f}};
    int brightness[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3 p = camera->WorldToScreenPoint(faces[i]);
        brightness[i] = AtScreen(p.x, p.y).brightness();
        EXPECT_GT(brightness[i], 40) << "face " << i << " is lit at least by the ambient light";
    }
    EXPECT_GT(std::abs(brightness[0] - brightness[1]), 12);
    EXPECT_GT(std::abs(brightness[1] - brightness[2]), 12);
    EXPECT_GT(std::abs(brightness[0] - brightness[2]), 12);
}

TEST_F(SceneTest, SeeThroughObjectsBlendOverWhatIsBehindThem) {
    MakeCamera({0, 0, -5}, {0, 0, 0}, {0, 0, 0, 1});
    MakeShape(Mesh::Box({2, 2, 0.1f}), {1, 0, 0, 1}, {0, 0, 2});
    // Nearer and half see-through, but listed first: it must still draw last.
    MeshRenderer& glass = MakeShape(Mesh::Box({1, 1, 0.1f}), {0, 0, 1, 0.5f}, {0, 0, 0});
    glass.transform()->SetSiblingIndex(0);
    Frames(1);
    const Rgba middle = At(kWidth / 2, kHeight / 2);
    EXPECT_GT(middle.r, 60);
    EXPECT_GT(middle.b, 60);
    EXPECT_TRUE(IsRed(At(kWidth / 2, kHeight / 2 - 45))) << "the red wall around the glass is untouched";
}

TEST_F(SceneTest, AScrollingTextureOffsetMovesThePattern) {
    MakeCamera({0, 0, -3}, {0, 0, 0}, {0, 0, 0, 1});
    Camera* camera = runtime.objects().front()->GetComponent<Camera>();
    MeshRenderer& wall = MakeShape(Mesh::Box({4, 4, 0.1f}), Color::white(), {0, 0, 0});
    auto material = std::make_shared<Material>("Scrolling", "Unlit");
    material->SetTexture(Shader::PropertyToID("_MainTex"), "Stripes");
    wall.SetSharedMaterial(material);
    // The middle of a stripe: an eighth of the face above its centre.
    const Vector3 probe = camera->WorldToScreenPoint({0, 0.5f, -0.05f});
    Frames(1);
    const int before = AtScreen(probe.x, probe.y).brightness();
    // Stripes repeat every half texture height: a quarter turns light to dark.
    material->SetMainTextureOffset({0, 0.25f});
    Frames(1);
    const int after = AtScreen(probe.x, probe.y).brightness();
    EXPECT_GT(std::abs(before - after), 50) << before << " -> " << after;
}

TEST_F(SceneTest, ParticlesAndTrailsAreDrawnWhereTheyAre) {
    MakeCamera({0, 0, -6}, {0, 0, 0}, {0, 0, 0, 1});
    GameObject* sparks = GameObject::Create("Sparks");
    sparks->transform()->SetPosition({-1.5f, 1.5f, 0});
    auto* system = sparks->AddComponent<ParticleSystem>();
    system->main().startColor = {1, 1, 1, 1};
    system->main().startSize = 0.3f;
    system->main().startSpeed = 0.5f;
    system->main().startLifetime = 3.0f;
    system->emission().rateOverTime = 30.0f;
    system->Play();

    GameObject* mover = GameObject::Create("Mover");
    mover->transform()->SetPosition({-2, -2, 0});
    auto* trail = mover->AddComponent<TrailRenderer>();
    trail->SetColors({1, 1, 1, 1}, {1, 1, 1, 1});
    trail->SetWidths(0.3f, 0.3f);
    trail->SetTime(10);
    for (int i = 0; i < 60; ++i) {
        mover->transform()->SetPosition({-2 + 4.0f * static_cast<float>(i) / 60.0f, -2, 0});
        Frames(1);
    }
    // Particles: a bright cloud in the upper left, nothing in the upper right.
    EXPECT_GT(Fraction(0, kHeight / 4, kWidth / 2, kHeight / 2, IsBright), 0.005);
    EXPECT_EQ(Fraction(kWidth * 3 / 4, 0, kWidth, kHeight / 3, IsBright), 0.0);
    // The trail: a bright band along the path in the lower part.
    const Vector3 onPath = runtime.objects().front()->GetComponent<Camera>()->WorldToScreenPoint({0, -2, 0});
    EXPECT_TRUE(IsBright(AtScreen(onPath.x, onPath.y)));
    EXPECT_FALSE(IsBright(AtScreen(onPath.x, onPath.y + 30)));
    EXPECT_GT(renderer_->scene().lastEffectVertices(), 0);
}

TEST_F(SceneTest, WithoutACameraTheSceneIsBlack) {
    MakeShape(Mesh::Box(), Color::white(), {0, 0, 3});
    Frames(1);
    EXPECT_EQ(Fraction(0, 0, kWidth, kHeight, IsDark), 1.0);
}

TEST_F(SceneTest, MeshesUploadOnceAndAgainOnlyWhenTheyChange) {
    MakeCamera({0, 0, -5}, {0, 0, 0});
    auto mesh = std::make_shared<Mesh>(Mesh::Box());
    MeshRenderer& a = MakeShape(Mesh{}, Color::white(), {-1, 0, 0});
    MeshRenderer& b = MakeShape(Mesh{}, Color::white(), {1, 0, 0});
    a.SetMesh(mesh);
    b.SetMesh(mesh);
    MeshCache& cache = renderer_->scene().meshes();
    Frames(1);
    const long long uploads = cache.uploads();
    Frames(10);
    EXPECT_EQ(cache.uploads(), uploads) << "a shared, unchanged mesh stays on the GPU";
    EXPECT_EQ(renderer_->scene().lastMeshDraws(), 2);
    mesh->vertices[0].x -= 0.5f;  // edited in place, same arrays
    mesh->MarkChanged();
    Frames(1);
    EXPECT_EQ(cache.uploads(), uploads + 1);
    EXPECT_EQ(renderer_->scene().lastMeshDraws(), 2);
    *mesh = Mesh::Box({2, 1, 1});  // new contents in the same object
    Frames(1);
    EXPECT_EQ(cache.uploads(), uploads + 2);
    mesh->indices.push_back(99);  // broken: not drawn, not crashed
    mesh->MarkChanged();
    Frames(1);
    EXPECT_EQ(renderer_->scene().lastMeshDraws(), 0);
    mesh->indices.pop_back();  // mended
    mesh->MarkChanged();
    Frames(1);
    EXPECT_EQ(renderer_->scene().lastMeshDraws(), 2);
}

// A pillar off to the side of the view, the sun low beyond it: its shadow
// lies across the ground in view. A pillar far down the road casts nothing
// there and is left out of the shadow map.
TEST_F(SceneTest, WhatIsOutOfViewStillShadowsTheGroundInViewAndWhatCannotReachItIsNotDrawnForShadows) {
    MakeCamera({0, 6, -2}, {60, 0, 0});
    GameObject* world = GameObject::Create("Environment");
    auto* environment = world->AddComponent<Environment>();
    environment->SetSun(Color::white(), 1.0f, 30.0f, 90.0f);  // low, from the right of the view
    environment->SetShadowStrength(0.8f);
    // Too big to cast: it only receives.
    MakeShape(Mesh::Box({100, 0.2f, 100}), {0.8f, 0.8f, 0.8f, 1}, {0, -0.1f, 0});
    const Vector3 ground = {0, 0, 6.0f / std::tan(60.0f * Mathf::Deg2Rad) - 2.0f};  // under the view's middle
    MeshRenderer& near = MakeShape(Mesh::Box({1, 8, 1}), Color::white(), {9, 4, ground.z});
    MakeShape(Mesh::Box({1, 8, 1}), Color::white(), {9, 4, 90});  // far down the road
    const int boxTriangles = Mesh::Box().triangleCount();

    near.SetEnabled(false);
    Frames(1);
    const Vector3 middle = Camera::main()->WorldToScreenPoint(ground);
    const int unshadowed = AtScreen(middle.x, middle.y).brightness();
    EXPECT_EQ(renderer_->scene().lastCasterTriangles(), 0) << "the far pillar's shadow cannot reach the view";

    near.SetEnabled(true);
    Frames(1);
    ASSERT_EQ(renderer_->scene().lastMeshDraws(), 1) << "only the ground is in view";
    EXPECT_EQ(renderer_->scene().lastCasterTriangles(), boxTriangles);
    EXPECT_LT(AtScreen(middle.x, middle.y).brightness(), unshadowed - 30)
        << "the pillar out of view shades the ground in view";
}

// A ball with a simpler stand-in below a tenth of the view's height and a
// coarser one below 4%.
Mesh BallWithLods() {
    Mesh ball = Mesh::Sphere(0.5f);
    ball.lods.push_back({0.1f, std::make_shared<const Mesh>(Mesh::Sphere(0.5f, 10, 8))});
    ball.lods.push_back({0.04f, std::make_shared<const Mesh>(Mesh::Sphere(0.5f, 6, 4))});
    return ball;
}

TEST_F(SceneTest, WhatIsSeenSmallIsDrawnWithItsSimplerLevelOfDetailInViewAndInTheShadowMap) {
    MakeCamera({0, 1, -2}, {0, 0, 0});
    const Mesh ball = BallWithLods();
    const int full = ball.triangleCount(), middle = ball.lods[0].mesh->triangleCount(),
              coarse = ball.lods[1].mesh->triangleCount();
    // A 60° view: the ball spans 0.87 / distance of the view's height.
    const Mesh floor = Mesh::Box({100, 0.2f, 100});
    MakeShape(floor, {0.8f, 0.8f, 0.8f, 1}, {0, -0.1f, 0});  // takes the shadows
    MakeShape(ball, {1, 0, 0, 1}, {0, 1, 1});       // 3 away: full
    MakeShape(ball, {1, 0, 0, 1}, {-1.5f, 1, 10});  // 12 away: the middle level
    MeshRenderer& far = MakeShape(ball, {1, 0, 0, 1}, {3, 1, 40});  // 42 away: the coarsest
    Frames(1);
    EXPECT_EQ(renderer_->scene().lastTriangles(), floor.triangleCount() + full + middle + coarse);
    const Vector3 at = Camera::main()->WorldToScreenPoint(far.transform()->position());
    EXPECT_GT(AtScreen(at.x, at.y).r, 100) << "the far ball is still drawn";

    // Each ball spans under 4% of the shadow map's 40 m square.
    GameObject* world = GameObject::Create("Environment");
    world->AddComponent<Environment>()->SetShadowStrength(0.8f);
    Frames(1);
    EXPECT_GT(renderer_->scene().lastCasterTriangles(), 0);
    EXPECT_EQ(renderer_->scene().lastCasterTriangles() % coarse, 0) << "only the coarsest level casts";
    EXPECT_LE(renderer_->scene().lastCasterTriangles(), 3 * coarse);
}

// A level of detail is left only once the ball's span has gone a fifth
// past its threshold (a tenth of the view's height, 8.66 away), so a ball
// riding along at that distance keeps one level.
TEST_F(SceneTest, ALevelOfDetailIsKeptUntilTheSpanIsWellPastItsThreshold) {
    MakeCamera({0, 1, -2}, {0, 0, 0});
    const Mesh ball = BallWithLods();
    const int full = ball.triangleCount(), middle = ball.lods[0].mesh->triangleCount();
    MeshRenderer& r = MakeShape(ball, {1, 0, 0, 1}, {0, 1, 0});
    const struct {
        float distance;
        int triangles;
        const char* why;
    } steps[] = {
        {9.5f, middle, "first seen just past the threshold: the simpler level"},
        {8.0f, middle, "closer, but within the margin: kept"},
        {7.0f, full, "well inside: the whole mesh"},
        {9.5f, full, "back out, within the margin: kept"},
        {11.5f, middle, "well past the margin: the simpler level"},
    };
    for (const auto& step : steps) {
        r.transform()->SetPosition({0, 1, step.distance - 2.0f});
        Frames(1);
        EXPECT_EQ(renderer_->scene().lastTriangles(), step.triangles) << step.why << " at " << step.distance;
    }
}

// The first frame of a scene uploads the mesh of every renderer it has
// enabled, in view or not, with every level of detail, and keeps them while
// the scene is active: what shows later, however much later, uploads
// nothing in the frame it shows.
TEST_F(SceneTest, TheMeshesOfASceneAreUploadedWithTheirLevelsOnItsFirstFrameAndKept) {
    MakeCamera({0, 1, -2}, {0, 0, 0});
    const Mesh ball = BallWithLods();
    MeshRenderer& near = MakeShape(ball, {1, 0, 0, 1}, {0, 1, 1});
    MeshRenderer& box = MakeShape(Mesh::Box(), {0, 1, 0, 1}, {1, 1, -8});  // behind the camera
    MeshCache& cache = renderer_->scene().meshes();
    Frames(1);
    const long long uploads = cache.uploads();
    EXPECT_EQ(uploads, 4) << "the ball, its two simpler levels and the box";
    EXPECT_EQ(renderer_->scene().lastTriangles(), ball.triangleCount());
    box.SetEnabled(false);
    // Long enough for the cache to release whatever is not in use.
    for (int i = 0; i < 600; ++i) cache.EndFrame(0);
    near.transform()->SetPosition({0, 1, 40});
    box.transform()->SetPosition({1, 1, 3});
    box.SetEnabled(true);
    Frames(1);
    EXPECT_EQ(renderer_->scene().lastTriangles(), ball.lods[1].mesh->triangleCount() + Mesh::Box().triangleCount());
    EXPECT_EQ(cache.uploads(), uploads);
}

// The sun low from the right over a strip of road: a post beside it, out of
// view, shades it; a post in view on the other side throws its shadow onto
// nothing that takes one, and is left out of the shadow map.
TEST_F(SceneTest, OnlyWhatShadesSomethingDrawnIsDrawnIntoTheShadowMap) {
    MakeCamera({0, 6, -2}, {60, 0, 0});
    GameObject* world = GameObject::Create("Environment");
    auto* environment = world->AddComponent<Environment>();
    environment->SetSun(Color::white(), 1.0f, 30.0f, 90.0f);
    environment->SetShadowStrength(0.8f);
    const float z = 6.0f / std::tan(60.0f * Mathf::Deg2Rad) - 2.0f;  // under the view's middle
    MakeShape(Mesh::Plane(2, 100, 40), {0.8f, 0.8f, 0.8f, 1}, {1.5f, 0, z});
    MeshRenderer& across = MakeShape(Mesh::Box({0.4f, 2, 0.4f}), Color::white(), {3.5f, 1, z});
    MeshRenderer& away = MakeShape(Mesh::Box({0.4f, 2, 0.4f}), Color::white(), {-2.5f, 1, z});
    const int boxTriangles = Mesh::Box().triangleCount();
    across.SetEnabled(false);
    Frames(1);
    EXPECT_EQ(renderer_->scene().lastMeshDraws(), 2) << "the strip and the post on its left are in view";
    EXPECT_EQ(renderer_->scene().lastCasterTriangles(), 0);
    across.SetEnabled(true);
    away.SetEnabled(false);
    Frames(1);
    const Vector3 shaded = Camera::main()->WorldToScreenPoint({2.0f, 0, z});
    const int dark = AtScreen(shaded.x, shaded.y).brightness();
    away.SetEnabled(true);
    Frames(1);
    EXPECT_EQ(renderer_->scene().lastCasterTriangles(), boxTriangles) << "only the post whose shadow lands";
    EXPECT_EQ(AtScreen(shaded.x, shaded.y).brightness(), dark);
    across.SetEnabled(false);
    Frames(1);
    EXPECT_GT(AtScreen(shaded.x, shaded.y).brightness(), dark + 30) << "that shadow falls on the strip";
}

// From inside a closed box only its backs face the camera, and they are
// not drawn, mirrored or not; an open sheet shows from either side.
TEST_F(SceneTest, ClosedShapesShowOnlyTheirFrontsAndSheetsBothSides) {
    MakeCamera({0, 0, 0}, {0, 0, 0});
    MeshRenderer& box = MakeShape(Mesh::Box({10, 10, 10}), {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0});
    Frames(1);
    EXPECT_GT(Fraction(0, 0, kWidth, kHeight, IsSky), 0.99) << "its inside is not drawn";
    box.transform()->SetLocalScale({-1, 1, 1});
    Frames(1);
    EXPECT_GT(Fraction(0, 0, kWidth, kHeight, IsSky), 0.99) << "nor a mirrored one's";
    box.SetEnabled(false);
    MeshRenderer& sheet = MakeShape(Mesh::Plane(4, 4), {0.8f, 0.8f, 0.8f, 1}, {0, 0, 3}, {90, 0, 0});
    Frames(1);
    EXPECT_EQ(Fraction(kWidth * 2 / 5, kHeight * 2 / 5, kWidth * 3 / 5, kHeight * 3 / 5, IsSky), 0.0);
    sheet.transform()->SetEulerAngles({-90, 0, 0});
    Frames(1);
    EXPECT_EQ(Fraction(kWidth * 2 / 5, kHeight * 2 / 5, kWidth * 3 / 5, kHeight * 3 / 5, IsSky), 0.0)
        << "its other side";
}

// The rider's tubes and the round props are closed with their fronts
// outward, so their backs are left undrawn; a cap wound inward or a tip
// left open leaves a shape open.
TEST_F(SceneTest, TheRidersBodyPartsAndRoundPropsAreClosedShapesAtEveryLevelOfDetail) {
    MeshCache& cache = renderer_->scene().meshes();
    for (const char* name : {"SkaterUpperArm", "SkaterForearm", "SkaterThigh", "SkaterShin", "SkaterShoe", "SkaterTorso",
                             "SkaterHips", "PropTree", "PropPine", "PropBush", "PropRock", "PropCactus", "PropLampPost",
                             "PropCone"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<const Mesh> mesh = Mesh::Load(name);
        ASSERT_NE(mesh, nullptr);
        const GpuMesh* gpu = cache.Get(*mesh);
        ASSERT_NE(gpu, nullptr);
        EXPECT_TRUE(gpu->closed);
        ASSERT_FALSE(mesh->lods.empty());
        for (const MeshLod& lod : mesh->lods) EXPECT_TRUE(cache.Get(*lod.mesh)->closed);
    }
}

// A ground of 6400 triangles, the camera in its middle looking along it:
// only the part ahead is drawn, and it still fills the view below the horizon.
TEST_F(SceneTest, ALargeMeshDrawsOnlyThePartInView) {
    MakeCamera({0, 2, 0}, {10, 0, 0});
    const Mesh ground = Mesh::Plane(300, 300, 40);
    MakeShape(ground, {0.6f, 0.6f, 0.6f, 1}, {0, 0, 0});
    Frames(1);
    EXPECT_GT(renderer_->scene().lastTriangles(), 0);
    EXPECT_LT(renderer_->scene().lastTriangles(), ground.triangleCount() / 3);
    EXPECT_GT(Fraction(0, kHeight * 3 / 5, kWidth, kHeight, IsGrey), 0.95) << "the ground fills the lower view";
}

}  // namespace
}  // namespace render_test
