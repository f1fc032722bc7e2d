/*
 * Checks the state behind drawn UI elements without rendering anything: how much of an image is
 * filled, what a label stores, and how nested groups combine. Each test builds rectangles through
 * the fixture, changes properties and reads back the derived rectangle, vertex count, text or
 * colour.
 */
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/ui/text.h"
#include "tests/support/allocation_counter.h"
#include "tests/ui/ui_fixture.h"

namespace ui_test {
namespace {

using GraphicsTest = UIFixture;

TEST_F(GraphicsTest, FillAmountIsClampedAndCutsLinearFills) {
    RectTransform& rt = MakeRect("Bar", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 20});
    Image* image = rt.gameObject()->AddComponent<Image>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Out-of-range input goes to the nearer limit, infinity counts as full and NaN as empty.
    const std::pair<float, float> cases[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.5f, 1}, {nan, 0},
                                             {std::numeric_limits<float>::infinity(), 1}};
    for (auto [in, out] : cases) {
        image->SetFillAmount(in);
        EXPECT_EQ(image->fillAmount(), out) << in;
    }
    image->SetType(Image::Type::SlicedFilled);
    image->SetFillMethod(Image::FillMethod::Horizontal);
    image->SetFillAmount(0.25f);
    // A quarter of the 200 width is 50, measured from the left; with the right origin the same
    // strip starts at 150.
    ExpectRect(image->visibleRect(), {0, 0, 50, 20});
    image->SetFillOrigin(static_cast<int>(Image::OriginHorizontal::Right));
    ExpectRect(image->visibleRect(), {150, 0, 50, 20});
    VertexHelper vh;
    image->OnPopulateMesh(vh);
    EXPECT_EQ(vh.currentVertCount(), 4);
    image->SetFillAmount(0);
    // Reuses the helper that still holds four vertices, so an empty fill has to clear them and not
    // just add none.
    image->OnPopulateMesh(vh);
    EXPECT_EQ(vh.currentVertCount(), 0);
}

TEST_F(GraphicsTest, SetCharArrayCopiesTheRangeWithoutAllocatingOnceWarm) {
    Text* label = MakeRect("Label", nullptr, {}, {}, {}, {}, {100, 20}).gameObject()->AddComponent<Text>();
    char buffer[128] = "xx12345yy";
    // The arguments are start and length: five characters from index 2 skip the leading "xx".
    label->SetCharArray(buffer, 2, 5);
    EXPECT_EQ(label->text(), "12345");
    const unsigned version = label->textVersion();
    {
        testing_support::AllocationScope scope;
        for (int i = 0; i < 100; ++i) {
            buffer[2] = static_cast<char>('0' + i % 10);
            label->SetCharArray(buffer, 2, 1 + i % 5);
        }
        EXPECT_EQ(scope.allocations(), 0);
    }
    // The last pass has i = 99, which writes '9' at index 2 and copies 1 + 4 = 5 characters.
    EXPECT_EQ(label->text(), "92345");
    EXPECT_GT(label->textVersion(), version);

    LogCapture log;
    // A negative start and a null buffer are each refused with one log entry, and the old text
    // stays.
    label->SetCharArray(buffer, -1, 3);
    label->SetCharArray(nullptr, 0, 3);
    EXPECT_EQ(label->text(), "92345");
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST_F(GraphicsTest, NestedGroupsMultiplyAlphaUnlessAGroupIgnoresItsParents) {
    RectTransform& outer = MakeRect("Outer", nullptr, {}, {}, {}, {}, {10, 10});
    RectTransform& inner = MakeRect("Inner", outer.transform(), {}, {}, {}, {}, {10, 10});
    Image* image = inner.gameObject()->AddComponent<Image>();
    auto* a = outer.gameObject()->AddComponent<CanvasGroup>();
    auto* b = inner.gameObject()->AddComponent<CanvasGroup>();
    a->SetAlpha(0.5f);
    b->SetAlpha(0.5f);
    a->SetInteractable(false);
    // Both groups apply: 0.5 * 0.5 = 0.25, and the outer one also switches off interaction for the
    // inner object.
    EXPECT_FLOAT_EQ(image->finalColor().a, 0.25f);
    EXPECT_FALSE(CanvasGroup::EffectOn(*inner.gameObject()).interactable);
    // From here only the inner group's own settings count, so alpha is 0.5 and interaction is
    // back.
    b->SetIgnoreParentGroups(true);
    EXPECT_FLOAT_EQ(image->finalColor().a, 0.5f);
    EXPECT_TRUE(CanvasGroup::EffectOn(*inner.gameObject()).interactable);
    a->SetAlpha(3);
    EXPECT_EQ(a->alpha(), 1);
}

}  // namespace
}  // namespace ui_test
