#include "engine/ui/layout_group.h"
#include "engine/ui/rect_transform_utility.h"
#include "engine/ui/safe_area_inset.h"
#include "engine/ui/ui_system.h"
#include "tests/ui/ui_fixture.h"

namespace ui_test {
namespace {

using LayoutTest = UIFixture;

TEST_F(LayoutTest, AnchoredAndStretchedRectsFollowTheScreenThroughTheScaler) {
    RectTransform& corner = MakeRect("Corner", nullptr, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
    RectTransform& panel = MakeRect("Panel", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    panel.SetOffsetMin({10, 10});
    panel.SetOffsetMax({-10, -10});
    Frame();
    ExpectRect(corner.screenRect(), {860, 1800, 200, 100});
    ExpectRect(panel.screenRect(), {10, 10, 1060, 1900});

    // Twice as wide and taller: matching width doubles the scale and the
    // canvas becomes 1080 x 2400 units.
    runtime.input().SetScreenSize(2160, 4800);
    Frame();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
    ExpectRect(canvas->rectTransform().rect(), {-540, -1200, 1080, 2400});
    ExpectRect(corner.screenRect(), {1720, 4560, 400, 200});
    ExpectRect(panel.screenRect(), {20, 20, 2120, 4760});
    EXPECT_EQ(corner.anchoredPosition(), (Vector2{-20, -20}));
    EXPECT_EQ(panel.offsetMin(), (Vector2{10, 10}));
    // The Transform moved with the layout: world space is screen pixels.
    EXPECT_NEAR(corner.transform()->position().x, 2160 - 40, 0.01f);
}

TEST_F(LayoutTest, ScalerBlendsWidthAndHeightLogarithmically) {
    scaler->SetMatchWidthOrHeight(0.5f);
    // Width ratio 2, height ratio 0.5: the geometric blend is 1.
    EXPECT_NEAR(scaler->ScaleFactorFor({2160, 960}), 1.0f, 1e-5f);
    scaler->SetMatchWidthOrHeight(1);
    EXPECT_NEAR(scaler->ScaleFactorFor({2160, 960}), 0.5f, 1e-5f);
    scaler->SetReferenceResolution({0, 0});
    EXPECT_EQ(scaler->ScaleFactorFor({2160, 960}), 1.0f);
}

TEST_F(LayoutTest, ExpandKeepsTheWholeReferenceOnEveryScreenShapeAndShrinkCoversTheScreen) {
    // Reference 1080 x 1920; a box filling it exactly, centred.
    RectTransform& reference = MakeRect("Reference", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                                        {1080, 1920});
    scaler->SetScreenMatchMode(CanvasScaler::ScreenMatchMode::Expand);
    struct Shape {
        int width, height;
        float scale;  // the smaller of the two ratios
    };
    const Shape shapes[] = {{540, 1260, 0.5f}, {540, 960, 0.5f}, {768, 1024, 1024.0f / 1920}, {1280, 720, 0.375f}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        runtime.input().SetScreenSize(s.width, s.height);
        Frame();
        EXPECT_NEAR(canvas->scaleFactor(), s.scale, 1e-5f);
        const Rect r = reference.screenRect();
        EXPECT_GE(r.xMin(), -0.01f);
        EXPECT_GE(r.yMin(), -0.01f);
        EXPECT_LE(r.xMax(), s.width + 0.01f);
        EXPECT_LE(r.yMax(), s.height + 0.01f);
        // It touches the screen on one axis at least: no space is wasted.
        EXPECT_TRUE(std::abs(r.width - s.width) < 0.01f || std::abs(r.height - s.height) < 0.01f);
    }
    // Shrink: the reference covers the screen, cut off on the long axis.
    scaler->SetScreenMatchMode(CanvasScaler::ScreenMatchMode::Shrink);
    EXPECT_NEAR(scaler->ScaleFactorFor({1280, 720}), 1280.0f / 1080, 1e-5f);
    EXPECT_NEAR(scaler->ScaleFactorFor({540, 1260}), 1260.0f / 1920, 1e-5f);
    // The match value only matters when matching width or height.
    scaler->SetMatchWidthOrHeight(1);
    EXPECT_NEAR(scaler->ScaleFactorFor({1280, 720}), 1280.0f / 1080, 1e-5f);
}

TEST_F(LayoutTest, EdgeAnchoredRectsKeepClearOfTheUnsafeMarginsInCanvasUnits) {
    scaler->SetScreenMatchMode(CanvasScaler::ScreenMatchMode::Expand);
    RectTransform& coins = MakeRect("Coins", nullptr, {1, 1}, {1, 1}, {1, 1}, {-40, -40}, {300, 100});
    RectTransform& hint = MakeRect("Hint", nullptr, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 60}, {600, 100});
    RectTransform& band = MakeRect("Band", nullptr, {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 50});
    for (RectTransform* rt : {&coins, &hint, &band}) rt->gameObject()->AddComponent<SafeAreaInset>();

    // A notched phone: 200 px unsafe at the top, 100 at the bottom, 30 on
    // the right; the canvas is 1080 wide, so 1 unit = 1 px.
    runtime.input().SetScreenSize(1080, 2340);
    runtime.input().SetSafeArea({0, 100, 1050, 2040});  // x, y, width, height
    Frame();
    EXPECT_EQ(coins.anchoredPosition(), (Vector2{-70, -240}));
    EXPECT_EQ(hint.anchoredPosition(), (Vector2{0, 160})) << "centred across, so only lifted";
    EXPECT_EQ(band.anchoredPosition(), (Vector2{0, -210})) << "stretched across, so only lowered";
    ExpectRect(coins.screenRect(), {1080 - 70 - 300, 2340 - 240 - 100, 300, 100});

    // Twice the pixels: the same margins in pixels are half the units.
    runtime.input().SetScreenSize(2160, 4680);
    runtime.input().SetSafeArea({0, 100, 2130, 4380});  // x, y, width, height
    Frame();
    EXPECT_EQ(coins.anchoredPosition(), (Vector2{-55, -140}));
    // The whole screen safe again: back to the authored place, and a
    // rectangle moved meanwhile keeps its move.
    coins.SetAnchoredPosition(coins.anchoredPosition() + Vector2{-5, 0});
    runtime.input().SetSafeArea({0, 0, 2160, 4680});
    Frame();
    EXPECT_EQ(coins.anchoredPosition(), (Vector2{-45, -40}));
    EXPECT_EQ(hint.anchoredPosition(), (Vector2{0, 60}));
}

TEST_F(LayoutTest, MovingThroughTheTransformIsSeenAsAnchoredPositionAndScreenPointsConvert) {
    RectTransform& box = MakeRect("Box", nullptr, {0, 0}, {0, 0}, {0, 0}, {100, 200}, {50, 50});
    box.transform()->SetPosition({300, 400, 0});
    EXPECT_EQ(box.anchoredPosition(), (Vector2{300, 400}));
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(box, {310, 420}, local));
    EXPECT_NEAR(local.x, 10, 1e-3f);
    EXPECT_NEAR(local.y, 20, 1e-3f);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(box, {349, 449}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(box, {351, 420}));
    // Rotated a quarter turn about the pivot, the box extends to the left.
    box.transform()->SetLocalEulerAngles({0, 0, 90});
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(box, {280, 420}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(box, {320, 420}));
}

TEST_F(LayoutTest, StaticInterfaceSkipsTheLayoutPass) {
    MakeRect("Box", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    Frame();
    EXPECT_FALSE(UISystem::Get().layoutDirty());
    RectTransform& other = MakeRect("Other", nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1});
    EXPECT_TRUE(UISystem::Get().layoutDirty());
    Frame();
    EXPECT_FALSE(UISystem::Get().layoutDirty());
    other.SetSizeDelta({2, 2});
    EXPECT_TRUE(UISystem::Get().layoutDirty());
}

struct GridCase {
    GridLayoutGroup::Corner corner;
    GridLayoutGroup::Axis axis;
    int index;
    float left, top;  // expected inset of the cell from the grid's top left
};

TEST_F(LayoutTest, GridPlacesCellsFromItsStartCornerAlongItsStartAxis) {
    const GridCase cases[] = {
        {GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Horizontal, 0, 5, 7},
        {GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Horizontal, 4, 5 + 110, 7 + 55},
        {GridLayoutGroup::Corner::UpperRight, GridLayoutGroup::Axis::Horizontal, 0, 5 + 220, 7},
        // 7 children in 3 columns make 3 rows: the first sits in the bottom one.
        {GridLayoutGroup::Corner::LowerLeft, GridLayoutGroup::Axis::Horizontal, 0, 5, 7 + 110},
        // Vertical start axis: the same 3 rows, filled column by column.
        {GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Vertical, 4, 5 + 110, 7 + 55},
        {GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Vertical, 6, 5 + 220, 7},
    };
    for (const GridCase& c : cases) {
        RectTransform& gridRect = MakeRect("Grid", nullptr, {0, 1}, {0, 1}, {0, 1}, {100, -100}, {400, 300});
        auto* grid = gridRect.gameObject()->AddComponent<GridLayoutGroup>();
        grid->SetCellSize({100, 50});
        grid->SetSpacing({10, 5});
        grid->SetPadding({5, 0, 7, 0});
        grid->SetConstraint(GridLayoutGroup::Constraint::FixedColumnCount);
        grid->SetConstraintCount(3);
        grid->SetStartCorner(c.corner);
        grid->SetStartAxis(c.axis);
        RectTransform* cells[7];
        for (auto*& cell : cells) cell = &MakeRect("Cell", gridRect.transform(), {}, {}, {0.5f, 0.5f}, {}, {1, 1});
        Frame();
        const Rect g = gridRect.screenRect();
        const Rect r = cells[c.index]->screenRect();
        SCOPED_TRACE(testing::Message() << "corner " << static_cast<int>(c.corner) << " axis "
                                        << static_cast<int>(c.axis) << " index " << c.index);
        EXPECT_NEAR(r.x - g.x, c.left, 0.01f);
        EXPECT_NEAR(g.yMax() - r.yMax(), c.top, 0.01f);
        EXPECT_NEAR(r.width, 100, 0.01f);
        EXPECT_NEAR(r.height, 50, 0.01f);
        runtime.Destroy(gridRect.gameObject());
        Frame();
    }
}

TEST_F(LayoutTest, GridRelaysOutWhenChildrenChangeAndFitterGrowsTheContent) {
    RectTransform& gridRect = MakeRect("Grid", nullptr, {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {-680, 0});
    auto* grid = gridRect.gameObject()->AddComponent<GridLayoutGroup>();
    gridRect.gameObject()->AddComponent<ContentSizeFitter>();
    grid->SetCellSize({100, 100});  // flexible: 400 wide fits 4 columns
    RectTransform* cells[6];
    for (auto*& cell : cells) cell = &MakeRect("Cell", gridRect.transform(), {}, {}, {0.5f, 0.5f}, {}, {1, 1});
    Frame();
    EXPECT_NEAR(gridRect.rect().height, 200, 0.01f);
    EXPECT_NEAR(cells[4]->screenRect().x - gridRect.screenRect().x, 0, 0.01f);
    // Switching the first cell off moves every other one up a place.
    cells[0]->gameObject()->SetActive(false);
    Frame();
    ExpectRect(cells[1]->screenRect(), {340, 1820, 100, 100});
    EXPECT_NEAR(cells[5]->screenRect().x - gridRect.screenRect().x, 0, 0.01f);
    EXPECT_NEAR(gridRect.rect().height, 200, 0.01f);
    cells[5]->gameObject()->SetActive(false);
    Frame();
    EXPECT_NEAR(gridRect.rect().height, 100, 0.01f);
}

}  // namespace
}  // namespace ui_test
