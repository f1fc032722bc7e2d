// The layout checks of the screen tests, on a small interface built to
// show each fault once beside layouts that are sound: a caption on its
// button, content on a panel and a full-screen dim are not overlaps; two
// buttons sharing a corner are; an element past the screen's edge runs off
// it; a long text in a short label spills; a faded-out element is not
// drawn at all.
#include <string>

#include "engine/render/interface_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/render/interface_layout.h"
#include "tests/render/render_fixture.h"

namespace render_test {
namespace {

class InterfaceLayoutCheck : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        if (IsSkipped()) return;
        canvas = GameObject::Create("Screen");
        canvas->AddComponent<Canvas>();
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        scaler->SetReferenceResolution({1080, 1920});
        scaler->SetScreenMatchMode(CanvasScaler::ScreenMatchMode::Expand);
    }
    GameObject* Rect(const char* name, Vector2 position, Vector2 size, GameObject* parent = nullptr) {
        GameObject* o = GameObject::Create(name, (parent ? parent : canvas)->transform());
        RectTransform& rt = RectTransform::Of(*o);
        rt.SetSizeDelta(size);
        rt.SetAnchoredPosition(position);
        return o;
    }
    Image* Panel(const char* name, Vector2 position, Vector2 size, GameObject* parent = nullptr) {
        return Rect(name, position, size, parent)->AddComponent<Image>();
    }
    Text* Label(const char* name, const char* text, Vector2 position, Vector2 size, GameObject* parent = nullptr) {
        Text* label = Rect(name, position, size, parent)->AddComponent<Text>();
        label->SetText(text);
        label->SetFontSize(60);
        label->SetAlignment(TextAnchor::MiddleCenter);
        return label;
    }
    static std::string Lines(const std::vector<std::string>& faults) {
        std::string s;
        for (const std::string& f : faults) s += f + "\n";
        return s;
    }

    GameObject* canvas = nullptr;
};

TEST_F(InterfaceLayoutCheck, FindsEachFaultOnceAndNothingInSoundLayouts) {
    // Sound: a dim over the whole screen, a panel with a title on it, a
    // button with its caption.
    GameObject* dim = Rect("Dim", {0, 0}, {0, 0});
    RectTransform::Of(*dim).SetAnchors({0, 0}, {1, 1});
    dim->AddComponent<Image>();
    Panel("Panel", {0, 500}, {900, 400});
    Label("Title", "Well done", {0, 550}, {800, 150});
    GameObject* button = Panel("Button", {0, -200}, {500, 160})->gameObject();
    Label("Caption", "PLAY", {0, 0}, {500, 160}, button);
    // Faults: a button sharing a corner with the first, a badge past the
    // right edge, a sentence in a label one line high and too narrow.
    Panel("Other", {300, -300}, {300, 160});
    Panel("Badge", {500, 800}, {200, 100});
    Label("Squeezed", "This sentence is much too long", {0, -600}, {400, 80});
    // Faded out: not drawn, so not checked (it overlaps everything).
    GameObject* faded = Rect("Faded", {0, 0}, {1000, 1800});
    faded->AddComponent<CanvasGroup>()->SetAlpha(0.0f);
    Panel("Ghost", {0, 0}, {1000, 1800}, faded);

    Frames(1);
    const std::vector<VisibleElement> shown = VisibleInterface();
    EXPECT_EQ(shown.size(), 8u) << Describe(shown);
    EXPECT_EQ(FindElement(shown, "Ghost"), nullptr);
    ASSERT_NE(FindElement(shown, "Dim"), nullptr);
    EXPECT_TRUE(FindElement(shown, "Dim")->coversCanvas);
    ASSERT_NE(FindElement(shown, "Button/Caption"), nullptr);

    const auto offScreen = ElementsOffScreen(shown, kWidth, kHeight);
    ASSERT_EQ(offScreen.size(), 1u) << Lines(offScreen);
    EXPECT_NE(offScreen[0].find("Screen/Badge"), std::string::npos) << offScreen[0];

    const auto overlaps = OverlappingElements(shown);
    ASSERT_EQ(overlaps.size(), 2u) << Lines(overlaps);
    // The other button overlaps the button and (so) its caption.
    for (const std::string& o : overlaps) {
        EXPECT_NE(o.find("Screen/Other"), std::string::npos) << o;
        EXPECT_NE(o.find("Screen/Button"), std::string::npos) << o;
    }

    const auto spills = LabelsThatDoNotFit(shown, renderer_->interface().text());
    ASSERT_EQ(spills.size(), 1u) << Lines(spills);
    EXPECT_NE(spills[0].find("Screen/Squeezed"), std::string::npos) << spills[0];

    // Made tall enough for the lines it wraps into, it fits.
    RectTransform::Of(*GameObject::Find("Squeezed")).SetSizeDelta({400, 400});
    Frames(1);
    EXPECT_TRUE(LabelsThatDoNotFit(VisibleInterface(), renderer_->interface().text()).empty());
}

}  // namespace
}  // namespace render_test
