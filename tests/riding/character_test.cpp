// The rider's character driver, its body relay and the tap-to-continue
// routine, on the shipped rider.
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/physics/box_collider.h"
#include "shell/ui/ui_module.h"
#include "tests/riding/rider_scene.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace rider_test {
namespace {

class Character : public RiderScene {
protected:
    AnimCharacter& Anim() const { return *rider->GetComponent<AnimCharacter>(); }
    // A trigger stays set until a frame lets the animator consume it, so ask this before the next
    // Frame.
    static bool Fired(const engine::Animator& animator, const char* trick) {
        return animator.IsTriggerSet(engine::Animator::StringToHash(trick));
    }
};

// Index 7 is clamped down to 2, the last trick, and -4 up to 0, the first. All three triggers are
// read on both animators, so an extra one would show. Without the frame that ends each round, the
// previous trick would still be set.
TEST_F(Character, TrickNumbersAreClampedOntoTheTricksAndFiredOnBothAnimators) {
    Build();
    struct Case {
        int index;
        const char* trick;
    };
    // The rider's tricks: Kickflip, Ollie, Shuvit.
    for (const Case c : {Case{7, "Shuvit"}, Case{-4, "Kickflip"}, Case{1, "Ollie"}, Case{2, "Shuvit"}}) {
        Anim().UseSkill(c.index);
        for (const char* trick : {"Kickflip", "Ollie", "Shuvit"}) {
            const bool expected = std::string(trick) == c.trick;
            EXPECT_EQ(Fired(*Anim().animator(), trick), expected) << c.index << " " << trick;
            EXPECT_EQ(Fired(*Anim().boardAnimator(), trick), expected) << c.index << " " << trick;
        }
        Frame();  // consumed
    }
}

TEST_F(Character, WhileIdleTheFeedHoldsItsLastValues) {
    Build();
    StartRun();
    Frames(60);
    engine::Animator& animator = *Anim().animator();
    const float speed = animator.GetFloat("Speed");
    const float horizontal = animator.GetFloat("Horizontal");
    // If the feed had never raised the speed from zero, holding its last value would prove
    // nothing.
    ASSERT_GT(speed, 0.3f) << "fed while running";

    Anim().IsIdle(true);
    EXPECT_TRUE(animator.GetBool("IsIdle"));
    // Both setters keep asking for other values, 0 and -1, and neither may reach the animator
    // while the character is idle.
    for (int i = 0; i < 30; ++i) {
        Anim().SetVerticalValue(0.0f);
        Anim().SetHorizontalValue(-1.0f);
        Frame();
    }
    EXPECT_FLOAT_EQ(animator.GetFloat("Speed"), speed);
    EXPECT_FLOAT_EQ(animator.GetFloat("Horizontal"), horizontal);

    Anim().IsIdle(false);
    EXPECT_FALSE(animator.GetBool("IsIdle"));
    Anim().SetHorizontalValue(-1.0f);
    rider->SetIsGameRunnig(false);  // so the rider itself stops writing the feed
    Frames(6);
    // The check asks for a drop of more than 0.5 rather than for -1 itself, so the value need not
    // have arrived after six frames.
    EXPECT_LT(animator.GetFloat("Horizontal"), horizontal - 0.5f) << "the feed resumes";
}

TEST_F(Character, TheRelayCallsEverySubscriberInOrderWithItselfAndDropsUnheardContacts) {
    SceneOptions options;
    options.extraObjects = json::array({{{"name", "Zone"},
                                         {"position", {-30, 40, -30}},
                                         {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}}}}}});
    Build(options);
    PhysicsDetection* relay = rider->rigidPhysic();
    engine::Collider& zone = *GameObject::Find("Zone")->GetComponent<engine::BoxCollider>();
    std::vector<std::string> calls;
    auto record = [&](const char* who) {
        // The pointer who is copied into the handler, because the parameter is gone once record
        // returns. The list is shared by reference, so one list keeps the order across all
        // handlers.
        return [&calls, relay, who](PhysicsDetection& sender, engine::Collider&) {
            EXPECT_EQ(&sender, relay);
            calls.push_back(who);
        };
    };
    const auto first = relay->TriggerContactHandler.Subscribe(record("first"));
    // Declared before the handler that reads it, because the token exists only once Subscribe has
    // returned. The handler sees the assigned value when it is invoked later.
    engine::Event<PhysicsDetection&, engine::Collider&>::Token once = 0;
    once = relay->TriggerContactHandler.Subscribe([&](PhysicsDetection&, engine::Collider&) {
        calls.push_back("once");
        // The handler removes itself while the event is still calling its subscribers. The one
        // after it must still be called in that round, and this one must be absent from the next.
        relay->TriggerContactHandler.Unsubscribe(once);
    });
    relay->TriggerContactHandler.Subscribe(record("last"));

    relay->TriggerContactHandler.Invoke(*relay, zone);
    relay->TriggerContactHandler.Invoke(*relay, zone);
    // The rider subscribed when it was enabled, before any of these.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "once", "last", "first", "last"}));

    relay->TriggerContactHandler.Unsubscribe(first);
    riderRoot->transform()->Find("Player")->gameObject()->SetActive(false);  // the rider unsubscribes
    calls.clear();
    relay->TriggerContactHandler.Invoke(*relay, zone);
    EXPECT_EQ(calls, std::vector<std::string>{"last"});
}

TEST_F(Character, ABodylessRelayReportsNoVelocity) {
    SceneOptions options;
    options.extraObjects = json::array({{{"name", "Bare"}, {"components", {{{"type", "PhysicsDetection"}}}}}});
    Build(options);
    const PhysicsDetection* bare = GameObject::Find("Bare")->GetComponent<PhysicsDetection>();
    // The object has a relay but no Rigidbody, so Velocity must answer zero instead of reading
    // through the null body.
    EXPECT_EQ(bare->Body(), nullptr);
    EXPECT_EQ(bare->Velocity(), Vector3::zero());
}

// With the shell's interface module, as the game runs.
class TapToContinue : public RiderScene {
protected:
    void SetUp() override {
        MorvaneNamespace::Morvane::Initialize();
        ui = MorvaneNamespace::Morvane::UI();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use ui
        // without checking it again.
        ASSERT_NE(ui, nullptr);
    }
    MorvaneNamespace::UIModule* ui = nullptr;
};

TEST_F(TapToContinue, APressLetsTimeRunAgainAndHidesTheHint) {
    using MorvaneNamespace::UIElementType;
    Build();
    ui->Show(UIElementType::TapToDoStuffTutorial);
    Frames(30);
    ASSERT_TRUE(ui->IsVisible(UIElementType::TapToDoStuffTutorial));
    engine::Time::SetTimeScale(0.0f);
    rider->StartCoroutine(rider->Tutorial());
    // Game time stands still, so the routine has to wait by frames. One that waited on scaled time
    // would never get as far as seeing the press.
    Frames(20);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "waits for the press, frame after frame";
    EXPECT_TRUE(ui->IsVisible(UIElementType::TapToDoStuffTutorial));

    Press({540, 1500});
    Frame();
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(ui->IsVisible(UIElementType::TapToDoStuffTutorial));
    // The press is let go so that the next one counts as new. That second press would set time
    // running again if the routine were still waiting.
    Release({540, 1500});
    Frame();

    // Once ended, the routine no longer touches time or the hint.
    ui->Show(UIElementType::TapToDoStuffTutorial);
    engine::Time::SetTimeScale(0.0f);
    Press({540, 1500});
    Frame();
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(ui->IsVisible(UIElementType::TapToDoStuffTutorial));
}

}  // namespace
}  // namespace rider_test
