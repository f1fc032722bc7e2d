// The interface module as the shell ships it: built from the "Morvane"
// template at start-up, driven through Morvane::UI().
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "shell/core/singleton_behaviour.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/allocation_counter.h"

namespace shell_ui_test {
namespace {

// Records when a level closes, and what the interface showed at that moment.
class LevelClosedProbe : public SingletonBehaviour<LevelClosedProbe> {
    ENGINE_COMPONENT(LevelClosedProbe)
public:
    // Static, so a test can read the record without holding on to the probe instance. SetUp clears
    // this list before each test, while the two flags below keep their last values and mean
    // something only once a close has been recorded.
    static inline std::vector<double> closedAt;
    static inline bool dialogVisibleAtClose = false;
    static inline bool overlayOpaqueAtClose = false;

protected:
    // Runs inside the close itself, so the flags below describe what the player would see at that
    // instant and not after the load that follows.
    void OnLevelClosed() override {
        // Unscaled time is the clock the fade test reads for its start, so the two can be
        // subtracted.
        closedAt.push_back(Runtime::Current().time().unscaledTime);
        dialogVisibleAtClose = Morvane::UI()->IsVisible(UIElementType::Dialog);
        // The handler is tested for null before the cast. Comparing with exactly 1.0f demands a
        // finished fade, not one that is nearly opaque.
        overlayOpaqueAtClose = Morvane::UI()->FadeOverlay().NavigationHandler() &&
                               static_cast<CanvasGroup*>(Morvane::UI()->FadeOverlay().NavigationHandler())->alpha() == 1.0f;
    }
};

class Module : public ShellFixture {
protected:
    // The base SetUp comes first because runtime is used straight after it. Scene 0 is loaded
    // before Morvane::Initialize() builds the modules, so they start with a scene in place.
    void SetUp() override {
        ShellFixture::SetUp();
        LevelClosedProbe::closedAt.clear();
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        {
            // The capture spans Initialize() alone, so loadLog holds what building the modules
            // reported and nothing from the scene load. The entries are stored before the block
            // ends and the capture goes away.
            LogCapture log;
            Morvane::Initialize();
            loadLog = log.entries();
        }
        ui = Morvane::UI();
        ASSERT_NE(ui, nullptr);
        Frames(1);
    }

