// What the interface renderer draws over the scene: images where their
// rectangles are, labels, fills, sliced sprites, canvas-group alpha, draw
// order — and that what the event system hits at a point is what is drawn
// there.
#include <epoxy/gl.h>

#include <cstdlib>

#include "engine/camera/camera.h"
#include "engine/core/transform.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/render/interface_renderer.h"
#include "engine/render/text_cache.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

class InterfaceTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        canvasObject = MakeCanvas("Canvas", 0);
        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }

    // A root canvas laid out for a 1080 × 1920 reference screen: the 270 ×
    // 480 picture shows it at a quarter scale.
    GameObject* MakeCanvas(const char* name, int sortingOrder) {
        GameObject* o = GameObject::Create(name);
        o->AddComponent<Canvas>()->SetSortingOrder(sortingOrder);
        auto* scaler = o->AddComponent<CanvasScaler>();
        scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({1080, 1920});
        scaler->SetMatchWidthOrHeight(0);
        return o;
    }
    // An image anchored at the canvas centre, `position` its centre in
    // reference units.
    Image& MakeImage(const char* name, Color color, Vector2 position, Vector2 size, Transform* parent = nullptr) {
        GameObject* o = GameObject::Create(name, parent ? parent : canvasObject->transform());
        RectTransform& rt = RectTransform::Of(*o);
        rt.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt.SetPivot({0.5f, 0.5f});
        rt.SetSizeDelta(size);
        rt.SetAnchoredPosition(position);
        Image* image = o->AddComponent<Image>();
        image->SetColor(color);
        return *image;
    }
    Text& MakeLabel(const char* text, Vector2 position, Vector2 size, int fontSize, Transform* parent = nullptr) {
        GameObject* o = GameObject::Create("Label", parent ? parent : canvasObject->transform());
        RectTransform& rt = RectTransform::Of(*o);
        rt.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt.SetSizeDelta(size);
        rt.SetAnchoredPosition(position);
        Text* label = o->AddComponent<Text>();
        label->SetText(text);
        label->SetFontSize(fontSize);
        label->SetAlignment(TextAnchor::MiddleCenter);
        label->SetColor(Color::white());
        return *label;
    }
    // Reference units from the canvas centre to picture pixels from the top left.
    static int PX(float x) { return static_cast<int>(kWidth / 2 + x * 0.25f); }
    static int PY(float y) { return static_cast<int>(kHeight / 2 - y * 0.25f); }

    GameObject* canvasObject = nullptr;
    EventSystem* events = nullptr;
};

TEST_F(InterfaceTest, AButtonIsDrawnWhereItsRectangleIsWithItsLabelOnIt) {
    Image& button = MakeImage("Start", {0, 0.8f, 0, 1}, {0, -400}, {600, 200});
    MakeLabel("START", {0, 0}, {600, 200}, 96, button.transform());
    Frames(1);
    // The button: green inside its rectangle (but where the label is), none outside.
    const int x0 = PX(-300), x1 = PX(300), y0 = PY(-300), y1 = PY(-500);
    EXPECT_GT(Fraction(x0 + 2, y0 + 2, x0 + 30, y1 - 2, IsGreen), 0.95) << "left end of the button";
    EXPECT_EQ(Fraction(0, 0, kWidth, y0 - 3, IsGreen), 0.0) << "nothing green above it";
    EXPECT_EQ(Fraction(0, y1 + 3, kWidth, kHeight, IsGreen), 0.0) << "nothing green below it";
    // The label: white glyph pixels in the middle of the button only.
    const double white = Fraction(x0, y0, x1, y1, IsBright);
    EXPECT_GT(white, 0.04);
    EXPECT_LT(white, 0.6);
    EXPECT_EQ(Fraction(0, 0, kWidth, y0 - 3, IsBright), 0.0);

    // A different screen size rescales the canvas: the button keeps its
    // place and share of the picture.
    service_->SetSize(kWidth / 2, kHeight / 2);
    runtime.input().SetScreenSize(kWidth / 2, kHeight / 2);
    runtime.Tick(1.0 / 60);
    std::vector<uint8_t> half;
    renderer_->ReadPixels(half);
    ASSERT_EQ(half.size(), static_cast<size_t>(kWidth / 2 * kHeight / 2 * 4));
    auto halfAt = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * (kWidth / 2) + static_cast<size_t>(x)) * 4;
        return Rgba{half[i], half[i + 1], half[i + 2], half[i + 3]};
    };
    EXPECT_TRUE(IsGreen(halfAt((x0 + 10) / 2, (y0 + y1) / 4)));
    EXPECT_FALSE(IsGreen(halfAt((x0 - 10) / 2, (y0 + y1) / 4)));
}

