#include "engine/ui/ui_tweens.h"

#include "tests/ui/ui_fixture.h"

namespace ui_test {
namespace {

using UITweensTest = UIFixture;

TEST_F(UITweensTest, FadeAndColourTweensTargetTheirComponent) {
    RectTransform& rt = MakeRect("Panel", nullptr, {}, {}, {}, {}, {10, 10});
    auto* group = rt.gameObject()->AddComponent<CanvasGroup>();
    auto* image = rt.gameObject()->AddComponent<Image>();
    DOFade(*group, 0.0f, 0.5f).SetEase(Ease::Linear);
    DOColor(*image, Color::red(), 0.5f).SetEase(Ease::Linear);
    for (int i = 0; i < 15; ++i) Frame();  // a quarter second
    EXPECT_GT(group->alpha(), 0.3f);
    EXPECT_LT(group->alpha(), 0.7f);
    EXPECT_LT(image->color().g, 0.7f);
    EXPECT_GT(image->color().g, 0.3f);
    // Killing by the graphic completes only its own tween.
    EXPECT_EQ(Tween::Engine()->KillAll(static_cast<const Object*>(image), true), 1);
    EXPECT_EQ(image->color(), Color::red());
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(group->alpha(), 0.0f);
    // A tween whose group dies stops instead of writing into it.
    DOFade(*group, 1.0f, 0.5f);
    runtime.Destroy(rt.gameObject());
    for (int i = 0; i < 5; ++i) Frame();
}

}  // namespace
}  // namespace ui_test
