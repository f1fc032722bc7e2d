/*
 * Feeds mouse and touch input to a canvas and checks which object receives the press, click or
 * drag. A test places rectangles, queues input on the runtime and steps a frame so that the event
 * system handles it; buttons from MakeButton add to the shared clicks counter. Later tests put a
 * masked scroll view around a button, and measure allocations once taps have been warmed up.
 */
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/scroll_rect.h"
#include "tests/support/allocation_counter.h"
#include "tests/ui/ui_fixture.h"

namespace ui_test {
namespace {

using EventSystemTest = UIFixture;

TEST_F(EventSystemTest, DownThenUpInsideIsOneClickAndReleasingOutsideIsNone) {
    Button& button = MakeButton({0, 0}, {200, 100});
    Tap(kCentre);
    EXPECT_EQ(clicks, 1);
    // Releases 300 to the right of the centre, while the button reaches only 100 that way.
    Tap(kCentre, kCentre + Vector2{300, 0});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.isPressed());
    // A touch works the same, also while the game is paused.
    Time::SetTimeScale(0);
    // An offset of 90, 40 stays inside the button's half size of 100 by 50, so this press must
    // count.
    runtime.input().TouchDown(2, kCentre + Vector2{90, 40});
    Frame();
    EXPECT_TRUE(button.isPressed());
    runtime.input().TouchUp(2, kCentre + Vector2{90, 40});
    Frame();
    EXPECT_EQ(clicks, 2);
}

// One arrangement of a full-screen cover above a button. The group fields matter only when
// useGroup is set, and expectedClicks is what one tap in the middle yields.
struct BlockCase {
    const char* name;
    bool coverRaycastTarget;
    bool useGroup;
    float groupAlpha;
    bool groupBlocks;
    int expectedClicks;
};

TEST_F(EventSystemTest, GraphicsAndGroupsOnTopDecideWhetherThePressGetsThrough) {
    const BlockCase cases[] = {
        {"opaque cover on top", true, false, 1, true, 0},
        {"cover that is not a raycast target", false, false, 1, true, 1},
        {"fading-in group at alpha 0 still blocks", true, true, 0, true, 0},
        {"group that does not block raycasts", true, true, 1, false, 1},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        Button& button = MakeButton({0, 0}, {200, 100});
        // Anchors from 0 to 1 stretch the cover over the whole canvas, and being created after the
        // button puts it on top.
        RectTransform& cover = MakeRect("Cover", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {});
        cover.gameObject()->AddComponent<Image>()->SetRaycastTarget(c.coverRaycastTarget);
        if (c.useGroup) {
            auto* group = cover.gameObject()->AddComponent<CanvasGroup>();
            group->SetAlpha(c.groupAlpha);
            group->SetBlocksRaycasts(c.groupBlocks);
        }
        Tap(kCentre);
        EXPECT_EQ(clicks, c.expectedClicks);
        // Clears the canvas so that nothing from this case can affect the next one.
        runtime.Destroy(cover.gameObject());
        runtime.Destroy(button.gameObject());
        Frame();
    }
}

TEST_F(EventSystemTest, NonInteractableButtonsSwallowTapsWithoutClicking) {
    Button& button = MakeButton({0, 0}, {200, 100});
    button.SetInteractable(false);
    Tap(kCentre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.currentState(), Selectable::State::Disabled);
    // A disabled button still catches the raycast, which is why the tap is swallowed and does not
    // fall through.
    EXPECT_TRUE(events->IsPointerOverGameObject(-1));

    button.SetInteractable(true);
    // The group sits on the canvas object, so it governs the button below it even though the
    // button itself is interactable again.
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    group->SetInteractable(false);
    Tap(kCentre);
    EXPECT_EQ(clicks, 0);
    group->SetInteractable(true);
    Tap(kCentre);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, ColourTintFadesOnUnscaledTimeAndLeavesTheAuthoredColour) {
    Button& button = MakeButton({0, 0}, {200, 100});
    Graphic& image = *button.targetGraphic();
    image.SetColor({0.2f, 0.4f, 0.6f, 1});
    Time::SetTimeScale(0);
    runtime.input().PointerDown(kCentre);
    // The pointer stays down, so the button holds its pressed state while the fade runs. With the
    // time scale at 0, only unscaled time can bring it to the end.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(image.canvasRendererColor(), button.colors().pressedColor);
    // The tint goes into the renderer colour alone; the image's own colour must come through
    // unchanged.
    EXPECT_EQ(image.color(), (Color{0.2f, 0.4f, 0.6f, 1}));
}

TEST_F(EventSystemTest, HigherSortingOrderWinsOverHierarchyAndEnableOrder) {
    GameObject* overlayObject = GameObject::Create("Overlay");
    Canvas* overlay = overlayObject->AddComponent<Canvas>();
    Button& low = MakeButton({0, 0}, {200, 100}, overlayObject->transform());
    int lowClicks = 0;
    // A counter for this button alone, since clicks rises for either of the two.
    low.onClick().Subscribe([&] { ++lowClicks; });
    MakeButton({0, 0}, {200, 100});  // on the main canvas, enabled earlier
    // Same order: the canvas enabled later draws on top.
    Tap(kCentre);
    EXPECT_EQ(lowClicks, 1);
    canvas->SetSortingOrder(5);
    Tap(kCentre);
    EXPECT_EQ(lowClicks, 1);
    EXPECT_EQ(clicks, 2);  // both buttons count here: the overlay's, then the main one
    overlay->SetSortingOrder(6);
    Tap(kCentre);
    EXPECT_EQ(lowClicks, 2);
}

TEST_F(EventSystemTest, IsPointerOverAnswersPerTouchThroughTheInputState) {
    MakeButton({0, 0}, {200, 100});
    runtime.input().TouchDown(3, kCentre);
    // This finger rests near the screen corner, away from the button.
    runtime.input().TouchDown(4, {10, 10});
    Frame();
    EXPECT_TRUE(runtime.input().IsPointerOverInterface(3));
    EXPECT_FALSE(runtime.input().IsPointerOverInterface(4));
    EXPECT_FALSE(runtime.input().IsPointerOverInterface(7));  // no such finger
    runtime.input().TouchMove(4, kCentre);
    Frame();
    EXPECT_TRUE(runtime.input().IsPointerOverInterface(4));
    events->SetEnabled(false);
    // Finger 3 is still on the button, but a disabled event system answers no for it.
    EXPECT_FALSE(runtime.input().IsPointerOverInterface(3));
}

// Writes down the order and pointer id of the events it receives. It draws nothing itself, so it
// depends on a raycast hit elsewhere in its hierarchy.
struct Recorder : Component, IPointerDownHandler, IPointerUpHandler, IDragHandler {
    ENGINE_COMPONENT(Recorder)
public:
    std::vector<std::string> log;
    void OnPointerDown(PointerEventData& e) override { log.push_back("down " + std::to_string(e.pointerId)); }
    void OnPointerUp(PointerEventData& e) override { log.push_back("up " + std::to_string(e.pointerId)); }
    void OnDrag(PointerEventData& e) override { log.push_back("drag " + std::to_string(e.pointerId)); }
};

TEST_F(EventSystemTest, HandlersOnAncestorsReceiveEventsOfChildGraphics) {
    // The listener is just 10 by 10 and has no graphic, so the 300 by 300 child must take the hits
    // and pass them upwards.
    RectTransform& parent = MakeRect("Listener", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {10, 10});
    auto* recorder = parent.gameObject()->AddComponent<Recorder>();
    RectTransform& child = MakeRect("Graphic", parent.transform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {300, 300});
    child.gameObject()->AddComponent<Image>();
    runtime.input().TouchDown(1, kCentre);
    Frame();
    runtime.input().TouchMove(1, kCentre + Vector2{50, 0});
    Frame();
    // The finger lifts 10 further on than its last move, which yields a second drag before the up.
    runtime.input().TouchUp(1, kCentre + Vector2{60, 0});
    Frame();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"down 1", "drag 1", "drag 1", "up 1"}));
    recorder->SetEnabled(false);
    Tap(kCentre);
    EXPECT_EQ(recorder->log.size(), 4u);
}

