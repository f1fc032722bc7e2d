// The hub built from a template: modules it creates when the template lacks
// them, and the shipped interface laid out on screens of other shapes.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/services/app_events_sdk.h"
#include "engine/services/attribution_sdk.h"
#include "engine/ui/canvas_group.h"
#include "shell/services/analytics_module.h"
#include "shell/shop/currency_icon_holder.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace shell_ui_test {
namespace {

class Hub : public ShellFixture {};

TEST_F(Hub, MissingModulesAreCreatedBesideTheInterfaceModuleAndOutliveSceneLoads) {
    Write(folder / "assets" / "templates" / "HubWithoutModules.json", R"({
        "name": "Morvane",
        "components": [{"type": "Morvane", "uiModule": {"ref": "Shell/UI"}}],
        "children": [{"name": "Shell", "children": [{"name": "UI", "components": [{"type": "UIModule"}]}]}]
    })");
    ASSERT_TRUE(runtime->LoadSceneNow(0));
    const Template* hubTemplate = Template::Load("HubWithoutModules");
    ASSERT_NE(hubTemplate, nullptr);
    {
        LogCapture log;  // the bare interface module lists what it lacks
        GameObject* hub = runtime->Instantiate(*hubTemplate);
        ASSERT_NE(hub, nullptr);
        DontDestroyOnLoad(hub);
    }
    ASSERT_NE(Morvane::UI(), nullptr);
    // The interface module's parent was detached from the hub, with the
    // created modules under it.
    Transform* shell = Morvane::UI()->transform()->parent();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->name(), "Shell");
    EXPECT_EQ(shell->parent(), nullptr);
    ASSERT_NE(Morvane::Analytics(), nullptr);
    ASSERT_NE(Morvane::Animation(), nullptr);
    ASSERT_NE(Morvane::Audio(), nullptr);
    EXPECT_EQ(Morvane::Analytics()->gameObject()->name(), "Analytics");
    EXPECT_EQ(Morvane::Animation()->gameObject()->name(), "Animation");
    EXPECT_EQ(Morvane::Audio()->gameObject()->name(), "Audio");
    EXPECT_EQ(Morvane::Audio()->transform()->parent(), shell);

    UIModule* ui = Morvane::UI();
    AnimationModule* animation = Morvane::Animation();
    runtime->LoadScene(1);
    runtime->Tick(kFrame);
    ASSERT_EQ(runtime->activeScene().buildIndex, 1);
    EXPECT_EQ(Morvane::UI(), ui);
    EXPECT_EQ(Morvane::Animation(), animation);
    EXPECT_NE(Morvane::Audio(), nullptr);
}

// Every element of the shipped interface keeps inside the screen and keeps
// its edge: the HUD hugs the top, the tap hint the bottom.
// A page or tool that runs the shell twice in one process: the second
// session's hub finds the SDKs fresh and its interface fades run.
TEST_F(Hub, ASecondSessionInTheSameProcessStartsClean) {
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        runtime.reset();  // the fixture's, then the first session's
        runtime = std::make_unique<Runtime>();
        runtime->input().SetScreenSize(1080, 1920);
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        EXPECT_FALSE(AppEventsSdk::IsInitialized());
        Morvane::Initialize();
        Frames(1);
        EXPECT_TRUE(AppEventsSdk::IsInitialized()) << "the hub's analytics started the SDK";
        UIModule* ui = Morvane::UI();
        ASSERT_NE(ui, nullptr);
        ui->Show(UIElementType::TotalCoinsText, 0.25f);
        Seconds(0.5);
        const UIElement* coins = ui->FindElement(UIElementType::TotalCoinsText);
        ASSERT_NE(coins, nullptr);
        const auto* group = dynamic_cast<const CanvasGroup*>(coins->NavigationHandler());
        ASSERT_NE(group, nullptr);
        EXPECT_FLOAT_EQ(group->alpha(), 1.0f) << "the fade-in ran to its end";
        EXPECT_EQ(CurrencyIconHolder::Icon(), "") << "no coin icon of an earlier host";
        CurrencyIconHolder::SetIcon("Star");
    }
    runtime.reset();
    EXPECT_FALSE(AppEventsSdk::IsInitialized()) << "the SDKs went with the session";
    EXPECT_FALSE(AttributionSdk::IsStarted());
}

TEST_F(Hub, ShippedInterfaceHoldsItsLayoutOnTallAndShortScreens) {
    for (const std::array<int, 2> screen : {std::array<int, 2>{1080, 1920}, {1170, 2532}, {1536, 2048}}) {
        SCOPED_TRACE(std::to_string(screen[0]) + "x" + std::to_string(screen[1]));
        TearDown();
        SetUp();
        runtime->input().SetScreenSize(screen[0], screen[1]);
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        Morvane::Initialize();
        UIModule* ui = Morvane::UI();
        ASSERT_NE(ui, nullptr);
        ui->Show(UIElementType::TotalCoinsText, 0);
        ui->Show(UIElementType::TopCurrentLevelText, 0);
        ui->Show(UIElementType::TapToDoStuffTutorial, 0);
        ui->Show(UIElementType::Dialog, 0);
        runtime->Tick(kFrame);
        Canvas::ForceUpdateCanvases();

        const float w = static_cast<float>(screen[0]), h = static_cast<float>(screen[1]);
        auto rectOf = [ui](UIElementType type) {
            const UIElement* e = ui->FindElement(type);
            return RectTransform::Of(*e->NavigationHandler()->gameObject()).screenRect();
        };
        for (UIElementType type : {UIElementType::TotalCoinsText, UIElementType::TopCurrentLevelText,
                                   UIElementType::TapToDoStuffTutorial, UIElementType::Dialog}) {
            const Rect r = rectOf(type);
            SCOPED_TRACE(std::string(ToString(type)));
            EXPECT_GE(r.x, -0.5f);
            EXPECT_GE(r.y, -0.5f);
            EXPECT_LE(r.x + r.width, w + 0.5f);
            EXPECT_LE(r.y + r.height, h + 0.5f);
        }
        // Screen y grows upwards: the top label ends near the top edge, the
        // hint starts near the bottom one, the dialog covers the screen.
        const float scale = Morvane::UI()->FindElement(UIElementType::Dialog)
                                ? RectTransform::Of(*ui->FindElement(UIElementType::Dialog)->NavigationHandler()->gameObject())
                                      .screenRect()
                                      .height / h
                                : 0;
        EXPECT_NEAR(scale, 1.0f, 1e-3f);
        const Canvas* hud = UIModule::FindRootCanvasOf(ui->FindElement(UIElementType::TopCurrentLevelText)->NavigationHandler());
        const float px = hud->scaleFactor();
        const Rect top = rectOf(UIElementType::TopCurrentLevelText);
        EXPECT_NEAR(top.y + top.height, h - 40 * px, 0.5f);
        EXPECT_NEAR(top.x + top.width / 2, w / 2, 0.5f);
        const Rect tap = rectOf(UIElementType::TapToDoStuffTutorial);
        EXPECT_NEAR(tap.y, 300 * px, 0.5f);
        const Rect coins = rectOf(UIElementType::TotalCoinsText);
        EXPECT_NEAR(coins.x + coins.width, w - 40 * px, 0.5f);
    }
}

}  // namespace
}  // namespace shell_ui_test
