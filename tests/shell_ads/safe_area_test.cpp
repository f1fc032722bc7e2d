/*
 * Checks how NotchCompensator and BannerBackground lay out interface panels around the screen's
 * safe area and a visible advert banner. A test sets the safe area, builds a small object tree
 * from JSON and, for the compensator, runs one frame so that it makes its first adjustment. Banner
 * changes then come through the hub's AdsModule, and the layout follows during the notification,
 * without another frame. Expected panel offsets are pixels times 1080 / 2436, whereas the banner
 * strip's height is in unscaled pixels.
 */
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "shell/services/banner_background.h"
#include "shell/services/safe_area.h"
#include "tests/shell_ads/ads_fixture.h"

using namespace engine;
using namespace MorvaneNamespace;

namespace {

constexpr int kScreenWidth = 1125, kScreenHeight = 2436;
// The rectangle starts at y 102 and is 2202 high, so it ends at 2304. That leaves 102 px below it
// and 2436 - 2304 = 132 px above it.
const Rect kNotchedSafeArea(0, 102, kScreenWidth, 2202);  // yMax 2304

// The null entries stand at different places in the two lists, so the tests also cover dropping
// empty references without losing the panels around them.
constexpr const char* kPanels = R"({
    "name": "Canvas",
    "components": [{"type": "Canvas"}, {"type": "NotchCompensator", "referenceResolution": 1080,
                    "topPanels": [{"ref": "top"}, null, {"ref": "topFar"}],
                    "bottomPanels": [null, {"ref": "bottom"}, {"ref": "bottomFar"}]}],
    "children": [
        {"name": "Top", "id": "top", "components": [{"type": "RectTransform"}]},
        {"name": "TopFar", "id": "topFar", "components": [{"type": "RectTransform"}]},
        {"name": "Bottom", "id": "bottom", "components": [{"type": "RectTransform"}]},
        {"name": "BottomFar", "id": "bottomFar", "components": [{"type": "RectTransform"}]}
    ]
})";

class SafeArea : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        runtime().input().SetScreenSize(kScreenWidth, kScreenHeight);
    }

    // The panels at their authored places, before the compensator's first frame.
    GameObject* BuildPanels(float top = 0, float topFar = -100, float bottom = 0, float bottomFar = 80) {
        GameObject* root = Build("Panels", kPanels);
        if (!root) return nullptr;
        // Each panel gets its own x, so a change to the horizontal position would show up.
        Panel(root, "Top")->SetAnchoredPosition({10, top});
        Panel(root, "TopFar")->SetAnchoredPosition({20, topFar});
        Panel(root, "Bottom")->SetAnchoredPosition({30, bottom});
        Panel(root, "BottomFar")->SetAnchoredPosition({40, bottomFar});
        return root;
    }
    static RectTransform* Panel(GameObject* root, std::string_view name) { return Find<RectTransform>(root, name); }
    static float Y(GameObject* root, std::string_view name) { return Panel(root, name)->anchoredPosition().y; }

    AdsModule* StartHub() {
        AdsModule* ads = StartHubWithAds();
        // Configures the module at once, so banner calls are accepted without waiting for the
        // hub's first frame. A null return means the hub publishes no such module, and the callers
        // skip their test.
        if (ads) ads->SetConfiguration(SomeConfiguration());
        return ads;
    }
};

}  // namespace