// Adds a scroll view of 300 by 300 in the middle of the canvas, with content 1000 high and a
// button in its top 100. The scroll range is therefore 1000 - 300 = 700.
class ScrollViewTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        RectTransform& view = MakeRect("Scroll", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {300, 300});
        view.gameObject()->AddComponent<Image>();
        view.gameObject()->AddComponent<RectMask2D>();
        scroll = view.gameObject()->AddComponent<ScrollRect>();
        // Anchored and pivoted at the top edge, so anchoredPosition.y is 0 at the top and grows as
        // the content is pushed up.
        content = &MakeRect("Content", view.transform(), {0, 1}, {1, 1}, {0.5f, 1}, {}, {0, 1000});
        scroll->SetContent(content);
        scroll->SetHorizontal(false);
        // Without inertia the content stops where the finger leaves it, so positions can be
        // compared right after a drag.
        scroll->SetInertia(false);
        button = &MakeButton({0, 0}, {300, 100}, content->transform());
        button->GetComponent<RectTransform>()->SetAnchors({0.5f, 1}, {0.5f, 1});
        button->GetComponent<RectTransform>()->SetAnchoredPosition({0, -50});  // top 100 of the content
        Frame();
    }
    // Moves one finger from one point to the other in four equal steps with a frame for each, then
    // lifts it at the end point.
    void Drag(Vector2 from, Vector2 to) {
        runtime.input().TouchDown(0, from);
        Frame();
        for (int i = 1; i <= 4; ++i) {
            runtime.input().TouchMove(0, from + (to - from) * (static_cast<float>(i) / 4));
            Frame();
        }
        runtime.input().TouchUp(0, to);
        Frame();
    }
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    Button* button = nullptr;
};

