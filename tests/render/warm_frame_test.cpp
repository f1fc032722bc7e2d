// A warm frame of a drawn scene allocates nothing on our side: meshes,
// labels and sprites are cached, effect and interface vertices reuse their
// buffers.
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/fx/particle_system.h"
#include "engine/fx/trail_renderer.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/render/interface_renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/render/render_fixture.h"
#include "tests/support/allocation_counter.h"

#include <array>
#include <cstdio>
#include <string>

namespace render_test {
namespace {

using WarmFrameTest = RenderFixture;

// Builds a scene mixing track, coins, trail, sparks and interface, runs it until its buffers have
// settled, and only then counts allocations over 120 further ticks.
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
        // Odd coins get alpha 0.6 and even ones 1.0, so ten of each are in the scene.
        r->SetColor({1, 0.85f, 0.1f, i % 2 ? 0.6f : 1.0f});  // some see-through
    }
    GameObject* mover = GameObject::Create("Mover");
    auto* trail = mover->AddComponent<TrailRenderer>();
    trail->SetTime(0.5f);
    auto* sparks = mover->AddComponent<ParticleSystem>();
    // At 100 sparks a second living one second each, about 100 are alive at once, so the cap of
    // 200 is not what limits them.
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
    // z is captured by reference and carries on from the warm-up into the counted frames, so the
    // mover never jumps back: 0.1 a tick is 6 units a second.
    auto step = [&] {
        z += 0.1f;
        mover->transform()->SetPosition({0, 0.3f, z});
        runtime.Tick(1.0 / 60);
    };
    // 180 ticks are three seconds, which is three spark lifetimes and six trail times. With a
    // shorter warm-up, buffers still growing could be counted as allocations.
    for (int i = 0; i < 180; ++i) step();
    testing_support::AllocationScope scope;
    for (int i = 0; i < 120; ++i) step();
    EXPECT_EQ(scope.allocations(), 0);
    // A frame that drew nothing would also allocate nothing, so these two checks show that meshes
    // and effects were really drawn.
    EXPECT_GT(renderer_->scene().lastMeshDraws(), 20);
    EXPECT_GT(renderer_->scene().lastEffectVertices(), 0);
}

// Labels that change while a level runs: a counter ticking through every
// digit, a growing score and messages with letters never drawn before.
TEST_F(WarmFrameTest, LabelsChangingWhileALevelRunsAllocateNothing) {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>();
    auto label = [&](const char* name, Vector2 at, int fontSize, const char* text) {
        GameObject* o = GameObject::Create(name, canvas->transform());
        RectTransform& rt = RectTransform::Of(*o);
        rt.SetSizeDelta({260, 60});
        rt.SetAnchoredPosition(at);
        Text* t = o->AddComponent<Text>();
        t->SetFontSize(fontSize);
        t->SetText(text);
        return t;
    };
    Text* counter = label("Counter", {0, 150}, 40, "0");
    Text* score = label("Score", {0, 50}, 28, "Score 0");
    Text* message = label("Message", {0, -50}, 24, "GO!");
    // Made before counting: the texts a game would hold in its own data.
    const std::array<std::string, 4> messages = {"Nice jump, keep it up", "QUICKLY ZIGZAG VERB",
                                                 "A combo: x3 (wow)", "Fjord-bank glyphs vex quiz"};
    // The starting texts are laid out and drawn here, before the counters are read, so their
    // layouts and glyphs stay out of the differences checked at the end.
    for (int i = 0; i < 10; ++i) runtime.Tick(1.0 / 60);
    const TextCache& text = renderer_->interface().text();
    const long long layoutsBefore = text.layouts();
    const long long glyphsBefore = text.atlas().rasterisations();

    testing_support::AllocationScope scope;
    // One buffer serves both labels: the score overwrites the counter's digits before the tick, so
    // the counter must not depend on the buffer once SetCharArray returns. The longest text,
    // "Score 982529", fits easily.
    char digits[32];
    for (int frame = 0; frame < 240; ++frame) {
        const int n = std::snprintf(digits, sizeof digits, "%d", frame % 10);
        counter->SetCharArray(digits, 0, n);
        const int s = std::snprintf(digits, sizeof digits, "Score %d", frame * 4111);
        score->SetCharArray(digits, 0, s);
        // Frames 0, 60, 120 and 180 pick messages 0 to 3. Running more than 240 frames would index
        // past the array.
        if (frame % 60 == 0) message->SetText(messages[static_cast<size_t>(frame / 60)]);
        runtime.Tick(1.0 / 60);
    }
    EXPECT_EQ(scope.allocations(), 0);
    // Frame 0 repeats the starting counter and score, so the texts change 239 + 239 times, plus 4
    // messages: 482, barely over the 480 asked for.
    EXPECT_GE(text.layouts() - layoutsBefore, 240 * 2) << "the labels were laid out again as they changed";
    EXPECT_GT(text.atlas().rasterisations() - glyphsBefore, 20) << "the messages brought glyphs not drawn before";
}

}  // namespace
}  // namespace render_test