// Two buttons with labels, apart: the second panel joins the first one's
// call and the second label the first one's, so four graphics take two
// calls. A panel laid over the first label still covers it.
TEST_F(InterfaceTest, GraphicsApartShareCallsAndWhatOverlapsKeepsItsOrder) {
    Image& low = MakeImage("Low", {0, 0.8f, 0, 1}, {0, -400}, {600, 200});
    MakeLabel("LOW", {0, 0}, {600, 200}, 96, low.transform());
    Image& high = MakeImage("High", {0, 0.8f, 0, 1}, {0, 400}, {600, 200});
    MakeLabel("HIGH", {0, 0}, {600, 200}, 96, high.transform());
    Frames(1);
    EXPECT_EQ(renderer_->interface().lastBatchCount(), 2);
    for (const float y : {-400.0f, 400.0f}) {
        SCOPED_TRACE(testing::Message() << "the button at " << y);
        const double white = Fraction(PX(-300), PY(y + 100), PX(300), PY(y - 100), IsBright);
        EXPECT_GT(white, 0.015) << "its label shows on it";
        EXPECT_LT(white, 0.6);
    }
    // Over the lower label's left half.
    MakeImage("Cover", {0.9f, 0, 0, 1}, {-150, -400}, {300, 200});
    Frames(1);
    EXPECT_EQ(renderer_->interface().lastBatchCount(), 3) << "the cover comes after the label it covers";
    EXPECT_EQ(Fraction(PX(-290), PY(-310), PX(-10), PY(-490), IsBright), 0.0) << "nothing of the label over it";
    EXPECT_GT(Fraction(PX(-290), PY(-310), PX(-10), PY(-490), IsRed), 0.95);
    EXPECT_GT(Fraction(PX(10), PY(-300), PX(300), PY(-500), IsBright), 0.02) << "the label's other half";
}

TEST_F(InterfaceTest, TextStaysAtFullResolutionWhenTheWorldIsDrawnSmaller) {
    MakeLabel("Level 12 - 34 coins", {0, 0}, {1000, 200}, 72);
    renderer_->SetWorldResolution({0.0f, 0.5f});
    Frames(1);
    const std::vector<uint8_t> full = pixels_;
    ASSERT_GT(Fraction(0, 0, kWidth, kHeight, IsBright), 0.002) << "the label is drawn";
    renderer_->SetWorldResolution({0.01f, 0.5f});
    Frames(1);
    EXPECT_EQ(renderer_->worldSize().width, kWidth / 2);
    EXPECT_EQ(renderer_->worldSize().height, kHeight / 2);
    // Over the same (empty, black) world the label's pixels are exactly
    // those drawn with the world at full size: nothing of it was stretched.
    EXPECT_TRUE(full == pixels_);
}

