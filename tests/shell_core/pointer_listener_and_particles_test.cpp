/*
 * Drives three shell helpers through a live Runtime and checks what a host would observe. The
 * listener tests feed pointer data straight into a PointerEventListener and compare what its
 * events delivered with what was sent. The particle and button tests advance the clock by Tick and
 * look at the state between frames. A Runtime is created first in each test, before any object or
 * component.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/fx/particle_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "shell/core/extension_functions.h"
#include "shell/core/non_drawing_graphic.h"
#include "shell/core/particles_holder.h"
#include "shell/core/pointer_event_listener.h"

using namespace engine;
using namespace MorvaneNamespace;

namespace {
// Pointer ids in the order the events delivered them. An entry in upPositions belongs to the entry
// of ups with the same index.
struct Recorded {
    std::vector<int> downs, drags, ups;
    std::vector<Vector2> upPositions;
};

// The handlers keep r by reference, so it has to stay alive for as long as the listener can raise
// events.
PointerEventListener* MakeListener(Recorded& r) {
    auto* listener = GameObject::Create("button")->AddComponent<PointerEventListener>();
    listener->PointerDown.Subscribe([&r](PointerEventData& e) { r.downs.push_back(e.pointerId); });
    listener->PointerDrag.Subscribe([&r](PointerEventData& e) { r.drags.push_back(e.pointerId); });
    listener->PointerUp.Subscribe([&r](PointerEventData& e) {
        r.ups.push_back(e.pointerId);
        r.upPositions.push_back(e.position);
    });
    return listener;
}

// Sets the id and leaves the position at its default, so a position seen in an up event after a
// forced close cannot have come from here.
PointerEventData Press(int pointerId) {
    PointerEventData e;
    e.pointerId = pointerId;
    return e;
}
}  // namespace

TEST(PointerEventListener, DisablingWhileHeldClosesThePressOnceAtTheTouch) {
    Runtime runtime;
    Recorded r;
    PointerEventListener* listener = MakeListener(r);
    EXPECT_NE(listener->gameObject()->GetComponent<NonDrawingGraphic>(), nullptr);

    listener->SetEnabled(false);  // never pressed: nothing
    listener->SetEnabled(true);
    EXPECT_TRUE(r.ups.empty());

    runtime.input().TouchDown(2, {10, 10});
    // Two touches are down at different places. The closing event has to report (40, 60), the
    // place of pointer 5, and not that of the touch that came first.
    runtime.input().TouchDown(5, {40, 60});
    runtime.Tick(0.016);
    auto down = Press(5);
    listener->OnPointerDown(down);
    // PointerUp is raised inside SetEnabled: no frame runs before the check. ASSERT guards the
    // index into upPositions below.
    listener->SetEnabled(false);
    ASSERT_EQ(r.ups, (std::vector<int>{5}));
    EXPECT_EQ(r.upPositions[0], Vector2(40, 60));

    listener->SetEnabled(true);
    // The finger's real release arrives after the press was already closed, so it must not raise a
    // second up.
    auto up = Press(5);
    listener->OnPointerUp(up);
    EXPECT_EQ(r.ups.size(), 1u);
}

TEST(PointerEventListener, ANewPressTakesOverAndADisabledListenerIgnoresPresses) {
    Runtime runtime;
    Recorded r;
    PointerEventListener* listener = MakeListener(r);
    auto first = Press(1), second = Press(2);
    listener->OnPointerDown(first);
    listener->OnPointerDown(second);
    // Pointer 2 has replaced pointer 1, so the drag and release of 1 are dropped. The takeover
    // itself raises no up for 1 either.
    listener->OnDrag(first);
    listener->OnPointerUp(first);
    EXPECT_TRUE(r.drags.empty());
    EXPECT_TRUE(r.ups.empty());
    listener->OnPointerUp(second);
    EXPECT_EQ(r.ups, (std::vector<int>{2}));

    listener->SetEnabled(false);
    auto third = Press(3);
    listener->OnPointerDown(third);
    listener->OnDrag(third);
    listener->OnPointerUp(third);
    EXPECT_EQ(r.downs, (std::vector<int>{1, 2}));
}

TEST(PointerEventListener, AThrowingHandlerIsLoggedAndThePressStillEnds) {
    Runtime runtime;
    Recorded r;
    PointerEventListener* listener = MakeListener(r);
    // These handlers join behind the recording ones that MakeListener subscribed, so one throws on
    // the down and one on the up: two logged exceptions.
    for (auto* event : {&listener->PointerDown, &listener->PointerUp})
        event->Subscribe([](PointerEventData&) { throw std::runtime_error("host handler failed"); });
    LogCapture log;
    auto press = Press(4);
    listener->OnPointerDown(press);
    listener->OnPointerUp(press);
    EXPECT_EQ(r.ups, (std::vector<int>{4}));
    EXPECT_NE(listener->trackedPointerId(), 4);
    EXPECT_EQ(log.Count(LogLevel::Exception, "host handler failed"), 2);
    listener->SetEnabled(false);  // released: no second closing up
    EXPECT_EQ(r.ups.size(), 1u);
}

TEST(PointerEventListener, KeepsAnExistingGraphicAndMakesItATarget) {
    Runtime runtime;
    GameObject* go = GameObject::Create("image");
    Image* image = go->AddComponent<Image>();
    // Switched off first, so that a true value afterwards can be credited to adding the listener.
    image->SetRaycastTarget(false);
    go->AddComponent<PointerEventListener>();
    EXPECT_TRUE(image->raycastTarget());
    EXPECT_EQ(go->GetComponent<NonDrawingGraphic>(), nullptr);
}

TEST(ParticlesHolder, PlaysAsAGroupAndStaysPlayingUntilTheLastParticleDies) {
    Runtime runtime;
    GameObject* root = GameObject::Create("celebration");
    auto* holder = root->AddComponent<ParticlesHolder>();
    EXPECT_FALSE(holder->IsPlaying());  // empty group

    std::vector<Ref<ParticleSystem>> systems;
    for (int i = 0; i < 2; ++i) {
        auto* ps = GameObject::Create("sparks", root->transform())->AddComponent<ParticleSystem>();
        ps->main().startLifetime = 0.5f;
        ps->main().playOnAwake = false;
        // Together with playOnAwake off this leaves both systems empty and still, so that whatever
        // plays later was started by the holder.
        ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
        systems.push_back(ps);
    }
    holder->SetParticles(systems);
    holder->Play();
    // 0.2 s of emission, well within the 0.5 s lifetime, so particles are alive when Stop comes.
    for (int i = 0; i < 10; ++i) runtime.Tick(0.02);
    EXPECT_TRUE(holder->IsPlaying());
    holder->Stop(false);
    runtime.Tick(0.02);
    EXPECT_TRUE(holder->IsPlaying());  // live particles finish their lifetime
    // Another 0.6 s outlasts the 0.5 s lifetime even of a particle born just before Stop.
    for (int i = 0; i < 30; ++i) runtime.Tick(0.02);
    EXPECT_FALSE(holder->IsPlaying());

    holder->Play();
    for (int i = 0; i < 10; ++i) runtime.Tick(0.02);
    // With true the live particles are cleared too, so the group is idle at once, without a tick.
    holder->Stop(true);
    EXPECT_FALSE(holder->IsPlaying());
}

TEST(ExtensionFunctions, TwoQuickNotFunctionalPulsesNeverGrowPastTheSwell) {
    Runtime runtime;
    GameObject* go = GameObject::Create("buy");
    Image* image = go->AddComponent<Image>();
    // Not white, so a pulse that ended on the wrong colour would show in the last checks.
    image->SetColor(Color(0.2f, 0.4f, 0.6f, 1));
    Button* button = go->AddComponent<Button>();
    button->SetTargetGraphic(image);

    float largest = 1.0f;
    ExtensionFunctions::ButtonNotFunctionalFeedback(*button);
    for (int i = 0; i < 6; ++i) {
        runtime.Tick(0.02);
        largest = std::max(largest, go->transform()->localScale().x);
    }
    // Comes 0.12 s into the first pulse. Were the second to start from the swollen scale and the
    // changed colour, it would grow past 1.2 and come to rest on the wrong values.
    ExtensionFunctions::ButtonNotFunctionalFeedback(*button);  // the first pulse completes first
    for (int i = 0; i < 30; ++i) {
        runtime.Tick(0.02);
        largest = std::max(largest, go->transform()->localScale().x);
    }
    EXPECT_LE(largest, 1.2f + 1e-4f);
    // Proves that a swell was seen at all; without it the upper limit would hold for a button that
    // never moved.
    EXPECT_GT(largest, 1.1f);
    EXPECT_NEAR(go->transform()->localScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(image->color().r, 0.2f, 1e-4f);
    EXPECT_NEAR(image->color().g, 0.4f, 1e-4f);
}