TEST_F(ScrollViewTest, DraggingScrollsClampedAndDoesNotClickTheCellUnderTheFinger) {
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4f);
    Drag({540, 1000}, {540, 1200});  // push the content up 200 units
    EXPECT_EQ(clicks, 0);
    EXPECT_NEAR(content->anchoredPosition().y, 200, 0.01f);
    // The normalized position runs from 1 at the top to 0 at the bottom, so 200 of 700 gives about
    // 0.714.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1 - 200.0f / 700, 1e-4f);
    // Three more pushes of 200 would add up to 800 with the first.
    Drag({540, 900}, {540, 1100});
    Drag({540, 900}, {540, 1100});
    Drag({540, 900}, {540, 1100});  // would pass the bottom: held at 700
    EXPECT_NEAR(content->anchoredPosition().y, 700, 0.01f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4f);
    // The top cell is now far above the viewport: a tap there is masked.
    Tap(button->GetComponent<RectTransform>()->screenRect().center());
    EXPECT_EQ(clicks, 0);
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.01f);
    scroll->SetVerticalNormalizedPosition(7);  // clamped
    EXPECT_NEAR(content->anchoredPosition().y, 0, 0.01f);
    // Back at the top the button lies inside the viewport again, so the same kind of tap now
    // clicks.
    Tap(button->GetComponent<RectTransform>()->screenRect().center());
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, WarmTapsAcrossSortedCanvasesAllocateNothing) {
    MakeButton({0, 0}, {200, 100});
    // Canvases on top of and below the first, so every press sorts them.
    for (int order : {5, -3, 5}) {
        GameObject* o = GameObject::Create("Overlay");
        o->AddComponent<Canvas>()->SetSortingOrder(order);
        o->AddComponent<CanvasScaler>()->SetReferenceResolution({1080, 1920});
    }
    // The first tap runs before the scope opens, so that one-time allocations are not counted.
    Tap(kCentre);
    ASSERT_EQ(clicks, 1);
    {
        testing_support::AllocationScope scope;
        // Releases 0, 1 or 2 to the side of the press, which must still count as a click. Twenty
        // of them plus the warming tap make 21.
        for (int i = 0; i < 20; ++i) Tap(kCentre, kCentre + Vector2{static_cast<float>(i % 3), 0});
        EXPECT_EQ(scope.allocations(), 0);
    }
    EXPECT_EQ(clicks, 21);
}

}  // namespace
}  // namespace ui_test