    // Gives null both for a type with no element and for an element without a handler, so callers
    // that dereference the result rely on the type being one the template has.
    GameObject* HandlerObject(UIElementType type) const {
        const UIElement* element = ui->FindElement(type);
        return element && element->NavigationHandler() ? element->NavigationHandler()->gameObject() : nullptr;
    }
    CanvasGroup* Group(UIElementType type) const {
        GameObject* object = HandlerObject(type);
        return object ? object->GetComponent<CanvasGroup>() : nullptr;
    }
    // The static_cast is unchecked and relies on the overlay's handler being a CanvasGroup.
    CanvasGroup* Overlay() const {
        return static_cast<CanvasGroup*>(ui->FadeOverlay().NavigationHandler());
    }
    // Paths start below the interface module's own transform, for example
    // "HUDCanvas/TotalCoins/Counter". Null means either that the path leads nowhere or that the
    // object there lacks a T, hence the null checks in the tests.
    template <class T>
    T* Find(const char* path) const {
        Transform* root = ui->transform();
        Transform* t = root->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    // A path that isn't found falls back to a default Rect instead of crashing, so a test should
    // confirm the point before tapping it, as the dialog button test does with a raycast.
    Vector2 ScreenCentreOf(const char* path) const {
        RectTransform* rt = Find<RectTransform>(path);
        const Rect r = rt ? rt->screenRect() : Rect{};
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // Press and release each get a frame of their own, so they are handled as two separate input
    // states. A tap therefore also moves time on by two frames.
    void Tap(Vector2 at) {
        runtime->input().PointerDown(at);
        Frames(1);
        runtime->input().PointerUp(at);
        Frames(1);
    }

    UIModule* ui = nullptr;
    std::vector<LogEntry> loadLog;
};

// Every type here must exist in the template, since the tests dereference its handler.
// SwipeTutorial is left out on purpose: the tests use it as the type that has no element.
constexpr UIElementType kAuthored[] = {
    UIElementType::TotalCoinsText,     UIElementType::Progressbar, UIElementType::FeverSlider,
    UIElementType::CalloutText,        UIElementType::TopCurrentLevelText, UIElementType::TapToDoStuffTutorial,
    UIElementType::LoadingBar1,        UIElementType::LoadingBar2, UIElementType::LoadingBar3,
    UIElementType::Dialog};

TEST_F(Module, TemplateBuildsTheHubWithEveryDrivenElementHiddenAndTheOverlayHidden) {
    // Nothing unresolved, unassigned or dropped (the SDK stand-ins may
    // speak; they are process-wide).
    for (const LogEntry& entry : loadLog) {
        EXPECT_EQ(entry.message.find("Morvane.json"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("Unassigned"), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("has no"), std::string::npos) << entry.message;
    }
    EXPECT_NE(Morvane::Analytics(), nullptr);
    EXPECT_NE(Morvane::Animation(), nullptr);
    EXPECT_NE(Morvane::Audio(), nullptr);
    for (UIElementType type : kAuthored) {
        SCOPED_TRACE(std::string(ToString(type)));
        ASSERT_NE(ui->FindElement(type), nullptr);
        EXPECT_FALSE(ui->IsVisible(type));
        EXPECT_FALSE(HandlerObject(type)->activeSelf());
        // Being hidden is checked on three levels: the module's own answer, the element's object
        // and the root canvas above it. A canvas left on with nothing to show would fail here.
        Canvas* canvas = UIModule::FindRootCanvasOf(ui->FindElement(type)->NavigationHandler());
        ASSERT_NE(canvas, nullptr);
        EXPECT_FALSE(canvas->gameObject()->activeSelf());
    }
    EXPECT_EQ(ui->FindElement(UIElementType::SwipeTutorial), nullptr);
    EXPECT_FALSE(ui->FadeOverlay().IsVisible());
    EXPECT_FALSE(Overlay()->gameObject()->activeSelf());
    // -1 stands for "nothing shown yet". It differs from a real total of 0, so a first
    // SetTotalCoins(0) still counts as a change and writes the text.
    EXPECT_EQ(ui->DisplayedTotalCoins(), -1);
    // The modules are root objects of their own.
    EXPECT_EQ(ui->transform()->parent(), nullptr);
    EXPECT_EQ(Morvane::Audio()->transform()->parent(), nullptr);
}

TEST_F(Module, AccessorsSurviveSceneLoads) {
    UIModule* before = Morvane::UI();
    AudioModule* audio = Morvane::Audio();
    AnimationModule* animation = Morvane::Animation();
    for (int i = 0; i < 2; ++i) {
        // LoadScene is followed by a frame that lets the load take place. Two rounds are run, so a
        // module that survived only the first load would be noticed.
        runtime->LoadScene(0);
        Frames(1);
    }
    EXPECT_EQ(Morvane::UI(), before);
    EXPECT_EQ(Morvane::Audio(), audio);
    EXPECT_EQ(Morvane::Animation(), animation);
    EXPECT_NE(Morvane::Instance(), nullptr);
    // ...and still work: a show after the loads fades in.
    ui->Show(UIElementType::TotalCoinsText);
    // Fifteen frames are enough for the default fade to reach full alpha.
    Frames(15);
    EXPECT_FLOAT_EQ(Group(UIElementType::TotalCoinsText)->alpha(), 1.0f);
}

TEST_F(Module, DelayedShowHappensWhenDueEvenIfAHideCameBetween) {
    // The arguments after the type are the fade and the delay. The 0.25 s delay isn't over after
    // 14 frames and is over after the 15th, which fits a step of 1/60 s.
    ui->Show(UIElementType::Dialog, -0.25f, 0.25f);
    Frames(14);
    EXPECT_FALSE(ui->IsVisible(UIElementType::Dialog));
    // The element isn't visible yet, and this hide does not cancel the waiting show: one frame
    // later the dialog appears all the same.
    ui->Hide(UIElementType::Dialog);
    Frames(1);
    EXPECT_TRUE(ui->IsVisible(UIElementType::Dialog));
}

TEST_F(Module, AutoHideHidesAfterItsTimeWhateverHappenedMeanwhile) {
    // The last argument asks for a hide 2 s after the show. On that clock the element is hidden by
    // hand at 0.5 s, shown again at 1.0 s, still visible at 1.95 s and gone at 2.0 s. The second
    // show neither cancels nor restarts the first one's timer, which would otherwise run out later
    // or not at all.
    ui->Show(UIElementType::CalloutText, -0.25f, 0, 2);
    EXPECT_TRUE(ui->IsVisible(UIElementType::CalloutText));
    Seconds(0.5);
    ui->Hide(UIElementType::CalloutText);
    Seconds(0.5);
    ui->Show(UIElementType::CalloutText, -0.25f);
    Seconds(0.95);
    EXPECT_TRUE(ui->IsVisible(UIElementType::CalloutText));
    Seconds(0.05);
    EXPECT_FALSE(ui->IsVisible(UIElementType::CalloutText));
}

TEST_F(Module, ShownEventFollowsEveryShowOfARegisteredElementOnly) {
    std::vector<UIElementType> shown;
    // The list captures every event in order, so its size shows both the missing event for
    // SwipeTutorial and the repeated one for an element that was already visible.
    ui->OnUIElementShown.Subscribe([&shown](UIElementType type) { shown.push_back(type); });
    ui->Show(UIElementType::SwipeTutorial);  // no element of this type
    ui->Show(UIElementType::TotalCoinsText);
    ui->Show(UIElementType::TotalCoinsText);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], UIElementType::TotalCoinsText);
    EXPECT_FALSE(ui->IsVisible(UIElementType::SwipeTutorial));
}

TEST_F(Module, AThrowingShownHandlerIsLoggedAndTheDeferredShowStillFinishes) {
    std::vector<UIElementType> shown;
    // The recorder subscribes before the handler that throws, so it notes each raising of the
    // event. A show that was retried after the exception would leave two entries.
    ui->OnUIElementShown.Subscribe([&shown](UIElementType type) { shown.push_back(type); });
    ui->OnUIElementShown.Subscribe([](UIElementType) { throw std::runtime_error("host handler failed"); });
    LogCapture log;
    // Due at 0.5 s with a 0.25 s fade, the show should be complete at 0.75 s. Running a full
    // second leaves room, so a job still alive or an alpha below 1 means the exception cut the
    // work short.
    ui->Show(UIElementType::TotalCoinsText, 0.25f, 0.5f);
    Seconds(1.0);
    EXPECT_EQ(shown, (std::vector<UIElementType>{UIElementType::TotalCoinsText}));  // shown once
    EXPECT_EQ(RunningJobs<UIModule::UIElementSetVisibilityJob>(), 0);
    EXPECT_FLOAT_EQ(Group(UIElementType::TotalCoinsText)->alpha(), 1.0f);  // the fade after it ran
    EXPECT_EQ(log.Count(LogLevel::Exception, "host handler failed"), 1);
}

TEST_F(Module, HideAllHidesEveryGroupMember) {
    // A fade of 0 takes effect within the call. No frame runs between these shows, the hide and
    // the checks, so the objects must already be inactive when HideAllUIElements returns.
    for (UIElementType type : kAuthored) ui->Show(type, 0);
    ui->HideAllUIElements(0);
    for (UIElementType type : kAuthored) {
        EXPECT_FALSE(ui->IsVisible(type)) << ToString(type);
        EXPECT_FALSE(HandlerObject(type)->activeSelf()) << ToString(type);
    }
}

TEST_F(Module, CoinTotalIsWrittenOnceAndBumpsOnlyWhenAskedAndItsObjectIsOn) {
    Text* counter = Find<Text>("HUDCanvas/TotalCoins/Counter");
    Animation* bump = Find<Animation>("HUDCanvas/TotalCoins/Counter");
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(bump, nullptr);
    // Emptied first, so the "0" checked below can only have been written by SetTotalCoins.
    counter->SetText("");
    ui->SetTotalCoins(0, false);
    EXPECT_EQ(counter->text(), "0");
    EXPECT_EQ(ui->DisplayedTotalCoins(), 0);
    // The counter has to be on for the next check to mean something: with it off, a missing bump
    // would say nothing about the unchanged value.
    ui->Show(UIElementType::TotalCoinsText, 0);
    ui->SetTotalCoins(0, true);  // unchanged: no bump
    EXPECT_FALSE(bump->isPlaying());
    // A total beyond the 32-bit range must reach the text without being cut.
    ui->SetTotalCoins(1234567890123LL, true);
    EXPECT_EQ(counter->text(), "1234567890123");
    EXPECT_TRUE(bump->IsPlaying("CoinBump"));

    // Stopped before the object is switched off, so a bump left over from the previous total can't
    // be mistaken for a new one.
    bump->Stop();
    bump->gameObject()->SetActive(false);
    // The text is still written while the object is off; only the animation is skipped.
    ui->SetTotalCoins(15, true);
    EXPECT_EQ(counter->text(), "15");
    EXPECT_FALSE(bump->isPlaying());
}

TEST_F(Module, FeverFillIsClampedWhileTheShownValueIsKept) {
    Image* fill = Find<Image>("HUDCanvas/FeverSlider/Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.0f);
    ui->SetFeverProgress(0.4f);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 0.4f);
    // The image can't be more than full, so 1.7 fills it to 1.0, while the module goes on
    // reporting 1.7 as the value it was given.
    ui->SetFeverProgress(1.7f);
    EXPECT_FLOAT_EQ(fill->fillAmount(), 1.0f);
    EXPECT_FLOAT_EQ(ui->DisplayedFeverProgress(), 1.7f);
}

TEST_F(Module, ProgressShowsReachedSlotsAndHoldsAFinishedStageFullBeforeTheNextNumbers) {
    std::vector<Image*> slots;
    // The slot objects are numbered from 1 in the template, so Slot1 lands at index 0 of the
    // vector.
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "HUDCanvas/Progressbar/Slots/Slot" + std::to_string(i);
        slots.push_back(Find<Image>(path.c_str()));
        ASSERT_NE(slots.back(), nullptr);
    }
    Text* current = Find<Text>("HUDCanvas/Progressbar/CurrentStage/Number");
    Text* next = Find<Text>("HUDCanvas/Progressbar/NextStage/Number");
    // Reads the sprite names afresh on each call, so one expression can be compared before and
    // after every step.
    auto sprites = [&slots] {
        std::vector<std::string> out;
        for (Image* s : slots) out.emplace_back(s->sprite());
        return out;
    };
    const std::string A = "ProgressSlotActive", I = "ProgressSlotInactive", B = "ProgressSlotInactiveBonus";

