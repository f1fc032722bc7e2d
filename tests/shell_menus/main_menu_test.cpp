// The main menu, its settings panel and the top bar, clicked where they are
// drawn, through the event system of the shipped interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/services/haptics.h"
#include "engine/storage/preferences.h"
#include "engine/ui/image.h"
#include "tests/shell_menus/menus_fixture.h"
#include "tests/support/allocation_counter.h"

namespace shell_menus_test {
namespace {

// Drives the main menu, its settings panel and the top bar by hierarchy path, then reads the
// outcome back from button locks, tints, playing clips and stored preferences. A typical test
// shows an element through the UI module, waits until the show has finished, taps, and checks.
// Handlers subscribed to the click events answer true to accept or false to refuse, and that
// answer decides whether buttons lock and a click sounds. Showing an element again is what resets
// its locks. Clips stay listed while they play, so tests that count them first let earlier sounds
// end.
constexpr const char* kStart = "MenusCanvas/MainMenu/StartButton";
constexpr const char* kGallery = "MenusCanvas/MainMenu/GalleryButton";
constexpr const char* kShop = "MenusCanvas/MainMenu/ShopButton";
constexpr const char* kSettings = "MenusCanvas/MainMenu/SettingsButton";
constexpr const char* kPanel = "MenusCanvas/MainMenu/SettingsPanel";
constexpr const char* kVibration = "MenusCanvas/MainMenu/SettingsPanel/VibrationButton";
constexpr const char* kSound = "MenusCanvas/MainMenu/SettingsPanel/SoundButton";
constexpr const char* kTopRestart = "HUDCanvas/TopRestartButton";
constexpr const char* kTopSkip = "HUDCanvas/TopSkipLevelButton";

// Compares by text, not by pointer, and counts duplicates: a clip playing on two sources gives 2.
// An expected count of 1 therefore also proves that the click did not sound twice.
int Count(const std::vector<std::string>& names, const char* name) {
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

using MainMenu = MenusFixture;

// Reads the log the fixture captured while the hub was initialized. Elements must exist yet stay
// hidden until something shows them.
TEST_F(MainMenu, TemplateWiresEveryMenuPieceWithoutComplaint) {
    for (const LogEntry& entry : loadLog) {
        EXPECT_EQ(entry.message.find("Morvane.json"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("Unassigned"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("SpawnedCoin"), std::string::npos) << entry.message;
    }
    for (UIElementType type : {UIElementType::MainMenu, UIElementType::TopRestartButton,
                               UIElementType::TopSkipLevelButton, UIElementType::BonusLevelText,
                               UIElementType::NextUnlockPanel}) {
        ASSERT_NE(ui->FindElement(type), nullptr) << ToString(type);
        EXPECT_FALSE(ui->IsVisible(type)) << ToString(type);
    }
    EXPECT_FALSE(Object("CelebrationParticles")->activeSelf());
    EXPECT_FALSE(Object("BonusLevelParticles")->activeSelf());
    EXPECT_FALSE(Object("CoinsCanvas/SpawnedCoins")->activeSelf());
}

TEST_F(MainMenu, StartAsksTheHostOnceWhenAcceptedAndEveryTimeWhenRefused) {
    int asked = 0;
    // Captured by reference, so the one subscribed handler changes from refusing to accepting when
    // the test flips this flag.
    bool accept = false;
    ui->StartLevelButtonClicked.Subscribe([&] {
        ++asked;
        return accept;
    });
    ui->Show(UIElementType::MainMenu);
    // The show has to finish first, because taps on a menu that is not visible yet are ignored.
    Seconds(0.5);

    // Refused: nothing locks, no sound, and the next tap asks again.
    Tap(kStart);
    Tap(kStart);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(PlayingClips().empty());
    EXPECT_TRUE(Find<Button>(kStart)->interactable());

    // Accepted: start, gallery and shop lock; a second tap cannot repeat it.
    accept = true;
    Tap(kStart);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Count(PlayingClips(), "ButtonClickPositive"), 1);
    // The locked button no longer reaches the handler, so the count stays at 3: two refusals and
    // one acceptance.
    Tap(kStart);
    EXPECT_EQ(asked, 3);
    for (const char* path : {kStart, kGallery, kShop}) EXPECT_FALSE(Find<Button>(path)->interactable()) << path;

    // Showing the menu again unlocks them.
    ui->Hide(UIElementType::MainMenu, 0);
    // The locks are checked without running a frame, so Show itself must release them.
    ui->Show(UIElementType::MainMenu);
    for (const char* path : {kStart, kGallery, kShop}) EXPECT_TRUE(Find<Button>(path)->interactable()) << path;
}

TEST_F(MainMenu, StartDuringTheMenusDelayedShowDoesNothing) {
    int asked = 0;
    ui->StartLevelButtonClicked.Subscribe([&] {
        ++asked;
        return true;
    });
    // The last argument holds the show back for half a second, which leaves a window in which the
    // tap must be ignored.
    ui->Show(UIElementType::MainMenu, -0.25f, 0.5f);
    // The button itself is live (as if another path enabled it), but the
    // menu is not visible yet.
    Object("MenusCanvas")->SetActive(true);
    // Canvas and menu both have to be active, or the tap would miss an undrawn button and the
    // visibility check would go untested.
    Object("MenusCanvas/MainMenu")->SetActive(true);
    Tap(kStart);
    EXPECT_EQ(asked, 0);
    // 0.6 s outlasts the 0.5 s delay. The same tap now counts, which proves that the first one was
    // aimed correctly and was dropped for visibility alone.
    Seconds(0.6);
    Tap(kStart);
    EXPECT_EQ(asked, 1);
}

TEST_F(MainMenu, HandlerThatThrowsIsLoggedAndCountsAsARefusal) {
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void, while the event expects a bool.
    ui->StartLevelButtonClicked.Subscribe([]() -> bool { throw std::runtime_error("host broke"); });
    ui->Show(UIElementType::MainMenu);
    Seconds(0.5);
    // Capturing starts after the menu is up, so the entries come from the tap and not from the
    // show.
    LogCapture log;
    Tap(kStart);
    // Stops the test here when nothing was logged, since back() on an empty list is undefined.
    ASSERT_FALSE(log.entries().empty());
    EXPECT_NE(log.entries().back().message.find("host broke"), std::string::npos);
    EXPECT_TRUE(Find<Button>(kStart)->interactable());
    EXPECT_TRUE(PlayingClips().empty());
}

TEST_F(MainMenu, GalleryAndShopHideTheMenuAtOnceAndShowTheirScreenAQuarterSecondLater) {
    const std::pair<const char*, UIElementType> buttons[] = {{kGallery, UIElementType::GalleryMenu},
                                                             {kShop, UIElementType::ShopMenu}};
    for (const auto& [path, screen] : buttons) {
        SCOPED_TRACE(path);
        ui->Show(UIElementType::MainMenu);
        Seconds(0.5);
        LetSoundsEnd();
        // Other visibility jobs may already be running, so the test compares against this baseline
        // and not against zero.
        const int pending = RunningJobs<UIModule::UIElementSetVisibilityJob>();
        Tap(path);
        EXPECT_FALSE(ui->IsVisible(UIElementType::MainMenu));
        EXPECT_FALSE(ui->IsVisible(screen));
        // The tap leaves just one extra job, the delayed show of the screen. The menu is hidden
        // already and needs no job of its own.
        EXPECT_EQ(RunningJobs<UIModule::UIElementSetVisibilityJob>(), pending + 1);
        EXPECT_EQ(Count(PlayingClips(), "ButtonClickNeutral"), 1);
        Seconds(0.3);
        EXPECT_TRUE(ui->IsVisible(screen));
        // While the menu is hidden the buttons do nothing.
        const int settled = RunningJobs<UIModule::UIElementSetVisibilityJob>();
        // An unchanged job count means that the tap on the hidden menu scheduled no second show.
        Tap(path);
        EXPECT_EQ(RunningJobs<UIModule::UIElementSetVisibilityJob>(), settled);
        ui->Hide(screen);
        // Lets the screen finish hiding, so the next button starts from a settled state.
        Seconds(1);
    }
}

// What a player sees of the panel: whether it is drawn, how far it has
// unrolled and how opaque its switches are.
struct PanelLook {
    // Taken from the whole hierarchy, so it is also false when a parent is switched off.
    bool drawn;
    // The panel's local y scale, where 1 is fully open.
    float unrolled;
    // Alpha of the vibration button's final colour, used as the sample for the panel's switches.
    float opacity;
};

TEST_F(MainMenu, SettingsPanelIsHiddenAtRestUnrollsOnItsButtonAndShowingTheMenuClosesItWithoutASlide) {
    ui->Show(UIElementType::MainMenu);
    Seconds(0.5);
    GameObject* panel = Object(kPanel);
    // The show and hide slides play on the menu object, not on the panel they move.
    Animation* slide = Find<Animation>("MenusCanvas/MainMenu");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(slide, nullptr);
    Graphic* vibration = Find<Graphic>(kVibration);
    // Reads the panel afresh on each call, so the snapshots below keep the values of their own
    // moment.
    const auto look = [&] {
        return PanelLook{panel->activeInHierarchy(), panel->transform()->localScale().y,
                         vibration->finalColor().a};
    };

    // At rest the panel is not drawn, and a tap where its switch would be
    // reaches nothing.
    EXPECT_FALSE(look().drawn);
    // Remembered so that later checks compare against the starting value, whichever it is.
    const bool vibrating = Haptics::VibrationEnabled();
    Tap(kVibration);
    EXPECT_EQ(Haptics::VibrationEnabled(), vibrating);

    Tap(kSettings);
    EXPECT_TRUE(ui->SettingsPanelVisible());
    EXPECT_TRUE(slide->IsPlaying("SettingsPanelShow"));
    // The tap itself ran two frames, so this catches the panel partway through its slide.
    const PanelLook opening = look();
    EXPECT_TRUE(opening.drawn);
    EXPECT_GT(opening.unrolled, 0.2f);
    EXPECT_LT(opening.unrolled, 1.0f);
    EXPECT_LT(opening.opacity, 1.0f);
    Seconds(0.3);
    const PanelLook open = look();
    EXPECT_TRUE(open.drawn);
    EXPECT_FLOAT_EQ(open.unrolled, 1.0f);
    EXPECT_FLOAT_EQ(open.opacity, 1.0f);
    Tap(kVibration);  // drawn where it is tapped
    EXPECT_NE(Haptics::VibrationEnabled(), vibrating);
    // A second tap puts the setting back to its starting value.
    Tap(kVibration);

    Tap(kSettings);
    EXPECT_FALSE(ui->SettingsPanelVisible());
    EXPECT_TRUE(slide->IsPlaying("SettingsPanelHide"));
    const PanelLook closing = look();
    // The panel must stay drawn while it rolls up. It goes only once the hide slide has ended.
    EXPECT_TRUE(closing.drawn);
    EXPECT_LT(closing.unrolled, 1.0f);
    Seconds(0.3);
    EXPECT_FALSE(look().drawn);

    Tap(kSettings);
    ASSERT_TRUE(ui->SettingsPanelVisible());
    ui->Show(UIElementType::MainMenu);  // already visible: the extras run again
    EXPECT_FALSE(ui->SettingsPanelVisible());
    // A normalized time of 1 means the hide clip was moved straight to its end. The next frame
    // then applies that final pose and stops the animation.
    EXPECT_FLOAT_EQ(slide->GetState("SettingsPanelHide")->normalizedTime(), 1.0f);
    Frames(1);  // gone on the next frame, with no slide drawn between
    EXPECT_FALSE(look().drawn);
    EXPECT_FALSE(slide->isPlaying());
}

TEST_F(MainMenu, VibrationSwitchTintsItsButtonPersistsAndSoundsByItsNewState) {
    // The expected tints and sounds below assume that vibration starts switched on.
    ASSERT_TRUE(Haptics::VibrationEnabled());
    Image* tint = Find<Image>(kVibration);
    EXPECT_EQ(tint->color(), (Color{1, 1, 1, 1}));
    ui->Show(UIElementType::MainMenu);
    Seconds(0.5);
    Tap(kSettings);
    Seconds(0.5);
    LetSoundsEnd();

    Tap(kVibration);
    EXPECT_FALSE(Haptics::VibrationEnabled());
    EXPECT_EQ(tint->color(), (Color{0.785f, 0.785f, 0.785f, 0.785f}));
    // The clip follows the new state: switching off plays the negative click, switching on the
    // positive one.
    EXPECT_EQ(Count(PlayingClips(), "ButtonClickNegative"), 1);
    Preferences::Reopen();  // as after a restart
    EXPECT_FALSE(Haptics::VibrationEnabled());

    // Without this wait the negative click could still be listed when the second tap is checked.
    LetSoundsEnd();
    Tap(kVibration);
    EXPECT_TRUE(Haptics::VibrationEnabled());
    EXPECT_EQ(tint->color(), (Color{1, 1, 1, 1}));
    EXPECT_EQ(Count(PlayingClips(), "ButtonClickPositive"), 1);
}

TEST_F(MainMenu, SoundSwitchTurnsTheListenerOffSilentlyAndPersists) {
    AudioModule* audio = Morvane::Audio();
    ASSERT_TRUE(audio->AudioEnabled());
    Image* tint = Find<Image>(kSound);
    ui->Show(UIElementType::MainMenu);
    Seconds(0.5);
    Tap(kSettings);
    Seconds(0.5);
    LetSoundsEnd();

    Tap(kSound);
    EXPECT_FALSE(audio->AudioEnabled());
    EXPECT_EQ(tint->color(), (Color{0.785f, 0.785f, 0.785f, 0.785f}));
    EXPECT_TRUE(PlayingClips().empty());  // switched off before the click
    Preferences::Reopen();
    // The fallback is 1, so reading 0 proves that the tap really stored the key.
    EXPECT_EQ(Preferences::GetInt("AudioEnabled", 1), 0);

    Tap(kSound);
    EXPECT_TRUE(audio->AudioEnabled());
    EXPECT_EQ(tint->color(), (Color{1, 1, 1, 1}));
    // Sound comes back before the click is played, so this tap is heard while the one that
    // switched it off was not.
    EXPECT_EQ(Count(PlayingClips(), "ButtonClickPositive"), 1);
}

// Builds the hub only after both switches have been stored as off. It calls the base ShellFixture
// setup directly, because the MenusFixture one would initialize the hub before the values were
// written.
class StoredSwitchesOff : public MenusFixture {
protected:
    void SetUp() override {
        // Both switches were turned off in an earlier run.
        ShellFixture::SetUp();
        Preferences::SetInt("AudioEnabled", 0);
        Preferences::SetInt(std::string(Haptics::kVibrationEnabledKey), 0);
        Preferences::Save();
        Preferences::Reopen();
        TearDownHubOnly();
    }
    // Loads scene 0, initializes the hub and runs one frame, so the preferences must be stored
    // before this call. It does not fill loadLog, which stays empty in this fixture.
    void TearDownHubOnly() {
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        Morvane::Initialize();
        ui = Morvane::UI();
        Frames(1);
    }
};

// Nothing is shown or tapped here, so the tints must already be set by initialization and the
// first frame.
TEST_F(StoredSwitchesOff, TintsShowTheStoredStateFromTheStart) {
    const Color off{0.785f, 0.785f, 0.785f, 0.785f};
    EXPECT_EQ(Find<Image>(kVibration)->color(), off);
    EXPECT_EQ(Find<Image>(kSound)->color(), off);
}

using TopBar = MenusFixture;

TEST_F(TopBar, AcceptedRestartLocksBothUntilTheirElementsShowAgain) {
    int restarts = 0;
    ui->RestartLevelButtonClicked.Subscribe([&] {
        ++restarts;
        return true;
    });
    ui->Show(UIElementType::TopRestartButton);
    ui->Show(UIElementType::TopSkipLevelButton);
    Seconds(0.5);
    Tap(kTopRestart);
    // This tap lands on a locked button, so neither the handler nor the sound runs a second time.
    Tap(kTopRestart);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(Count(PlayingClips(), "ButtonClickNeutral"), 1);
    EXPECT_FALSE(Find<Button>(kTopRestart)->interactable());
    EXPECT_FALSE(Find<Button>(kTopSkip)->interactable());
    // Longer than the two seconds after which a skip releases its lock, so a shared timer would be
    // noticed here.
    Seconds(3.0);  // a restart does not unlock itself
    EXPECT_FALSE(Find<Button>(kTopRestart)->interactable());

    // An accepted restart locks both buttons, but each show releases only its own. The skip button
    // stays locked until its element is shown too.
    ui->Show(UIElementType::TopRestartButton);
    EXPECT_TRUE(Find<Button>(kTopRestart)->interactable());
    EXPECT_FALSE(Find<Button>(kTopSkip)->interactable());
    ui->Show(UIElementType::TopSkipLevelButton);
    EXPECT_TRUE(Find<Button>(kTopSkip)->interactable());
}

TEST_F(TopBar, AcceptedSkipLocksBothForTwoRealSecondsEvenWhilePaused) {
    int skips = 0;
    ui->SkipLevelButtonClicked.Subscribe([&] {
        ++skips;
        return true;
    });
    ui->Show(UIElementType::TopRestartButton);
    ui->Show(UIElementType::TopSkipLevelButton);
    Seconds(0.5);
    // Stops game time, so a lock measured on it would never end.
    Time::SetTimeScale(0.0f);
    Tap(kTopSkip);
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(Count(PlayingClips(), "ButtonClickPositive"), 1);
    // 1.8 s and then 0.3 s bracket the two-second lock: still held at 1.8, released by 2.1.
    Seconds(1.8);
    EXPECT_FALSE(Find<Button>(kTopRestart)->interactable());
    EXPECT_FALSE(Find<Button>(kTopSkip)->interactable());
    Seconds(0.3);
    EXPECT_TRUE(Find<Button>(kTopRestart)->interactable());
    EXPECT_TRUE(Find<Button>(kTopSkip)->interactable());
    Time::SetTimeScale(1.0f);
}

TEST_F(TopBar, RefusedOrUnhandledTapsChangeNothing) {
    ui->Show(UIElementType::TopRestartButton);
    ui->Show(UIElementType::TopSkipLevelButton);
    Seconds(0.5);
    Tap(kTopSkip);  // no handler at all
    int asked = 0;
    ui->RestartLevelButtonClicked.Subscribe([&] {
        ++asked;
        return false;
    });
    Tap(kTopRestart);
    // Also shows that the unhandled skip tap locked nothing, since a locked restart button would
    // not have asked.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(PlayingClips().empty());
    EXPECT_TRUE(Find<Button>(kTopRestart)->interactable());
    EXPECT_TRUE(Find<Button>(kTopSkip)->interactable());
}

// The clicks go straight to the buttons here: the event system's own
// pointer handling is the engine's business and is measured there.
TEST_F(MainMenu, WarmMenuCycleWithClicksAllocatesNothing) {
    int asked = 0;
    // Odd calls are refused and even ones accepted. Each cycle clicks start twice, so it always
    // begins with a refusal.
    ui->StartLevelButtonClicked.Subscribe([&] { return ++asked % 2 == 0; });
    Button* start = Find<Button>(kStart);
    Button* settings = Find<Button>(kSettings);
    auto cycle = [&] {
        ui->Show(UIElementType::MainMenu);
        Seconds(0.3);
        start->onClick().Invoke();  // refused
        start->onClick().Invoke();  // accepted: locks and plays the click
        settings->onClick().Invoke();
        // The second click closes the panel again, so both slides are part of the measured cycle.
        settings->onClick().Invoke();
        ui->Hide(UIElementType::MainMenu);
        Seconds(1.0);
    };
    // Two unmeasured cycles give pools and buffers the chance to reach their working size before
    // counting starts.
    cycle();
    cycle();
    testing_support::AllocationScope scope;
    cycle();
    EXPECT_EQ(scope.allocations(), 0);
    // Three cycles of two clicks. Had the lock from one cycle survived into the next, the count
    // would fall short.
    EXPECT_EQ(asked, 6);
}

}  // namespace
}  // namespace shell_menus_test
