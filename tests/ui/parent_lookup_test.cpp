// Group effects and canvas roots are found by walking up the hierarchy with
// a quick index of which objects carry a group or a canvas. Each case asks
// once (so anything kept is warm), changes the hierarchy, and asks again: a
// stale answer is the fault.
#include <functional>

#include "tests/ui/ui_fixture.h"

namespace ui_test {
namespace {

using ParentLookupTest = UIFixture;

// Canvas > Outer (group, alpha 0.5, not interactable) > Middle > Inner
// (group, alpha 0.8) > Leaf (button) > Label (image, untinted), and a plain
// Other beside Outer.
struct Tree {
    Transform* outer;
    Transform* middle;
    Transform* inner;
    Transform* other;
    CanvasGroup* outerGroup;
    CanvasGroup* innerGroup;
    Button* button;
    Image* image;
};

TEST_F(ParentLookupTest, GroupEffectFollowsEveryKindOfChange) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> change;
        float alpha;
        bool interactable;
        bool needsFrame = false;  // destruction lands at the end of the frame
    };
    const Case cases[] = {
        {"reparent out of the groups", [](Tree& t) { t.button->transform()->SetParent(t.other); }, 1.0f, true},
        {"reparent the middle under another", [](Tree& t) { t.middle->SetParent(t.other); }, 0.8f, true},
        {"reparent a group's object away",
         [](Tree& t) { t.inner->SetParent(t.outer->parent()); }, 0.8f, true},
        {"disable the outer group", [](Tree& t) { t.outerGroup->SetEnabled(false); }, 0.8f, true},
        {"re-enable a disabled group",
         [](Tree& t) {
             t.outerGroup->SetEnabled(false);
             (void)CanvasGroup::EffectOn(*t.image->gameObject());
             t.outerGroup->SetEnabled(true);
         },
         0.4f, false},
        {"change alpha", [](Tree& t) { t.innerGroup->SetAlpha(0.25f); }, 0.125f, false},
        {"outer becomes interactable", [](Tree& t) { t.outerGroup->SetInteractable(true); }, 0.4f, true},
        {"add a group in the middle",
         [](Tree& t) { t.middle->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f); }, 0.2f, false},
        {"a second group on one object stays unseen",
         [](Tree& t) { t.inner->gameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.1f); }, 0.4f, false},
        {"add a group on the leaf itself",
         [](Tree& t) {
             auto* g = t.button->gameObject()->AddComponent<CanvasGroup>();
             g->SetAlpha(0.5f);
             g->SetIgnoreParentGroups(true);
         },
         0.5f, true},
        {"remove the inner group",
         [](Tree& t) { Runtime::Current().Destroy(t.innerGroup); }, 0.5f, false, true},
        {"destroy the outer object's subtree above a moved leaf",
         [](Tree& t) {
             t.button->transform()->SetParent(t.other);
             Runtime::Current().Destroy(t.outer->gameObject());
         },
         1.0f, true, true},
        {"inner ignores its parents", [](Tree& t) { t.innerGroup->SetIgnoreParentGroups(true); }, 0.8f, true},
        {"a new object in a destroyed group holder's table slot carries no group",
         [](Tree& t) {
             GameObject* holder = GameObject::Create("Holder");
             holder->AddComponent<CanvasGroup>()->SetAlpha(0.1f);
             (void)CanvasGroup::EffectOn(*holder);
             const uint32_t slot = holder->id().index;
             Runtime::Current().DestroyImmediate(holder);
             GameObject* fresh = GameObject::Create("Fresh", t.middle);
             ASSERT_EQ(fresh->id().index, slot) << "the case needs the freed slot taken again";
             t.inner->SetParent(fresh->transform());
         },
         0.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t{};
        t.outer = MakeRect("Outer", nullptr, {}, {}, {}, {}, {10, 10}).transform();
        t.middle = MakeRect("Middle", t.outer, {}, {}, {}, {}, {10, 10}).transform();
        t.inner = MakeRect("Inner", t.middle, {}, {}, {}, {}, {10, 10}).transform();
        t.other = MakeRect("Other", nullptr, {}, {}, {}, {}, {10, 10}).transform();
        t.outerGroup = t.outer->gameObject()->AddComponent<CanvasGroup>();
        t.innerGroup = t.inner->gameObject()->AddComponent<CanvasGroup>();
        t.outerGroup->SetAlpha(0.5f);
        t.outerGroup->SetInteractable(false);
        t.innerGroup->SetAlpha(0.8f);
        t.button = &MakeButton({}, {10, 10}, t.inner);
        t.image = MakeRect("Label", t.button->transform(), {}, {}, {}, {}, {10, 10}).gameObject()->AddComponent<Image>();
        const ObjectId outerId = t.outer->gameObject()->id();
        Frame();
        ASSERT_FLOAT_EQ(t.image->finalColor().a, 0.4f);
        ASSERT_FALSE(t.button->IsInteractable());

        c.change(t);
        if (c.needsFrame) Frame();
        const CanvasGroup::Effect e = CanvasGroup::EffectOn(*t.image->gameObject());
        EXPECT_FLOAT_EQ(e.alpha, c.alpha);
        EXPECT_FLOAT_EQ(t.image->finalColor().a, c.alpha);
        EXPECT_EQ(t.button->IsInteractable(), c.interactable);

        runtime.DestroyImmediate(t.other->gameObject());
        if (Object::IsAlive(outerId)) runtime.DestroyImmediate(t.outer->gameObject());
    }
}

TEST_F(ParentLookupTest, RootCanvasAndScaleFollowTheHierarchy) {
    runtime.input().SetScreenSize(540, 960);  // half the reference: scale 0.5
    RectTransform& panel = MakeRect("Panel", nullptr, {}, {}, {}, {}, {10, 10});
    Canvas* nested = panel.gameObject()->AddComponent<Canvas>();
    RectTransform& leaf = MakeRect("Leaf", panel.transform(), {}, {}, {}, {}, {10, 10});
    Frame();
    EXPECT_EQ(nested->rootCanvas(), canvas);
    EXPECT_FLOAT_EQ(nested->scaleFactor(), 0.5f);
    EXPECT_EQ(Canvas::InParents(*leaf.gameObject()), nested);

    // Out from under the scaled canvas: the nested one is its own root.
    GameObject* loose = GameObject::Create("Loose");
    panel.transform()->SetParent(loose->transform());
    EXPECT_EQ(nested->rootCanvas(), nested);
    EXPECT_TRUE(nested->isRootCanvas());
    EXPECT_FLOAT_EQ(nested->scaleFactor(), 1.0f);

    // A canvas added above becomes the root; disabled, it no longer counts.
    Canvas* above = loose->AddComponent<Canvas>();
    EXPECT_EQ(nested->rootCanvas(), above);
    above->SetEnabled(false);
    EXPECT_EQ(nested->rootCanvas(), nested);
    above->SetEnabled(true);
    EXPECT_EQ(nested->rootCanvas(), above);

    // Removing the nested canvas leaves the leaf with the one above.
    runtime.Destroy(nested);
    Frame();
    EXPECT_EQ(Canvas::InParents(*leaf.gameObject()), above);
    EXPECT_EQ(Canvas::InParents(*canvasObject), canvas);
    EXPECT_EQ(Canvas::InParents(*GameObject::Create("Bare")), nullptr);
}

}  // namespace
}  // namespace ui_test
