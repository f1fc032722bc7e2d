// Interface elements shown and hidden through each kind of handler, the
// canvas rule, and the two jobs behind fades and deferred deactivation.
#include <gtest/gtest.h>

#include <set>

#include "engine/anim/animation.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace shell_ui_test {
namespace {

// Adds a hub, an empty scene and one canvas to the shell fixture. A test creates handler objects
// under the canvas, assigns them to the elements, and then calls Register, which ties the elements
// to the canvas and hides them. With kFrame at 1/60 s, a 0.25 s transition takes 15 frames, which
// is where most frame counts below come from.
class Elements : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        {
            LogCapture quiet;  // a hub without an interface module says so
            GameObject* hub = GameObject::Create("Morvane");
            hub->AddComponent<Morvane>();
            // The hub outlives scene loads, while the canvas created below belongs to the scene
            // and dies with it.
            DontDestroyOnLoad(hub);
        }
        canvasObject = GameObject::Create("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
    }

    GameObject* Child(const char* name) { return GameObject::Create(name, canvasObject->transform()); }
    CanvasGroup* GroupChild(const char* name) { return Child(name)->AddComponent<CanvasGroup>(); }
    Animation* AnimatedChild(const char* name) {
        Animation* animation = Child(name)->AddComponent<Animation>();
        // At 60 frames per second the 0.5 s hide clip lasts 30 frames at its natural speed.
        animation->AddClip({"Show", 0.4f, WrapMode::Once});
        animation->AddClip({"Hide", 0.5f, WrapMode::Once});
        return animation;
    }
    // Builds the canvas record over `elements` and brings each to its start state.
    void Register(std::vector<UIElement*> elements) {
        holder = std::make_unique<UIElementCanvas>(canvas, elements);
        // The canvas record must exist first, because each element is initialized against it.
        for (UIElement* e : elements) e->Initialize(holder.get());
    }

    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    std::unique_ptr<UIElementCanvas> holder;
    UIElement a, b;
};

TEST_F(Elements, StartStateIsHiddenWithObjectAndCanvasOff) {
    CanvasGroup* group = GroupChild("A");
    a = UIElement(UIElementType::Dialog, group);
    Register({&a});
    EXPECT_FALSE(a.IsVisible());
    EXPECT_FALSE(group->gameObject()->activeSelf());
    EXPECT_FALSE(canvasObject->activeSelf());
    // A zero duration applies the end state at once: object and canvas are on and alpha is 1
    // without a tick.
    a.Show(0);
    EXPECT_TRUE(group->gameObject()->activeInHierarchy());
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
}

TEST_F(Elements, FadedHideRunsOnRealTimeReleasesInputAtOnceAndSwitchesOffOnTheDueFrame) {
    CanvasGroup* group = GroupChild("A");
    a = UIElement(UIElementType::Dialog, group);
    Register({&a});
    a.Show(0);
    Time::SetTimeScale(0);  // interface transitions ignore a paused game
    // An odd starting alpha shows that the hide resets the group to 1 instead of fading on from
    // 0.3.
    group->SetAlpha(0.3f);
    a.Hide(-0.25f);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);  // a fade starts from the far end
    EXPECT_FALSE(group->blocksRaycasts());
    Frames(6);
    EXPECT_NEAR(group->alpha(), 1.0f - 6.0f / 15.0f, 1e-4f);
    // This makes 14 of 15 frames, the last moment at which the object and canvas must still be on.
    Frames(8);
    EXPECT_TRUE(group->gameObject()->activeSelf());
    EXPECT_TRUE(canvasObject->activeSelf());
    EXPECT_EQ(RunningJobs<UIElement::GroupSetAlphaJob>(), 1);
    Frames(1);  // 0.25 s
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    EXPECT_EQ(RunningJobs<UIElement::GroupSetAlphaJob>(), 0);
    EXPECT_FALSE(group->gameObject()->activeSelf());
    EXPECT_FALSE(canvasObject->activeSelf());
    // The time scale is global, so it is put back for whatever runs next.
    Time::SetTimeScale(1);
}