    // The first number is the stage and the second the slots reached: 3 and 2 give two active
    // slots and the labels 3 and 4. The fifth slot has a bonus sprite of its own while inactive.
    ui->SetProgress(3, 2);
    EXPECT_EQ(sprites(), (std::vector<std::string>{A, A, I, I, B}));
    EXPECT_EQ(current->text(), "3");
    EXPECT_EQ(next->text(), "4");

    // With true as the third argument, the new stage and its empty slots are in place when the
    // call returns.
    ui->SetProgress(7, 0, true);
    EXPECT_EQ(sprites(), (std::vector<std::string>{I, I, I, I, B}));
    EXPECT_EQ(current->text(), "7");

    ui->SetProgress(8, 5);
    EXPECT_EQ(sprites(), (std::vector<std::string>{A, A, A, A, A}));

    Time::SetTimeScale(0);  // the hold runs on real time
    // Stage 8 was just shown with all five slots full, so the move to stage 9 is held back. The
    // old picture is still there after 1.25 s and the new one by 1.35 s, and slots and labels
    // change together.
    ui->SetProgress(9, 0);
    Seconds(1.25);
    EXPECT_EQ(sprites(), (std::vector<std::string>{A, A, A, A, A}));
    EXPECT_EQ(current->text(), "8");
    Seconds(0.1);
    EXPECT_EQ(sprites(), (std::vector<std::string>{I, I, I, I, B}));
    EXPECT_EQ(current->text(), "9");
    EXPECT_EQ(next->text(), "10");
    // The time scale is set through a static call, so it is put back here to keep later tests from
    // running with stopped time.
    Time::SetTimeScale(1);
}

TEST_F(Module, LabelsReadAndWriteTheirTexts) {
    ui->SetTopCurrentLevelLabel("Level 12");
    ui->SetCalloutLabel("Near miss!");
    ui->SetTapToDoStuffTutorialLabel("Hold to steer");
    EXPECT_EQ(ui->TopCurrentLevelLabel(), "Level 12");
    EXPECT_EQ(Find<Text>("HUDCanvas/Callout/Label")->text(), "Near miss!");
    EXPECT_EQ(ui->TapToDoStuffTutorialLabel(), "Hold to steer");
}

TEST_F(Module, FadeInBeforeAnyFadeOutChangesNothing) {
    // The overlay is already hidden, so there is nothing to fade from. Starting an alpha job
    // anyway would switch the object on or leave a job running, and both are checked.
    ui->FadeIn();
    Frames(20);
    EXPECT_FALSE(Overlay()->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(Overlay()->alpha(), 0.0f);
    EXPECT_EQ(RunningJobs<UIElement::GroupSetAlphaJob>(), 0);
}

TEST_F(Module, FadeToSceneFadesOutClosesTheLevelLoadsAndFadesBackIn) {
    GameObject::Create("Probe")->AddComponent<LevelClosedProbe>();
    // With 10 s to wait, this show can be visible at the close, about half a second in, only if
    // closing the level completes pending shows early. That must happen before the probe is told.
    ui->Show(UIElementType::Dialog, -0.25f, 10);  // pending far beyond the fade
    int scenesChanged = 0;
    double changedAt = 0;
    SceneManager::activeSceneChanged().Subscribe([&](const Scene&, const Scene&) {
        ++scenesChanged;
        changedAt = Runtime::Current().time().unscaledTime;
    });
    const double start = Runtime::Current().time().unscaledTime;
    // The alpha is 0.5 after 0.25 s and 1.0 after 0.5 s, so the size of the negative argument
    // gives the fade's length in seconds.
    ui->FadeToScene(0, -0.5f);
    // Checked before any frame runs: the overlay is on and blocks input from the moment of the
    // call.
    EXPECT_TRUE(Overlay()->gameObject()->activeSelf());
    EXPECT_TRUE(Overlay()->blocksRaycasts());
    Seconds(0.25);
    EXPECT_NEAR(Overlay()->alpha(), 0.5f, 0.02f);
    Seconds(0.25);
    EXPECT_FLOAT_EQ(Overlay()->alpha(), 1.0f);
    // The screen is opaque by now, but the level isn't closed until the short hold is over, so a
    // fully covered frame comes before the load.
    EXPECT_TRUE(LevelClosedProbe::closedAt.empty());
    Seconds(0.05);
    ASSERT_EQ(LevelClosedProbe::closedAt.size(), 1u);
    // Closed on the first frame after the 0.52 s hold.
    EXPECT_GE(LevelClosedProbe::closedAt[0] - start, 0.52 - 1e-6);
    // Two frames of tolerance allow for the close falling on a frame boundary after 0.52 s.
    EXPECT_LT(LevelClosedProbe::closedAt[0] - start, 0.52 + 2 * kFrame);
    EXPECT_TRUE(LevelClosedProbe::dialogVisibleAtClose);  // the deferred show was forced
    EXPECT_TRUE(LevelClosedProbe::overlayOpaqueAtClose);
    EXPECT_EQ(scenesChanged, 1);
    EXPECT_NEAR(changedAt, LevelClosedProbe::closedAt[0], 1e-9);  // loaded at the end of that frame
    EXPECT_EQ(RunningJobs<UIModule::UIElementSetVisibilityJob>(), 0);

    // The fade back in runs in the new scene, on the surviving module.
    EXPECT_FALSE(ui->FadeOverlay().IsVisible());
    Seconds(0.45);
    EXPECT_TRUE(Overlay()->gameObject()->activeSelf());
    Seconds(0.1);
    EXPECT_FALSE(Overlay()->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(Overlay()->alpha(), 0.0f);
    EXPECT_TRUE(ui->IsVisible(UIElementType::Dialog));
    // Runs past the moment when the dialog's show was originally due.
    Seconds(10);
    EXPECT_EQ(LevelClosedProbe::closedAt.size(), 1u);
}

TEST_F(Module, ALevelCloseAlsoEndsTheAutoHideThatItsForcedShowStarts) {
    // Left alone, this would show at 5 s and hide at 7 s. The close forces the show at once, which
    // starts the 2 s auto-hide, and that new job has to be finished too. Handling only the jobs
    // present at the start of the close would leave one running.
    ui->Show(UIElementType::CalloutText, -0.25f, 5, 2);  // shown in 5 s, hidden 2 s after that
    ui->FadeToScene(0, -0.5f);
    Seconds(0.6);
    EXPECT_FALSE(ui->IsVisible(UIElementType::CalloutText));
    EXPECT_EQ(RunningJobs<UIModule::UIElementSetVisibilityJob>(), 0);
    // Long enough to pass both original times, 5 s and 7 s, so a job that outlived the close would
    // show the callout again.
    Seconds(10);
    EXPECT_FALSE(ui->IsVisible(UIElementType::CalloutText));
}

TEST_F(Module, ALevelCloseKillsRunningTweensWhereTheyAre) {
    GameObject* box = GameObject::Create("Box");
    bool completed = false;
    engine::TweenScale(*box->transform(), 3.0f, 1.0f).OnComplete([&] { completed = true; });
    Seconds(0.25);
    // Closes the level without loading a scene, so the box stays alive and its scale can still be
    // read.
    SingletonBehaviour<>::TriggerLevelClosed();
    const float stopped = box->transform()->localScale().x;
    EXPECT_FALSE(completed);
    // A quarter of the way through, the scale must lie strictly between its start of 1 and its
    // target of 3: the tween is neither rewound nor jumped to its end, and its completion callback
    // isn't called.
    EXPECT_GT(stopped, 1.0f);
    EXPECT_LT(stopped, 3.0f);
    Seconds(1.0);
    EXPECT_FALSE(completed);
    EXPECT_FLOAT_EQ(box->transform()->localScale().x, stopped);
}

TEST_F(Module, DialogAnswersRunOnceAfterTheHideStartsAndAreForgottenWhenClosed) {
    int yes = 0, no = 0;
    // Starts as true, so only the action itself, running after the hide began, can turn it false.
    bool visibleDuringYes = true;
    ui->ShowDialog("Skip this level?", [&] {
        ++yes;
        visibleDuringYes = ui->IsVisible(UIElementType::Dialog);
    });
    EXPECT_EQ(Find<Text>("MenusCanvas/Dialog/Panel/Label")->text(), "Skip this level?");
    ASSERT_TRUE(ui->IsVisible(UIElementType::Dialog));
    ui->OnDialogButtonClicked(true);
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(visibleDuringYes);
    ui->OnDialogButtonClicked(true);  // the dialog is closing: nothing is stored any more
    EXPECT_EQ(yes, 1);

    // Without a "no" action, "no" just closes.
    ui->ShowDialog("Again?", [&] { ++yes; });
    ui->OnDialogButtonClicked(false);
    EXPECT_FALSE(ui->IsVisible(UIElementType::Dialog));
    EXPECT_EQ(yes, 1);

    // Hiding all menus closes the dialog and drops both answers.
    ui->ShowDialog("Quit?", [&] { ++yes; }, [&] { ++no; });
    ui->HideAllMenus();
    // Both buttons are tried after the close, so either answer surviving HideAllMenus would raise
    // its counter.
    ui->OnDialogButtonClicked(true);
    ui->OnDialogButtonClicked(false);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);

    // A throwing action is reported, not propagated.
    ui->ShowDialog("Boom?", [] { throw std::runtime_error("bad handler"); });
    LogCapture log;
    ui->OnDialogButtonClicked(true);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "bad handler"));
}

TEST_F(Module, DialogButtonIsClickedByScreenPositionUnlessAFadeCoversItOrTheDialogIsClosing) {
    int yes = 0;
    ui->ShowDialog("Restart?", [&] { ++yes; });
    // Gives the dialog time to fade in and be laid out before its position is read.
    Frames(15);
    const Vector2 yesButton = ScreenCentreOf("MenusCanvas/Dialog/Panel/YesButton");
    ASSERT_GT(yesButton.x, 540.0f);  // the layout placed it right of centre
    // Proves that the point really hits the button while nothing covers it. Without this, the tap
    // that is swallowed below could simply have missed.
    ASSERT_EQ(EventSystem::current()->RaycastTopmost(yesButton),
              Find<Button>("MenusCanvas/Dialog/Panel/YesButton")->gameObject());

    // The fading overlay catches the tap from its first frame.
    ui->FadeOut(0.5f);
    Frames(1);
    Tap(yesButton);
    EXPECT_EQ(yes, 0);
    // A fade of 0 removes the overlay at once, so the same point reaches the button again.
    ui->FadeIn(0);
    Frames(1);

    Tap(yesButton);
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(ui->IsVisible(UIElementType::Dialog));

    // While the dialog fades out it lets taps through to nothing.
    Tap(yesButton);
    EXPECT_EQ(yes, 1);
}

TEST_F(Module, SceneWithItsOwnEventSystemStillClicksOnceAndTheShellsTakesOverWhenItGoes) {
    // A scene's own button, under a scene canvas.
    int clicks = 0;
    auto makeSceneButton = [&clicks] {
        GameObject* canvasObject = GameObject::Create("SceneCanvas");
        canvasObject->AddComponent<Canvas>();
        GameObject* buttonObject = GameObject::Create("Play", canvasObject->transform());
        // The button is left at its default place, so at 400 by 200 it covers the centre point
        // that is tapped below.
        RectTransform::Of(*buttonObject).SetSizeDelta({400, 200});
        buttonObject->AddComponent<Image>();
        buttonObject->AddComponent<Button>()->onClick().Subscribe([&clicks] { ++clicks; });
    };
    makeSceneButton();
    // From here two event systems exist, the scene's and the shell's. If both handled the tap, the
    // count would be 2.
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    Frames(1);
    const Vector2 centre{540, 960};
    Tap(centre);
    EXPECT_EQ(clicks, 1);

    runtime->LoadScene(1);  // the scene's event system goes with it
    Frames(1);
    // The first button went with the old scene, so a new one is needed. Both share the counter,
    // which is why the expected total is 2.
    makeSceneButton();
    Frames(1);
    ASSERT_NE(EventSystem::current(), nullptr);
    Tap(centre);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Module, ShowAndHideCycleOnWarmPoolsAllocatesNothing) {
    // One cycle mixes immediate, auto-hidden and delayed shows with both fades. The coin total
    // rises by one each time because an unchanged total would skip the text and the bump.
    auto cycle = [this] {
        ui->Show(UIElementType::TotalCoinsText);
        ui->Show(UIElementType::CalloutText, -0.25f, 0, 0.5f);
        ui->Show(UIElementType::Progressbar, -0.25f, 0.1f);
        ui->SetTotalCoins(ui->DisplayedTotalCoins() + 1, true);
        ui->SetFeverProgress(ui->DisplayedFeverProgress() + 0.1f);
        Frames(20);
        ui->HideAllHUDElements();
        ui->FadeOut();
        Frames(20);
        ui->FadeIn();
        Frames(20);
    };
    // Two unmeasured rounds let pools and buffers grow to the size a cycle needs. The scope opens
    // after them and counts the third round alone.
    cycle();
    cycle();
    testing_support::AllocationScope scope;
    cycle();
    EXPECT_EQ(scope.allocations(), 0);
}

}  // namespace
}  // namespace shell_ui_test
