// A warm frame of a drawn scene allocates nothing on our side: meshes,
// labels and sprites are cached, effect and interface vertices reuse their
// buffers.
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/render/render_fixture.h"
#include "tests/support/allocation_counter.h"

namespace render_test {
namespace {

using WarmFrameTest = RenderFixture;

TEST_F(WarmFrameTest, DrawingAWarmFrameAllocatesNothing) {
    const Template* track = Template::Load("TestTrack");
    ASSERT_NE(track, nullptr);
    runtime.Instantiate(*track);
    MakeCamera({0, 2.4f, -2.6f}, {18, 0, 0});
    for (int i = 0; i < 20; ++i) {
        GameObject* coin = GameObject::Create("Coin");
        coin->transform()->SetPosition({0, 0.5f, 4.0f + 2.0f * static_cast<float>(i)});
        auto* r = coin->AddComponent<MeshRenderer>();
        r->SetMesh(Mesh::Cylinder(0.3f, 0.05f));
        r->SetColor({1, 0.85f, 0.1f, i % 2 ? 0.6f : 1.0f});  // some see-through
    }
    GameObject* mover = GameObject::Create("Mover");
    auto* trail = mover->AddComponent<TrailRenderer>();
    trail->SetTime(0.5f);
    auto* sparks = mover->AddComponent<ParticleSystem>();
    sparks->main().maxParticles = 200;
    sparks->emission().rateOverTime = 100.0f;
    sparks->main().startLifetime = 1.0f;
    sparks->Play();

    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    GameObject* panel = GameObject::Create("Panel", canvas->transform());
    RectTransform::Of(*panel).SetSizeDelta({200, 80});
    auto* image = panel->AddComponent<Image>();
    image->SetSprite("Rounded");
    image->SetType(Image::Type::Sliced);
    GameObject* label = GameObject::Create("Label", panel->transform());
    RectTransform::Of(*label).SetSizeDelta({200, 80});
    label->AddComponent<Text>()->SetText("Coins 12");

    float z = 0.0f;
    auto step = [&] {
        z += 0.1f;
        mover->transform()->SetPosition({0, 0.3f, z});
        runtime.Tick(1.0 / 60);
    };
    for (int i = 0; i < 180; ++i) step();
    testing_support::AllocationScope scope;
    for (int i = 0; i < 120; ++i) step();
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_GT(renderer_->scene().lastMeshDraws(), 20);
    EXPECT_GT(renderer_->scene().lastEffectVertices(), 0);
}

}  // namespace
}  // namespace render_test