TEST_F(Elements, ShowingDuringAHideCancelsTheDeactivationAndFadesInFromZero) {
    CanvasGroup* group = GroupChild("A");
    a = UIElement(UIElementType::Dialog, group);
    Register({&a});
    a.Show(0);
    a.Hide(-0.25f);
    Frames(6);
    a.Show(-0.25f);
    EXPECT_FLOAT_EQ(group->alpha(), 0.0f);
    EXPECT_TRUE(group->blocksRaycasts());
    // 6 + 9 = 15 frames since the hide began, so a deactivation left pending would fire by now.
    // The new fade has run only 9 of its 15 frames, giving an alpha of 0.6.
    Frames(9);  // past the moment the hide would have switched it off
    EXPECT_TRUE(group->gameObject()->activeSelf());
    EXPECT_TRUE(canvasObject->activeSelf());
    EXPECT_NEAR(group->alpha(), 9.0f / 15.0f, 1e-4f);
    Frames(6);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
    // Hiding had queued delayed switches for both the object and the canvas, and showing must
    // cancel both.
    EXPECT_EQ(RunningJobs<UIElement::SetActiveDelayedJob>(), 0);
}

TEST_F(Elements, ShowingTwiceLeavesTheFirstFadeRunning) {
    CanvasGroup* group = GroupChild("A");
    a = UIElement(UIElementType::Dialog, group);
    Register({&a});
    a.Show(-0.25f);
    Frames(6);
    const float midway = group->alpha();
    a.Show(-0.25f);
    EXPECT_FLOAT_EQ(group->alpha(), midway);
    // 6 + 9 frames complete the first fade. Had the second call restarted it, alpha would be only
    // 0.6 here.
    Frames(9);
    EXPECT_FLOAT_EQ(group->alpha(), 1.0f);
}

TEST_F(Elements, AnimationHandlerPlaysClipsAtTheirOwnLengthOrStretchedToTheDuration) {
    Animation* animation = AnimatedChild("A");
    a = UIElement(UIElementType::MainMenu, animation, "Show", "Hide");
    Register({&a});
    GameObject* object = animation->gameObject();

    // Natural timing: speed 1, off after the clip's full 0.5 s.
    a.Show(0);
    EXPECT_TRUE(animation->IsPlaying("Show"));
    EXPECT_FLOAT_EQ(animation->GetState("Show")->normalizedTime(), 1.0f);  // jumped to its end
    // For an animation handler a negative duration means the clip's own length, whatever its size:
    // this hide takes 0.5 s, not 0.25 s.
    a.Hide(-0.25f);
    EXPECT_TRUE(animation->IsPlaying("Hide"));
    EXPECT_FLOAT_EQ(animation->GetState("Hide")->speed(), 1.0f);
    Frames(29);
    EXPECT_TRUE(object->activeSelf());
    Frames(1);
    EXPECT_FALSE(object->activeSelf());

    // A positive duration stretches the clip to it.
    a.Show(-0.25f);
    EXPECT_FLOAT_EQ(animation->GetState("Show")->speed(), 1.0f);
    // Fitting the 0.5 s clip into 0.25 s needs speed 2, and the object goes off on frame 15
    // instead of 30.
    a.Hide(0.25f);
    EXPECT_FLOAT_EQ(animation->GetState("Hide")->speed(), 2.0f);
    Frames(14);
    EXPECT_TRUE(object->activeSelf());
    Frames(1);
    EXPECT_FALSE(object->activeSelf());

    // An instant hide never plays a clip.
    a.Show(0);
    // Stopping the show clip first means that any clip playing after the hide could only have been
    // started by the hide.
    animation->Stop();
    a.Hide(0);
    EXPECT_FALSE(animation->isPlaying());
    EXPECT_FALSE(object->activeSelf());
}

