// The shell's own interface on every screen shape, as a host that uses it
// in full shows it: its HUD together, its tutorial, callouts, main menu,
// end menus, next-unlock panel and dialog, each on its own over the game
// scene (whose own canvases are put away). Nothing leaves the screen,
// overlaps or spills its text.
#include <string>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "shell/ui/ui_element_type.h"
#include "shell/ui/ui_module.h"
#include "tests/render/layout_fixture.h"

namespace render_test {
namespace {

using MorvaneNamespace::UIElementType;

class ShellLayout : public LayoutFixture {};

struct ShellScreen {
    const char* name;
    std::vector<UIElementType> shown;
    std::vector<const char*> expected;
    std::vector<std::string> mayCross = {};
};

TEST_P(ShellLayout, EveryShellScreenStaysWhole) {
    Frames(200);
    ASSERT_NE(MorvaneNamespace::Morvane::UI(), nullptr);
    MorvaneNamespace::UIModule& ui = *MorvaneNamespace::Morvane::UI();
    PutAwayTheGameCanvases();

    const std::vector<ShellScreen> screens = {
        {"shell-hud",
         {UIElementType::TotalCoinsText, UIElementType::Progressbar, UIElementType::FeverSlider,
          UIElementType::TopRestartButton, UIElementType::TopSkipLevelButton, UIElementType::TopCurrentLevelText},
         {"TotalCoins/Counter", "Progressbar/Slots/Slot5", "FeverSlider/Caption", "TopRestartButton/Caption",
          "TopSkipLevelButton/Caption", "TopCurrentLevel/Label"}},
        {"shell-callout", {UIElementType::CalloutText}, {"Callout/Label"}},
        {"shell-bonus-level", {UIElementType::BonusLevelText}, {"BonusLevelText/Label"}},
        {"shell-tutorial", {UIElementType::TapToDoStuffTutorial}, {"TapToDoStuffTutorial/Label"}},
        // The host keeps its coin total up over the menu.
        {"shell-main-menu",
         {UIElementType::MainMenu, UIElementType::TotalCoinsText},
         {"MainMenu/Title", "StartButton/Caption", "ShopButton", "SettingsButton/Caption", "TotalCoins/Counter"}},
        {"shell-level-failed", {UIElementType::LevelFailedMenu}, {"LevelFailedMenu/Panel/Title"}},
        {"shell-level-completed", {UIElementType::LevelCompletedMenu}, {"LevelCompletedMenu/Panel/Title"}},
        {"shell-bonus-reward",
         {UIElementType::BonusLevelRewardMenu},
         {"BonusLevelRewardMenu/Panel/Title", "Zonex5/Label", "RotatingStick/Amount/Value"},
         {"Bar/Stick"}},  // the needle sweeps over the zones
        {"shell-next-unlock",
         {UIElementType::NextUnlockPanel},
         {"NextUnlockPanel/Panel/Title", "Progress/Percent"},
         {"Panel/Lock"}},  // the padlock badge sits on the icon's corner
    };
    for (const ShellScreen& screen : screens) {
        SCOPED_TRACE(screen.name);
        ui.HideAllUIElements(0.0f);
        Frames(2);
        for (UIElementType type : screen.shown) ui.Show(type, 0.0f);
        Frames(90);
        ExpectSoundLayout(screen.name, screen.expected, screen.mayCross);
    }

    // The settings panel: not drawn at rest, whole once its button opens it.
    ui.HideAllUIElements(0.0f);
    Frames(2);
    ui.Show(UIElementType::MainMenu, 0.0f);
    ui.Show(UIElementType::TotalCoinsText, 0.0f);
    Frames(30);
    EXPECT_EQ(FindElement(VisibleInterface(), "SettingsPanel/VibrationButton"), nullptr);
    const GameObject* settings = GameObject::Find("SettingsButton");
    ASSERT_NE(settings, nullptr);
    const Rect button = settings->GetComponent<RectTransform>()->screenRect();
    const Vector2 at{button.x + button.width / 2, button.y + button.height / 2};
    runtime.input().PointerDown(at);
    Frames(1);
    runtime.input().PointerUp(at);
    Frames(30);
    ExpectSoundLayout("shell-settings-open", {"SettingsPanel/VibrationButton/Caption", "SettingsPanel/SoundButton/Caption",
                                              "SettingsButton/Caption", "TotalCoins/Counter"});

    ui.HideAllUIElements(0.0f);
    Frames(2);
    ui.ShowDialog("Leave this level? Your coins stay yours.", [] {}, [] {}, 0.0f);
    Frames(90);
    ExpectSoundLayout("shell-dialog", {"Dialog/Panel/Label", "YesButton/Caption", "NoButton/Caption"});
}

INSTANTIATE_TEST_SUITE_P(EveryScreenShape, ShellLayout, ::testing::ValuesIn(kScreenShapes), SizeName);

}  // namespace
}  // namespace render_test
