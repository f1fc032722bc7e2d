// The shaders are written once for both platforms: every program builds
// and draws in the desktop dialect (the other tests) and in the browser's
// GLSL ES 3.00 (here, on a desktop driver that also takes ES shaders).
#include "engine/core/transform.h"
#include "engine/graphics/directional_light.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/render/gl_program.h"
#include "engine/render/shader_dialect.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

// Scenes are drawn and programs built with the shader dialect switched to GLSL ES 3.00, then
// judged by pixel colours and error text. The dialect is state shared beyond the fixture, so it is
// set before the base SetUp, ahead of any shader the base may build, and put back to the desktop
// one after the base TearDown, so that later tests in the same process do not inherit it.
class BrowserDialectTest : public RenderFixture {
protected:
    void SetUp() override {
        SetShaderDialect(ShaderDialect::GlslEs300);
        RenderFixture::SetUp();
    }
    void TearDown() override {
        RenderFixture::TearDown();
        SetShaderDialect(ShaderDialect::Glsl330Core);
    }
};

TEST(ShaderDialect, EachDialectHasItsVersionLineAndEsItsPrecisions) {
    // rfind with position 0 can match at the very start alone, so this tests for a prefix; GLSL
    // wants the version line ahead of any other code.
    EXPECT_EQ(ShaderPrefix(ShaderDialect::Glsl330Core).rfind("#version 330 core\n", 0), 0u);
    const std::string_view es = ShaderPrefix(ShaderDialect::GlslEs300);
    EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u);
    // GLSL ES fragment shaders have no default precision for float, so sources shared with the
    // desktop would not compile without this line.
    EXPECT_NE(es.find("precision highp float;"), std::string_view::npos);
}

TEST_F(BrowserDialectTest, TheSceneSkyAndInterfaceDrawWithEsShaders) {
    // Pitched 10° down from height 1, the view's middle passes the box's centre plane 4 units
    // ahead at about 1 - 4 × tan 10° = 0.29, well inside the box.
    MakeCamera({0, 1, -4}, {10, 0, 0}, {0, 0, 0, 1});
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({50, 30, 0});
    sun->AddComponent<DirectionalLight>();
    GameObject* box = GameObject::Create("Box");
    auto* r = box->AddComponent<MeshRenderer>();
    r->SetMesh(Mesh::Box({1.5f, 1.5f, 1.5f}));
    r->SetColor({1, 0, 0, 1});

    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1080, 1920});
    // A bar along the top with a label over it.
    const auto topBar = [&](const char* name) {
        GameObject* o = GameObject::Create(name, canvas->transform());
        RectTransform& rt = RectTransform::Of(*o);
        // Anchored to both top corners with no extra width, the rectangle spans the canvas; the
        // pivot on its top edge makes its 200 units hang downwards.
        rt.SetAnchors({0, 1}, {1, 1});
        rt.SetPivot({0.5f, 1});
        rt.SetSizeDelta({0, 200});
        return o;
    };
    topBar("Bar")->AddComponent<Image>()->SetColor({0, 0, 1, 1});
    Text* text = topBar("Label")->AddComponent<Text>();
    text->SetText("SCORE 120");
    text->SetFontSize(120);
    text->SetAlignment(TextAnchor::MiddleCenter);
    text->SetColor(Color::white());
    Frames(1);

    EXPECT_GT(Fraction(kWidth / 2 - 10, kHeight / 2 - 10, kWidth / 2 + 10, kHeight / 2 + 10, IsRed), 0.9)
        << "the lit box in the middle";
    // The limit is just half because the label hides part of the blue; its thin letters need to
    // brighten just 2% of the same strip.
    EXPECT_GT(Fraction(0, 0, kWidth, 50, IsBlue), 0.5) << "the interface bar along the top";
    EXPECT_GT(Fraction(0, 0, kWidth, 50, IsBright), 0.02) << "its label";
}

TEST_F(BrowserDialectTest, ASourceWithItsOwnVersionLineIsRefusedByName) {
    GlProgram program;
    std::string error;
    // The fragment source has no version line, so the error must name the vertex stage as well as
    // the program.
    EXPECT_FALSE(program.Build("stray", "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                               "out vec4 c;\nvoid main() { c = vec4(1.0); }\n", &error));
    EXPECT_NE(error.find("stray vertex shader has a #version line"), std::string::npos) << error;
}

}  // namespace
}  // namespace render_test