TEST_F(Elements, HandlersWithoutATransitionOnlySwitchTheObject) {
    GameObject* plain = Child("Plain");
    Animation* animation = AnimatedChild("NoHideClip");
    // A bare transform has nothing to fade or play, so both durations are ignored and the object
    // switches at once.
    a = UIElement(UIElementType::FPSCounter, plain->transform());
    b = UIElement(UIElementType::SwipeTutorial, animation, "Show", "");
    Register({&a, &b});
    a.Show(-0.25f);
    EXPECT_TRUE(plain->activeSelf());
    a.Hide(0.5f);
    EXPECT_FALSE(plain->activeSelf());
    EXPECT_FALSE(canvasObject->activeSelf());

    b.Show(-0.25f);
    EXPECT_TRUE(animation->IsPlaying("Show"));
    b.Hide(0.5f);  // no hide clip: gone at once despite the duration
    EXPECT_FALSE(animation->gameObject()->activeSelf());
    EXPECT_FALSE(canvasObject->activeSelf());
    // With no delayed job left behind, nothing can switch the object or canvas later, after a new
    // show.
    EXPECT_EQ(RunningJobs<UIElement::SetActiveDelayedJob>(), 0);
}

TEST_F(Elements, CanvasGoesOffWithItsLastVisibleElement) {
    CanvasGroup* groupA = GroupChild("A");
    CanvasGroup* groupB = GroupChild("B");
    a = UIElement(UIElementType::Dialog, groupA);
    b = UIElement(UIElementType::MainMenu, groupB);
    Register({&a, &b});
    a.Show(0);
    b.Show(0);
    // The other element is still visible, so the canvas must stay on even though this hide is
    // instant.
    a.Hide(0);
    EXPECT_TRUE(canvasObject->activeSelf());
    b.Hide(-0.25f);
    Frames(14);
    EXPECT_TRUE(canvasObject->activeSelf());
    Frames(1);
    EXPECT_FALSE(canvasObject->activeSelf());

    // Showing either element before the delay ends keeps the canvas on.
    b.Show(0);
    b.Hide(-0.25f);
    Frames(6);
    // Showing the first element on frame 6 saves the canvas but not the second element, whose own
    // deactivation still comes due on frame 15. The 20 further frames go well past that point.
    a.Show(0);
    Frames(20);
    EXPECT_TRUE(canvasObject->activeSelf());
    EXPECT_TRUE(groupA->gameObject()->activeSelf());
    EXPECT_FALSE(groupB->gameObject()->activeSelf());
}

TEST_F(Elements, JobsOfObjectsThatDiedWithTheSceneAreDroppedWithoutSideEffects) {
    CanvasGroup* group = GroupChild("A");
    a = UIElement(UIElementType::Dialog, group);
    Register({&a});
    a.Show(0);
    a.Hide(-0.25f);
    ASSERT_EQ(RunningJobs<UIElement::GroupSetAlphaJob>(), 1);
    ASSERT_EQ(RunningJobs<UIElement::SetActiveDelayedJob>(), 2);  // the element's object and its canvas
    LogCapture log;
    // Reloading the scene destroys the group and canvas while three jobs still refer to them. The
    // jobs must notice this and end without touching the dead objects, logging an exception or
    // naming "A" in a message.
    runtime->LoadScene(0);
    Frames(1);
    EXPECT_EQ(RunningJobs<UIElement::GroupSetAlphaJob>(), 0);
    EXPECT_EQ(RunningJobs<UIElement::SetActiveDelayedJob>(), 0);
    EXPECT_EQ(log.Count(LogLevel::Exception), 0);
    for (const LogEntry& entry : log.entries()) EXPECT_NE(entry.context, "A") << entry.message;
}