// The window is drawn on its own path (the world stretched straight into
// it, the interface on top); a screenshot is put together off screen. A
// player must see what the screenshot shows, the right way up and in the
// right colours, with the world at full size or smaller.
TEST_F(InterfaceTest, TheWindowShowsWhatAScreenshotShows) {
    Camera* camera = MakeCamera({0, 1, -5}, {0, 0, 0}, {0.9f, 0.5f, 0.1f, 1})->GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    GameObject* box = GameObject::Create("Box");
    box->transform()->SetPosition({1.0f, 2.0f, 0});  // up and to the right: a flip or mirror shows
    auto* mesh = box->AddComponent<MeshRenderer>();
    mesh->SetMesh(Mesh::Box({1, 1, 1}));
    mesh->SetColor({0.1f, 0.2f, 0.9f, 1});
    MakeImage("Bar", {0, 0.8f, 0, 1}, {-200, 600}, {500, 120});
    MakeImage("Shade", {0, 0, 0, 0.5f}, {0, -300}, {1080, 600});  // blended over the world
    MakeLabel("42", {0, -700}, {400, 200}, 96);
    const struct {
        const char* name;
        WorldResolution resolution;
        bool smaller;
    } cases[] = {{"world at full size", {0.0f, 0.5f}, false}, {"world drawn smaller", {0.01f, 0.5f}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renderer_->SetWorldResolution(c.resolution);
        runtime.Tick(1.0 / 60);
        ASSERT_EQ(renderer_->worldSize().width < kWidth, c.smaller);
        renderer_->Present(kWidth, kHeight);
        std::vector<uint8_t> shown(static_cast<size_t>(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        renderer_->ReadPixels(pixels_);
        SavePictureForReview();
        ASSERT_GT(Fraction(0, 0, kWidth, kHeight, IsBlue), 0.005) << "the box is in the picture";
        int differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* s = &shown[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
                const Rgba p = At(x, y);
                // Where the stretch blends two texels, the window's copy
                // may filter in 8 bits and the off-screen one in floats.
                if (std::abs(s[0] - p.r) > 4 || std::abs(s[1] - p.g) > 4 || std::abs(s[2] - p.b) > 4) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(InterfaceTest, WhatTheEventSystemHitsIsWhatIsDrawnThere) {
    // Overlaps of every kind: siblings, a child over its parent, a nested
    // canvas, and a second root canvas sorted above the first.
    Image& back = MakeImage("Back", {1, 0, 0, 1}, {0, 0}, {800, 800});
    MakeImage("Sibling", {0, 1, 0, 1}, {200, 200}, {400, 400});
    Image& child = MakeImage("Child", {0, 0, 1, 1}, {-150, -150}, {300, 300}, back.transform());
    child.transform()->SetAsLastSibling();
    GameObject* top = MakeCanvas("Overlay", 5);
    MakeImage("Overlay", {1, 1, 0, 1}, {300, -300}, {300, 300}, top->transform());
    // Drawn on the lower canvas later than the overlay was made: still under it.
    MakeImage("LateLower", {1, 0, 1, 1}, {300, -300}, {500, 500});
    Frames(1);

    const Vector2 probes[] = {{0, 0},     {-300, 300}, {250, 250}, {-150, -150}, {300, -300},
                              {120, -380}, {380, 120},  {-390, -390}, {0, 600}};
    for (const Vector2 p : probes) {
        // Screen point (pixels from the bottom left) of the probe.
        const Vector2 screen{kWidth / 2.0f + p.x * 0.25f, kHeight / 2.0f + p.y * 0.25f};
        SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
        GameObject* hit = events->RaycastTopmost(screen);
        const Rgba drawn = AtScreen(screen.x, screen.y);
        if (!hit) {
            EXPECT_TRUE(IsDark(drawn)) << "nothing hit, nothing drawn";
            continue;
        }
        const Color c = hit->GetComponent<Image>()->color();
        EXPECT_NEAR(drawn.r, c.r * 255, 2) << hit->name();
        EXPECT_NEAR(drawn.g, c.g * 255, 2) << hit->name();
        EXPECT_NEAR(drawn.b, c.b * 255, 2) << hit->name();
    }
}

TEST_F(InterfaceTest, CanvasGroupAlphaMultipliesEverythingUnderTheGroup) {
    auto* outer = canvasObject->AddComponent<CanvasGroup>();
    outer->SetAlpha(0.5f);
    Image& panel = MakeImage("Panel", Color::white(), {0, 0}, {800, 800});
    Image& inner = MakeImage("Inner", Color::white(), {0, 0}, {200, 200}, panel.transform());
    inner.gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    MakeLabel("A", {0, 300}, {200, 200}, 150, panel.transform());
    Frames(1);
    EXPECT_NEAR(At(PX(-300), PY(-300)).brightness(), 128, 4) << "one group: half";
    // The inner image lies over the half-bright panel: 0.25 over 0.5.
    EXPECT_NEAR(At(PX(0), PY(0)).brightness(), 0.5 * 255 * 0.75 + 0.25 * 255, 5) << "two groups multiply";
    // The label's brightest glyph pixel is also at most half white over the panel.
    int brightest = 0;
    for (int y = PY(380); y < PY(220); ++y)
        for (int x = PX(-80); x < PX(80); ++x) brightest = std::max(brightest, At(x, y).brightness());
    EXPECT_GT(brightest, 150);
    EXPECT_LT(brightest, 200);
    outer->SetAlpha(0);
    Frames(1);
    EXPECT_EQ(Fraction(0, 0, kWidth, kHeight, IsDark), 1.0) << "alpha 0 hides the whole tree";
}

struct FillCase {
    const char* name;
    Image::Type type;
    Image::FillMethod method;
    int origin;
    float amount;
    // Probes in the image's own unit square (0..1 from its bottom left):
    // drawn or not.
    std::vector<std::pair<Vector2, bool>> probes;
};

TEST_F(InterfaceTest, FilledAndSlicedImagesDrawTheirShape) {
    const FillCase cases[] = {
        {"horizontal half from the left", Image::Type::Filled, Image::FillMethod::Horizontal, 0, 0.5f,
         {{{0.1f, 0.5f}, true}, {{0.45f, 0.5f}, true}, {{0.55f, 0.5f}, false}, {{0.9f, 0.5f}, false}}},
        {"vertical quarter from the top", Image::Type::Filled, Image::FillMethod::Vertical, 1, 0.25f,
         {{{0.5f, 0.9f}, true}, {{0.5f, 0.6f}, false}, {{0.5f, 0.1f}, false}}},
        {"radial quarter clockwise from the bottom", Image::Type::Filled, Image::FillMethod::Radial360, 0, 0.25f,
         {{{0.2f, 0.2f}, true}, {{0.8f, 0.2f}, false}, {{0.8f, 0.8f}, false}, {{0.2f, 0.8f}, false}}},
        {"nothing at zero", Image::Type::Filled, Image::FillMethod::Horizontal, 0, 0.0f,
         {{{0.01f, 0.5f}, false}, {{0.5f, 0.5f}, false}}},
        // Rounded: the corners are cut, the edges and middle are not.
        {"sliced rounded", Image::Type::Sliced, Image::FillMethod::Horizontal, 0, 1.0f,
         {{{0.01f, 0.01f}, false}, {{0.99f, 0.99f}, false}, {{0.5f, 0.02f}, true}, {{0.02f, 0.5f}, true},
          {{0.5f, 0.5f}, true}}},
        // A sliced bar at half: rounded at its cut end as well.
        {"sliced fill at half", Image::Type::SlicedFilled, Image::FillMethod::Horizontal, 0, 0.5f,
         {{{0.25f, 0.5f}, true}, {{0.49f, 0.02f}, false}, {{0.49f, 0.5f}, true}, {{0.6f, 0.5f}, false},
          {{0.01f, 0.01f}, false}}},
    };
    const Vector2 size{800, 400};
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image& image = MakeImage("Fill", {1, 0, 0, 1}, {0, 0}, size);
        if (c.type != Image::Type::Filled) image.SetSprite("Rounded");
        image.SetType(c.type);
        image.SetFillMethod(c.method);
        image.SetFillOrigin(c.origin);
        image.SetFillAmount(c.amount);
        Frames(1);
        for (const auto& [at, drawn] : c.probes) {
            const Rgba pixel = At(PX((at.x - 0.5f) * size.x), PY((at.y - 0.5f) * size.y));
            EXPECT_EQ(IsRed(pixel), drawn) << "probe " << at.x << ", " << at.y;
        }
        runtime.Destroy(image.gameObject());
        runtime.Tick(0.0);  // gone before the next case draws
    }
}

TEST_F(InterfaceTest, AnUnchangedLabelIsLaidOutOnceAndAChangedOneAgainFromTheSameGlyphs) {
    Text& label = MakeLabel("Level 1", {0, 0}, {800, 200}, 80);
    Frames(1);
    TextCache& cache = renderer_->interface().text();
    const long long first = cache.layouts();
    const long long glyphs = cache.atlas().rasterisations();
    Frames(30);
    EXPECT_EQ(cache.layouts(), first);
    label.SetColor({1, 0, 0, 1});  // a tint, not new glyphs
    Frames(1);
    EXPECT_EQ(cache.layouts(), first);
    EXPECT_GT(Fraction(0, PY(100), kWidth, PY(-100), IsRed), 0.02);
    label.SetText("Level 2");
    Frames(1);
    EXPECT_EQ(cache.layouts(), first + 1);
    EXPECT_EQ(cache.atlas().rasterisations(), glyphs) << "a number's digits are in the atlas with the first one";
    label.SetText("Levels");
    Frames(1);
    EXPECT_EQ(cache.atlas().rasterisations(), glyphs + 1) << "only the new letter is rasterised";
    label.SetText("");
    Frames(1);
    EXPECT_EQ(Fraction(0, 0, kWidth, kHeight, IsDark), 1.0);
}

}  // namespace
}  // namespace render_test