TEST_F(SafeArea, PanelsLeaveTheUnsafeStripAndOnlyMoveInward) {
    struct Case {
        const char* name;
        Rect safeArea;
        float top, topFar, bottom, bottomFar;  // expected anchored y
    };
    // Top starts at 0 and is pushed down to -58.5222, but TopFar at -100 is already further in and
    // stays. Likewise Bottom rises to 45.2217 while BottomFar keeps its 80.
    const Case cases[] = {
        // Notch of 132 px at the top, 102 px at the bottom: 1080 * 132 / 2436 and 1080 * 102 / 2436.
        {"notched", kNotchedSafeArea, -58.5222f, -100.0f, 45.2217f, 80.0f},
        {"full screen", Rect(0, 0, kScreenWidth, kScreenHeight), 0.0f, -100.0f, 0.0f, 80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime().input().SetSafeArea(c.safeArea);
        GameObject* root = BuildPanels();
        ASSERT_NE(root, nullptr);
        LogCapture log;
        Frames(1);
        EXPECT_NEAR(Y(root, "Top"), c.top, 1e-3f);
        EXPECT_NEAR(Y(root, "TopFar"), c.topFar, 1e-3f);
        EXPECT_NEAR(Y(root, "Bottom"), c.bottom, 1e-3f);
        EXPECT_NEAR(Y(root, "BottomFar"), c.bottomFar, 1e-3f);
        EXPECT_EQ(Panel(root, "Top")->anchoredPosition().x, 10.0f);
        EXPECT_EQ(Panel(root, "Bottom")->anchoredPosition().x, 30.0f);
        EXPECT_TRUE(log.entries().empty());  // the empty entries were dropped at creation
        // Removes this case's panels at once, so the next case starts from freshly authored
        // positions.
        runtime().DestroyImmediate(root);
    }
}

TEST_F(SafeArea, APanelDestroyedLaterIsReportedAndTheOthersStillMove) {
    runtime().input().SetSafeArea(kNotchedSafeArea);
    GameObject* root = BuildPanels();
    ASSERT_NE(root, nullptr);
    Frames(1);
    runtime().DestroyImmediate(Panel(root, "TopFar")->gameObject());
    runtime().DestroyImmediate(Panel(root, "Bottom")->gameObject());
    runtime().input().SetSafeArea(Rect(0, 200, kScreenWidth, 2000));  // yMax 2200

    LogCapture log;
    // Refresh applies the new safe area directly, with no frame in between. The destroyed panels
    // were valid at creation, so they are still listed and give one warning each.
    root->GetComponent<NotchCompensator>()->Refresh();
    EXPECT_EQ(log.Count(LogLevel::Warning, "Unassigned top panel in Notch Compensator!"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Unassigned bottom panel in Notch Compensator!"), 1);
    // The top inset is now 2436 - 2200 = 236 px, which moves Top to about -104.63. The bottom
    // inset of 200 px gives about 88.67, past the 80 at which BottomFar stood, so this time it
    // moves too.
    EXPECT_NEAR(Y(root, "Top"), -1080.0f * 236 / 2436, 1e-3f);
    EXPECT_NEAR(Y(root, "BottomFar"), 1080.0f * 200 / 2436, 1e-3f);
}

TEST_F(SafeArea, PanelsMakeRoomForAVisibleBannerAndKeepIt) {
    AdsModule* ads = StartHub();
    if (!ads) GTEST_SKIP() << "the hub does not publish an adverts module";
    runtime().input().SetSafeArea(kNotchedSafeArea);
    GameObject* root = BuildPanels();
    Frames(1);

    ads->ShowBannerAd(true);
    AdsSdk::SimulateBannerLoaded(150.0f);
    // The banner's height is added to the inset on its own edge: 102 + 150 = 252 px, or about
    // 111.72. That exceeds 80, so both bottom panels land on the same line, while Top keeps its
    // offset.
    EXPECT_NEAR(Y(root, "Bottom"), 1080.0f * (102 + 150) / 2436, 1e-3f);
    EXPECT_NEAR(Y(root, "BottomFar"), 1080.0f * (102 + 150) / 2436, 1e-3f);
    EXPECT_NEAR(Y(root, "Top"), -58.5222f, 1e-3f);

    ads->HideBannerAd();  // the room stays taken
    EXPECT_NEAR(Y(root, "Bottom"), 1080.0f * (102 + 150) / 2436, 1e-3f);

    ads->ShowBannerAd(false);
    AdsSdk::SimulateBannerLoaded(120.0f);
    // A top banner adds to the top inset instead: 132 + 120 is again 252 px, so TopFar also has to
    // leave its -100.
    EXPECT_NEAR(Y(root, "Top"), -1080.0f * (132 + 120) / 2436, 1e-3f);
    EXPECT_NEAR(Y(root, "TopFar"), -1080.0f * (132 + 120) / 2436, 1e-3f);
}

TEST_F(SafeArea, ACompensatorDisabledOnceNoLongerFollowsTheBanner) {
    AdsModule* ads = StartHub();
    if (!ads) GTEST_SKIP() << "the hub does not publish an adverts module";
    runtime().input().SetSafeArea(kNotchedSafeArea);
    GameObject* root = BuildPanels();
    Frames(1);
    auto* compensator = root->GetComponent<NotchCompensator>();
    // Disabling ends the link to the banner event and enabling does not restore it. Bottom
    // therefore keeps the 45.2217 from the safe area alone.
    compensator->SetEnabled(false);
    compensator->SetEnabled(true);
    ads->ShowBannerAd(true);
    AdsSdk::SimulateBannerLoaded(150.0f);
    EXPECT_NEAR(Y(root, "Bottom"), 45.2217f, 1e-3f);
}

namespace {

// The x anchors, x pivot and width are deliberately uneven, so the test can tell that docking the
// strip changes only the vertical values.
constexpr const char* kStrip = R"({
    "name": "BannerCanvas", "id": "canvas",
    "components": [{"type": "Canvas"}],
    "children": [{
        "name": "Strip", "id": "strip",
        "components": [{"type": "RectTransform", "anchorMin": [0.1, 0.5], "anchorMax": [0.9, 0.5],
                        "pivot": [0.3, 0.5], "sizeDelta": [40, 77]},
                       {"type": "Image"},
                       {"type": "BannerBackground", "background": {"ref": "strip"}, "canvas": {"ref": "canvas"}}]
    }]
})";

}  // namespace

TEST_F(SafeArea, TheBannerStripHangsFromTheBannerEdgeAndCoversTheOppositeInset) {
    AdsModule* ads = StartHub();
    if (!ads) GTEST_SKIP() << "the hub does not publish an adverts module";
    runtime().input().SetSafeArea(kNotchedSafeArea);
    GameObject* root = Build("Strip", kStrip);
    ASSERT_NE(root, nullptr);
    Image* image = Find<Image>(root, "Strip");
    RectTransform* strip = Find<RectTransform>(root, "Strip");

    // No banner: the image is off and its rectangle as authored.
    EXPECT_FALSE(image->enabled());
    EXPECT_EQ(strip->sizeDelta(), Vector2(40, 77));
    EXPECT_EQ(strip->anchorMin(), Vector2(0.1f, 0.5f));

    ads->ShowBannerAd(true);
    AdsSdk::SimulateBannerLoaded(150.0f);
    EXPECT_TRUE(image->enabled());
    // For a bottom banner the y of both anchors and of the pivot becomes 0, so the strip grows
    // upward from the screen edge. Its height is the banner's 150 plus the 132 px inset at the
    // top.
    EXPECT_EQ(strip->anchorMin(), Vector2(0.1f, 0.0f));
    EXPECT_EQ(strip->anchorMax(), Vector2(0.9f, 0.0f));
    EXPECT_EQ(strip->pivot(), Vector2(0.3f, 0.0f));
    EXPECT_EQ(strip->sizeDelta(), Vector2(40, 150 + 132));

    ads->ShowBannerAd(false);  // moves the banner: hidden, then shown at the top
    AdsSdk::SimulateBannerLoaded(120.0f);
    EXPECT_EQ(strip->anchorMin(), Vector2(0.1f, 1.0f));
    EXPECT_EQ(strip->pivot(), Vector2(0.3f, 1.0f));
    // At the top edge the other inset counts: 120 plus the 102 px at the bottom.
    EXPECT_EQ(strip->sizeDelta(), Vector2(40, 120 + 102));

    ads->HideBannerAd();
    EXPECT_FALSE(image->enabled());
    // Hiding only switches the image off; the rectangle keeps its last size.
    EXPECT_EQ(strip->sizeDelta(), Vector2(40, 120 + 102));

    // Switched off and on again it follows once more, from the current state.
    auto* background = Find<BannerBackground>(root, "Strip");
    // SetActive acts on the canvas object, which is the root here, and not just on the strip.
    background->SetActive(false);
    EXPECT_FALSE(root->activeSelf());
    background->SetActive(true);
    ads->ShowBannerAd(true);
    AdsSdk::SimulateBannerLoaded(90.0f);
    EXPECT_TRUE(image->enabled());
    EXPECT_EQ(strip->sizeDelta(), Vector2(40, 90 + 132));
}