TEST_F(Elements, DelayedActivationAndAlphaJobsRunOnTheirOwn) {
    GameObject* target = Child("Target");
    target->SetActive(false);
    // The delay of 0.1 s is 6 frames, so the target is still off after 5 and on after the sixth.
    AnimationSystem<UIElement::SetActiveDelayedJob>::NewAnimation()->Initialize(target, true, 0.1f);
    CanvasGroup* group = GroupChild("Group");
    group->SetAlpha(0.2f);
    // Moves alpha from 0.2 to 0.6 over 0.5 s, or 30 frames. After 5 frames it has covered a sixth
    // of the 0.4 difference, about 0.267.
    AnimationSystem<UIElement::GroupSetAlphaJob>::NewAnimation()->Initialize(group, 0.6f, 0.5f);
    Frames(5);
    EXPECT_FALSE(target->activeSelf());
    EXPECT_NEAR(group->alpha(), 0.2f + 0.4f * (5.0f / 30.0f), 1e-4f);  // linear from where it was
    Frames(1);
    EXPECT_TRUE(target->activeSelf());
    Frames(24);
    EXPECT_FLOAT_EQ(group->alpha(), 0.6f);
    EXPECT_EQ(RunningJobs<UIElement::GroupSetAlphaJob>(), 0);

    // Cancelling by object drops the job without doing its work.
    AnimationSystem<UIElement::SetActiveDelayedJob>::NewAnimation()->Initialize(target, false, 0.1f);
    AnimationSystem<UIElement::SetActiveDelayedJob>::StopAnimation(target, false);
    // Ten frames go past the 6-frame delay, so the target would be off by now had the job
    // survived.
    Frames(10);
    EXPECT_TRUE(target->activeSelf());
}

TEST_F(Elements, FollowJobTracksTheTargetForItsDurationOnly) {
    GameObject* follower = GameObject::Create("Follower");
    GameObject* target = GameObject::Create("Target");
    target->transform()->SetPosition({10, 0, 0});
    target->transform()->SetEulerAngles({0, 90, 0});
    // The offset is in the target's local space: turned 90 degrees about y, its +z points along
    // world +x, so the follower lands at 10 + 2 = 12.
    AnimationSystem<UIModule::FollowTransformJob>::NewAnimation()->Initialize(
        follower->transform(), target->transform(), {0, 0, 2}, 0.5f);
    Frames(1);
    EXPECT_NEAR(follower->transform()->position().x, 12.0f, 1e-4f);  // local +z of a target turned to +x
    EXPECT_NEAR(follower->transform()->eulerAngles().y, 90.0f, 1e-3f);
    // The job reads the target again on each frame, so a move made while it runs is picked up on
    // the next tick.
    target->transform()->SetPosition({0, 5, 0});
    Frames(1);
    EXPECT_NEAR(follower->transform()->position().y, 5.0f, 1e-4f);
    // 32 frames have now passed, beyond the 30 of the 0.5 s duration. The job is gone, and the
    // later move to y = 9 leaves the follower at 5.
    Frames(30);
    EXPECT_EQ(RunningJobs<UIModule::FollowTransformJob>(), 0);
    target->transform()->SetPosition({0, 9, 0});
    Frames(1);
    EXPECT_NEAR(follower->transform()->position().y, 5.0f, 1e-4f);
}

TEST(ElementTypes, GroupsPartitionTheTwentyFourFixedValuesAndTheComparerUsesThem) {
    std::set<int> seen;
    auto collect = [&seen](const auto& group) {
        // Inserting a value already seen returns false in second, so an element listed in two
        // groups, or twice in one, fails here by name.
        for (UIElementType type : group) EXPECT_TRUE(seen.insert(static_cast<int>(type)).second) << ToString(type);
    };
    collect(UIElement::UI_HUD_ELEMENTS);
    collect(UIElement::UI_TUTORIALS);
    collect(UIElement::UI_LOADING_BARS);
    collect(UIElement::UI_MENUS);
    // 24 distinct values with a minimum of 0 and a maximum of 23 leave no gap, so the four groups
    // cover each number exactly once.
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 23);
    EXPECT_EQ(static_cast<int>(UIElementType::Dialog), 17);
    EXPECT_EQ(static_cast<int>(UIElementType::TopCurrentLevelText), 23);
    EXPECT_EQ(ToString(UIElementType::CalloutText), "CalloutText");

    // One object serves as both hash and equality: called with one type it returns the numeric
    // value, and with two it compares them.
    const UIElement::Comparer comparer;
    EXPECT_EQ(comparer(UIElementType::BonusLevelRewardMenu), 19u);
    EXPECT_TRUE(comparer(UIElementType::Dialog, static_cast<UIElementType>(17)));
    EXPECT_FALSE(comparer(UIElementType::Dialog, UIElementType::MainMenu));
}

}  // namespace
}  // namespace shell_ui_test
