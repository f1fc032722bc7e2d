// The shell's shop (on each of its tabs) and gallery on every screen shape,
// opened from the main menu's place with the shipped configurations and the
// game scene's own canvases put away: nothing leaves the screen or its safe
// area, overlaps or spills its text.
#include <string>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "shell/gallery/gallery_module.h"
#include "shell/shop/shop_module.h"
#include "shell/shop/shop_tab.h"
#include "shell/ui/ui_element_type.h"
#include "shell/ui/ui_module.h"
#include "tests/render/layout_fixture.h"

namespace render_test {
namespace {

using MorvaneNamespace::Morvane;
using MorvaneNamespace::UIElementType;

class ShopGalleryLayout : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Frames(200);
        ASSERT_NE(Morvane::UI(), nullptr);
        ASSERT_NE(Morvane::Shop(), nullptr);
        ASSERT_NE(Morvane::Gallery(), nullptr);
        PutAwayTheGameCanvases();
        Morvane::UI()->HideAllUIElements(0.0f);
        Frames(2);
    }
    void Tap(const Component& target) {
        const Rect r = RectTransform::Of(*target.gameObject()).screenRect();
        const Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
        runtime.input().PointerDown(at);
        Frames(1);
        runtime.input().PointerUp(at);
        Frames(1);
    }
};

TEST_P(ShopGalleryLayout, EveryShopTabStaysWhole) {
    MorvaneNamespace::ShopModule& shop = *Morvane::Shop();
    ASSERT_NE(shop.Configuration(), nullptr) << "the shipped shop configuration loads";
    Morvane::UI()->Show(UIElementType::ShopMenu, 0.0f);
    Frames(60);
    const auto& tabs = shop.ShopTabs();
    ASSERT_GE(tabs.size(), 2u);
    for (size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE("tab " + std::to_string(i));
        Tap(*tabs[i]);
        Frames(30);
        ExpectSoundLayout("shop-tab" + std::to_string(i),
                          {"ShopMenu/Panel/Title", "Panel/CloseButton/Caption", "Coins/CoinsText", "RankBar/RankText",
                           "Tabs/ItemsBackground", "ItemsGrid/ShopItem/Icon"},
                          {"ShopItem/Lock"});  // the padlock badge sits on the icon's corner
    }
}

TEST_P(ShopGalleryLayout, TheGalleryStaysWhole) {
    ASSERT_NE(Morvane::Gallery()->Configuration(), nullptr) << "the shipped gallery configuration loads";
    Morvane::UI()->Show(UIElementType::GalleryMenu, 0.0f);
    Frames(60);
    ExpectSoundLayout("gallery",
                      {"GalleryMenu/Panel/Title", "Panel/CloseButton/Caption", "GalleryItem/Caption/Score", "GalleryItem/Caption/Name",
                       "PlayButton/Caption"},
                      {"GalleryItem/Lock"});  // a locked level's padlock sits on its picture
}

INSTANTIATE_TEST_SUITE_P(EveryScreenShape, ShopGalleryLayout, ::testing::ValuesIn(kScreenShapes), SizeName);

}  // namespace
}  // namespace render_test
