/*
 * Tests what the rider does on touching turn points, skill zones, coins, obstacles, the finish,
 * crash zones and near misses. Objects are described as JSON and handed to Build, and contacts
 * then come about in two ways. Volumes on the track are ridden through by stepping frames, while
 * those placed aside are reported by hand through the rider's body relay, so their effect can be
 * read at once. Results come from the rider, the level flow, the animators and the haptics
 * journal. Trigger contacts count only during a run, so StartRun has to come first.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/time.h"
#include "engine/physics/box_collider.h"
#include "engine/services/haptics.h"
#include "engine/services/sdk_journal.h"
#include "engine/ui/text.h"
#include "game/riding/coin_behavour.h"
#include "game/riding/skill_trigger.h"
#include "game/riding/trigger_point.h"
#include "tests/riding/rider_scene.h"

namespace rider_test {
namespace {

// A trigger volume across the track at `position`, with extra components.
json Zone(const char* name, const char* tag, Vector3 position, json extra = json::array()) {
    // The box is 0.4 deep along the straight. At 18 units a second and a physics step of 0.02 s
    // the rider moves 0.36, so it cannot skip the volume between two steps.
    json components = json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {8, 2, 0.4}}}});
    for (const json& c : extra) components.push_back(c);
    // The name also serves as the id, which is what a ref in another object's settings points at.
    return {{"name", name}, {"id", name}, {"tag", tag}, {"position", {position.x, position.y, position.z}},
            {"components", components}};
}
// On the straight down x = 40 toward -z, which the rider reaches from 125.
json Zone(const char* name, const char* tag, float z, json extra = json::array()) {
    return Zone(name, tag, Vector3{40.0f, 0.8f, z}, std::move(extra));
}
// High above the track: only contacts handed to the rider by hand reach it.
json Aside(const char* name, const char* tag, json extra = json::array()) {
    return Zone(name, tag, Vector3{-30.0f, 40.0f, -30.0f}, std::move(extra));
}

// The score may be a fraction, of which the rider counts the whole part only. The array form fits
// the extra argument of Zone and Aside.
json Coin(double score) { return json::array({{{"type", "CoinBehavour"}, {"_score", score}}}); }

class Contacts : public RiderScene {
protected:
    void SetUp() override {
        // The vibration setting and the journal are reached through static calls and can outlive a
        // test, so each test starts with feedback on and an empty journal.
        engine::Haptics::SetVibrationEnabled(true);
        engine::SdkJournal::Clear();
    }

    // The straight toward -z, entered at speed.
    SceneOptions OnTheStraight(json extraObjects = json::array()) const {
        SceneOptions options;
        // Just past 124.8, where the first turn's segment ends, so the rider is already on the
        // straight.
        options.initPosition = 125.0f;
        options.extraObjects = std::move(extraObjects);
        return options;
    }

    // The feedback kinds played so far, oldest first.
    static std::vector<std::string> Haptics() {
        std::vector<std::string> kinds;
        for (const engine::SdkCall& call : engine::SdkJournal::CallsOf("haptics", "haptic"))
            kinds.push_back(call.arguments.at("type").get<std::string>());
        return kinds;
    }

    // Tests ask this for coins that have been switched off, so the lookup has to reach inactive
    // objects as well.
    GameObject* Object(const char* name) const { return GameObject::Find(name); }

    // The rider's body relay reports entering the named volume.
    void Enter(const char* name) {
        GameObject* zone = Object(name);
        // A failed assert leaves only this helper; the calling test goes on without the contact.
        ASSERT_NE(zone, nullptr) << name;
        PhysicsDetection* relay = rider->rigidPhysic();
        // The handlers run inside this call, so the caller can check the outcome without running a
        // frame, wherever the volume stands.
        relay->TriggerContactHandler.Invoke(*relay, *zone->GetComponent<engine::BoxCollider>());
    }

    engine::Animator& CharacterAnimator() const { return *rider->GetComponent<AnimCharacter>()->animator(); }
    engine::Animator& BoardAnimator() const { return *rider->GetComponent<AnimCharacter>()->boardAnimator(); }
    engine::Rigidbody& Body() const { return *rider->rigidPhysic()->Body(); }
};

TEST_F(Contacts, ASegmentEndsWhereTheNextPointStartsWhateverTheOrderTheyWereCreatedIn) {
    // Describes a TriggerPoint and leaves out the link when next is null. A segment ends at the
    // distance of the point it links to, so SegA at 10, linked to SegB at 30, covers 10 to 30.
    // Without a link the start and end are equal, as for SegC at 55.
    auto point = [](float distance, int direction, const char* next) {
        json c = {{"type", "TriggerPoint"}, {"_distance", distance}, {"_wayDirection", direction},
                  {"_rotationCurve", {{0, 0}, {1, 1}}}};
        if (next) c["_nextPoint"] = {{"ref", next}};
        return json::array({c});
    };
    // Declared out of track order: the last point before the one it follows.
    Build(OnTheStraight(json::array({Aside("SegA", "Untagged", point(10, 1, "SegB")),
                                     Aside("SegC", "Untagged", point(55, 0, nullptr)),
                                     Aside("SegB", "Untagged", point(30, -1, "SegC"))})));

    struct Case {
        const char* name;
        Vector2 startEnd;
    };
    for (const Case c : {Case{"SegA", {10, 30}}, Case{"SegB", {30, 55}}, Case{"SegC", {55, 55}}}) {
        const TriggerPoint* p = Object(c.name)->GetComponent<TriggerPoint>();
        EXPECT_EQ(p->StartEndDistance(), c.startEnd) << c.name;
    }

    StartRun();
    Frame();
    Enter("SegB");
    EXPECT_EQ(rider->segmentStartEnd(), (Vector2{30, 55}));
    EXPECT_EQ(rider->direction(), Direction::Left);
    EXPECT_TRUE(Haptics().empty()) << "a turn point gives no feedback";
}

// The kind of component decides, not its place in the list. The turn point wins although it comes
// last, and the skill zone wins over the coin listed before it.
TEST_F(Contacts, OnlyTheFirstTrackComponentOfAVolumeActs) {
    // Acting on its own, this zone would raise the steering amplitude to 1.0, so the 0.7 read
    // below shows that it was passed over.
    const json skill = {{"type", "SkillTrigger"}, {"_skillIndex", -1}, {"_wayDirection", 1}};
    const json trick = {{"type", "SkillTrigger"}, {"_skillIndex", 0}};
    const json coin = {{"type", "CoinBehavour"}, {"_score", 2}};
    const json point = {{"type", "TriggerPoint"}, {"_distance", 200}, {"_wayDirection", 1}};
    Build(OnTheStraight(json::array({Aside("PointSkillCoin", "Untagged", json::array({skill, coin, point})),
                                     Aside("TrickCoin", "Untagged", json::array({coin, trick}))})));
    StartRun();
    Frame();
    const int64_t coins = flow->CurrentCoin();

    Enter("PointSkillCoin");
    EXPECT_EQ(rider->direction(), Direction::Right);
    EXPECT_EQ(rider->segmentStartEnd(), (Vector2{200, 200}));
    EXPECT_FLOAT_EQ(rider->maxTargetHorV(), 0.7f) << "the skill zone beside the point is ignored";
    EXPECT_EQ(flow->CurrentCoin(), coins);
    EXPECT_TRUE(Object("PointSkillCoin")->activeSelf()) << "nor is the coin collected";
    EXPECT_TRUE(Haptics().empty());

    Enter("TrickCoin");
    EXPECT_TRUE(CharacterAnimator().IsTriggerSet(engine::Animator::StringToHash("Kickflip")));
    EXPECT_EQ(flow->CurrentCoin(), coins) << "a skill zone's coin is never collected";
    EXPECT_EQ(Haptics(), std::vector<std::string>{"MediumImpact"});
}

// A zone's direction sets the amplitude: 1.0 for a turn either way, 0.7 for straight on. An index
// of 0 or more also plays that trick, while -1 plays none.
TEST_F(Contacts, SkillZonesSetTheSteeringAmplitudeOrPlayATrickOnBothAnimators) {
    auto zone = [](const char* name, int index, int direction) {
        return Aside(name, "Untagged",
                     json::array({{{"type", "SkillTrigger"}, {"_skillIndex", index}, {"_wayDirection", direction}}}));
    };
    Build(OnTheStraight(json::array({zone("TurnRight", -1, 1), zone("Straight", -1, 0), zone("TurnLeft", -1, -1),
                                     zone("Shuvit", 2, 1), zone("Ollie", 1, 0)})));
    StartRun();
    Frame();

    struct Case {
        const char* zone;
        float amplitude;
        const char* trick;  // fired on both animators, or none
    };
    // Straight stands before TurnLeft to bring the amplitude back to 0.7; otherwise the 1.0
    // expected there could be left over from TurnRight.
    const Case cases[] = {{"TurnRight", 1.0f, nullptr}, {"Straight", 0.7f, nullptr}, {"TurnLeft", 1.0f, nullptr},
                          {"Shuvit", 1.0f, "Shuvit"},   {"Straight", 0.7f, nullptr}, {"Ollie", 0.7f, "Ollie"}};
    size_t feedback = 0;
    for (const Case& c : cases) {
        Enter(c.zone);
        EXPECT_FLOAT_EQ(rider->maxTargetHorV(), c.amplitude) << c.zone;
        for (const char* name : {"Kickflip", "Ollie", "Shuvit"}) {
            const int id = engine::Animator::StringToHash(name);
            // The null check must come first, because a std::string cannot be built from a null
            // pointer.
            const bool fired = c.trick && std::string(c.trick) == name;
            EXPECT_EQ(CharacterAnimator().IsTriggerSet(id), fired) << c.zone << " " << name;
            EXPECT_EQ(BoardAnimator().IsTriggerSet(id), fired) << c.zone << " " << name;
        }
        // The expected count rises by one per case, so a zone that gave two impacts or none would
        // be caught.
        EXPECT_EQ(Haptics().size(), ++feedback) << c.zone;
        EXPECT_EQ(Haptics().back(), "MediumImpact");
        Frame();  // the animators consume the triggers
    }

    // In a turning zone a drag steers the animation all the way.
    Enter("TurnLeft");
    Press({540, 900});
    Frame();
    MoveTo({700, 900});
    Frame();
    EXPECT_FLOAT_EQ(rider->targetHorizontalV(), 1.0f);
}

TEST_F(Contacts, CoinsCountTheirWholePartAndEveryThirdCoinTotalGivesASoftImpact) {
    Build(OnTheStraight(json::array({Aside("CoinA", "Untagged", Coin(2)), Aside("CoinB", "Untagged", Coin(2)),
                                     Aside("CoinC", "Untagged", Coin(2.9)), Aside("CoinD", "Untagged", Coin(0.99)),
                                     Aside("CoinE", "Untagged", Coin(2))})));
    // From 4 the totals run 6, 8, 10, 10, 12. The 2.9 coin adds 2 and the 0.99 coin adds nothing,
    // though both vanish. The soft impact comes at 6 and 12, the totals that divide by three.
    flow->SetCurrentCoin(4);
    Enter("CoinA");  // behind the menu the rider ignores what it touches
    EXPECT_EQ(flow->CurrentCoin(), 4);
    EXPECT_TRUE(Object("CoinA")->activeSelf());
    StartRun();
    Frame();
    engine::ParticleSystem* pickup = Find("Player/PickupParticle")->GetComponent<engine::ParticleSystem>();
    ASSERT_NE(pickup, nullptr);

    struct Case {
        const char* coin;
        int64_t total;
        bool softImpact;
    };
    for (const Case c : {Case{"CoinA", 6, true}, Case{"CoinB", 8, false}, Case{"CoinC", 10, false},
                         Case{"CoinD", 10, false}, Case{"CoinE", 12, true}}) {
        // Cleared for each coin, so the list compared below holds this coin's feedback alone.
        engine::SdkJournal::Clear();
        Enter(c.coin);
        EXPECT_EQ(flow->CurrentCoin(), c.total) << c.coin;
        EXPECT_EQ(Haptics(), c.softImpact ? std::vector<std::string>{"SoftImpact"} : std::vector<std::string>{})
            << c.coin;
        EXPECT_FALSE(Object(c.coin)->activeSelf()) << c.coin;
        EXPECT_TRUE(pickup->isPlaying()) << c.coin;
        EXPECT_NEAR(pickup->time(), 0.0f, 1e-6f) << "the burst starts over for " << c.coin;
        // These frames move the burst on from zero. Without them the next coin could not show that
        // it restarts a burst already playing.
        Frames(3);
    }
}

TEST_F(Contacts, ALineOfCoinsOnTheTrackIsCollectedOnceEach) {
    Build(OnTheStraight(json::array({Zone("Coin1", "Untagged", 55.0f, Coin(2)), Zone("Coin2", "Untagged", 52.0f, Coin(2)),
                                     Zone("Coin3", "Untagged", 49.0f, Coin(2))})));
    const int64_t before = flow->CurrentCoin();
    StartRun();
    Frames(150);
    // The rider moves toward falling z, so this confirms that it has passed the last coin at 49
    // before the total is judged. A volume counted twice would give more than 6.
    ASSERT_LT(Body().position().z, 45.0f);
    EXPECT_EQ(flow->CurrentCoin(), before + 6);
    for (const char* coin : {"Coin1", "Coin2", "Coin3"}) EXPECT_FALSE(Object(coin)->activeSelf()) << coin;
    EXPECT_TRUE(flow->IsContinue());
}

TEST_F(Contacts, AnObstacleInTheWayIsKickedAlongTheRidersHeadingAndTheRunGoesOn) {
    json obstacle = {{"name", "Crate"},
                     {"tag", "Obstacle"},
                     {"position", {40, 0.5, 50}},
                     {"components",
                      {{{"type", "BoxCollider"}, {"size", {0.6, 0.6, 0.6}}}, {{"type", "Rigidbody"}, {"mass", 2}}}}};
    Build(OnTheStraight(json::array({obstacle})));
    engine::Rigidbody* crate = Object("Crate")->GetComponent<engine::Rigidbody>();
    StartRun();
    bool kicked = false;
    for (int i = 0; i < 150 && !kicked; ++i) {
        Frame();
        // A kick of 5 on a mass of 2 adds 2.5 along the heading, so a speed beyond -1 marks it
        // clearly. The loop stops there, before the crate can slow down.
        kicked = crate->velocity().z < -1.0f;
    }
    ASSERT_TRUE(kicked) << "the crate never flew";
    EXPECT_GT(crate->velocity().y, 0.0f) << "kicked upward as well";
    const std::vector<std::string> feedback = Haptics();
    EXPECT_GE(std::count(feedback.begin(), feedback.end(), "MediumImpact"), 1);
    EXPECT_EQ(std::count(feedback.begin(), feedback.end(), "Failure"), 0);
    // Half a second more gives a failure set off by the crate time to show.
    Frames(30);
    EXPECT_TRUE(flow->IsContinue());
    EXPECT_FALSE(rider->isFail());
    EXPECT_TRUE(rider->IsGameRunnig());
}

TEST_F(Contacts, TheKickIsFiveTimesTheHeadingPlusALiftWhetherOrNotTheRiderRuns) {
    json crate = {{"name", "Crate"},
                  {"tag", "Obstacle"},
                  {"position", {-30, 40, -30}},
                  {"components", {{{"type", "BoxCollider"}}, {{"type", "Rigidbody"}, {"mass", 2}}}}};
    json wall = {{"name", "Wall"}, {"tag", "Obstacle"}, {"position", {-40, 40, -30}},
                 {"components", {{{"type", "BoxCollider"}}}}};
    json box = {{"name", "Box"}, {"position", {-50, 40, -30}},
                {"components", {{{"type", "BoxCollider"}}, {{"type", "Rigidbody"}, {"mass", 2}}}}};
    Build(OnTheStraight(json::array({crate, wall, box})));  // not running: the level is at its menu
    PhysicsDetection* relay = rider->rigidPhysic();
    // Fills in a collision by hand and sends it through the relay. Wall has no Rigidbody, so the
    // rider must cope with a contact that has nothing to push.
    auto hit = [&](const char* name) {
        engine::Collision collision;
        collision.gameObject = Object(name);
        collision.collider = collision.gameObject->GetComponent<engine::BoxCollider>();
        collision.rigidbody = collision.gameObject->GetComponent<engine::Rigidbody>();
        relay->CollisionContactHandler.Invoke(*relay, collision);
    };

    // Without the climb of 7 the velocity is (3, 0, -4), of length 5, which gives the heading.
    // Five times the heading plus a lift of 1 is the impulse (3, 1, -4), and a mass of 2 halves
    // it.
    Body().SetVelocity({3.0f, 7.0f, -4.0f});  // heading (0.6, 0, -0.8), whatever the climb
    const Vector3 before = Object("Crate")->GetComponent<engine::Rigidbody>()->velocity();
    hit("Crate");
    // No frame runs between the two readings, so gravity has no part in the difference.
    const Vector3 kick = Object("Crate")->GetComponent<engine::Rigidbody>()->velocity() - before;
    EXPECT_NEAR(kick.x, 1.5f, 1e-4f);  // (3, 1, -4) over a mass of 2
    EXPECT_NEAR(kick.y, 0.5f, 1e-4f);
    EXPECT_NEAR(kick.z, -2.0f, 1e-4f);
    EXPECT_EQ(Haptics(), std::vector<std::string>{"MediumImpact"});

    hit("Wall");  // no body to push: the feedback alone
    EXPECT_EQ(Haptics().size(), 2u);
    hit("Box");  // not an obstacle
    EXPECT_EQ(Object("Box")->GetComponent<engine::Rigidbody>()->velocity(), Vector3::zero());
    EXPECT_EQ(Haptics().size(), 2u);
}

TEST_F(Contacts, ACoinAtTheFinishCountsItsWholeCoinsThenEndsTheLevelAndALaterCrashDoesNothing) {
    // The rider meets the volumes in the order 45, 44, 43. The finish must end the level at once,
    // so that the coin and the crash zone a unit or two later find the run already over.
    Build(OnTheStraight(json::array({Zone("FinishCoin", "Finish", 45.0f, Coin(2.9)), Zone("LateCoin", "Untagged", 44.0f, Coin(5)),
                                     Zone("CrashZone", "Crash", 43.0f)})));
    const int64_t coinsBefore = flow->CurrentCoin();
    StartRun();
    Frames(90);  // past the finish and, before the rider stops, into the crash zone

    // The crash box reaches only 0.2 beyond its centre, so being 0.5 past it means the rider
    // really met it. Otherwise the absence of a failure would prove nothing.
    ASSERT_LT(Body().position().z, 43.0f - 0.5f);  // went through the crash zone
    EXPECT_EQ(flow->CurrentCoin(), coinsBefore + 2) << "a coin past the finish is not counted";
    EXPECT_FALSE(Object("FinishCoin")->activeSelf());
    EXPECT_TRUE(Object("LateCoin")->activeSelf());
    EXPECT_FALSE(flow->IsContinue());
    EXPECT_EQ(flow->outcome(), LevelManager::Outcome::Completed);
    EXPECT_TRUE(rider->GetComponent<AnimCharacter>()->isIdle());
    EXPECT_FALSE(rider->isFail());
    // A crash would have made the body kinematic and released the pelvis, so this and the pelvis
    // check below rule out a ragdoll.
    EXPECT_FALSE(Body().isKinematic());
    const std::vector<std::string> feedback = Haptics();
    EXPECT_EQ(std::count(feedback.begin(), feedback.end(), "Success"), 1);
    EXPECT_EQ(std::count(feedback.begin(), feedback.end(), "Failure"), 0);
    EXPECT_TRUE(Find("Player/Model/Pelvis")->GetComponent<engine::Rigidbody>()->isKinematic()) << "no ragdoll";
}

TEST_F(Contacts, ACrashZoneTurnsTheRiderIntoARagdollAndFailsTheLevelAtOnce) {
    Build(OnTheStraight(json::array({Zone("CrashZone", "Crash", 50.0f)})));
    engine::Rigidbody* pelvis = Find("Player/Model/Pelvis")->GetComponent<engine::Rigidbody>();
    StartRun();
    int frames = 0;
    // The frame limit ends the loop if the zone is missed, and the assert after it then reports
    // that.
    while (flow->IsContinue() && frames < 150) {
        Frame();
        ++frames;
    }
    ASSERT_FALSE(flow->IsContinue()) << "never reached the crash zone";
    EXPECT_EQ(flow->outcome(), LevelManager::Outcome::Failed);
    EXPECT_TRUE(rider->isFail());
    EXPECT_FALSE(rider->IsGameRunnig()) << "a failure stops the rider at once";
    // The rider's own body is frozen and the pelvis takes over: it is released to the physics, and
    // the camera follows and looks at it, since the frozen body no longer moves.
    EXPECT_TRUE(Body().isKinematic());
    EXPECT_EQ(rider->followCamera()->m_LookAt.get(), pelvis->transform());
    EXPECT_EQ(rider->followCamera()->m_Follow.get(), pelvis->transform());
    EXPECT_FALSE(pelvis->isKinematic());
    EXPECT_FALSE(CharacterAnimator().enabled());
    engine::ParticleSystem* hit = Find("Player/HitParticle")->GetComponent<engine::ParticleSystem>();
    EXPECT_TRUE(hit->isPlaying());
    EXPECT_LT((hit->transform()->position() - (rider->transform()->position() + Vector3{0, 0.6f, 0})).magnitude(), 0.5f);
    EXPECT_EQ(Haptics(), std::vector<std::string>{"Failure"});

    // The run has ended: nothing more happens, whatever the rider meets.
    const float stoppedAt = Body().position().z;
    Frames(60);
    EXPECT_NEAR(Body().position().z, stoppedAt, 1e-3f);
    EXPECT_EQ(Haptics(), std::vector<std::string>{"Failure"});
}

TEST_F(Contacts, ACrashPushesTheRagdollAwayFromTheZoneAcrossTheGround) {
    // The zone is built far aside and moved next to the rider only after the start, when the
    // rider's position is known.
    Build(OnTheStraight(json::array({Aside("Crash", "Crash")})));
    StartRun();
    Frame();
    // The zone 5 units behind the rider along x and z (3, 4) and 5 above: the push is level, away from it.
    Object("Crash")->transform()->SetPosition(rider->transform()->position() + Vector3{3.0f, 5.0f, 4.0f});
    engine::Rigidbody* pelvis = Find("Player/Model/Pelvis")->GetComponent<engine::Rigidbody>();
    Enter("Crash");
    // Level and away from the zone is (-3, 0, -4) / 5 = (-0.6, 0, -0.8). Adding up gives (-0.6, 1,
    // -0.8), times 50 is (-30, 50, -40), and a mass of 10 leaves (-3, 5, -4). It is read before a
    // frame can add gravity.
    const Vector3 push = pelvis->velocity();  // from rest: (direction + up) × 50 over a mass of 10
    EXPECT_NEAR(push.x, -3.0f, 1e-3f);
    EXPECT_NEAR(push.y, 5.0f, 1e-3f);
    EXPECT_NEAR(push.z, -4.0f, 1e-3f);
    EXPECT_TRUE(rider->isFail());
}

class NearMisses : public Contacts {
protected:
    SceneOptions WithLabel(json extraObjects) const {
        SceneOptions options = OnTheStraight(std::move(extraObjects));
        // The label starts disabled, so finding it enabled means that a near miss did it. The
        // rider reaches it through the ref to its id.
        options.extraObjects.push_back(json{{"name", "NearLabel"}, {"id", "NearLabel"},
                                            {"components", {{{"type", "Text"}, {"enabled", false}}}}});
        options.riderSettings["_textGUI"] = {{"ref", "NearLabel"}};
        return options;
    }
    engine::Text& Label() const { return *Object("NearLabel")->GetComponent<engine::Text>(); }
};

// Each near miss runs its own two-second routine, and a second one does not extend the first, so
// the label still goes at 2.0 s after NearB at 1.5 s. Frames last 1/60 s: 90 of them make 1.5 s
// and 119 make 1.983 s.
TEST_F(NearMisses, EachShowsTheLabelForTwoSecondsAndTheFirstToEndHidesIt) {
    Build(WithLabel(json::array({Aside("NearA", "Near"), Aside("NearB", "Near")})));
    StartRun();
    Frame();
    ASSERT_FALSE(Label().enabled());
    const int64_t coins = flow->CurrentCoin();

    Enter("NearA");  // t = 0
    EXPECT_TRUE(Label().enabled());
    Frames(90);
    EXPECT_TRUE(Label().enabled());
    Enter("NearB");  // t = 1.5
    Frames(29);      // t = 1.983
    EXPECT_TRUE(Label().enabled());
    Frames(2);  // t = 2.017: the first routine hides it
    EXPECT_FALSE(Label().enabled());
    Frames(60);  // t = 3.017: the second near miss does not bring it back
    EXPECT_FALSE(Label().enabled());

    // The second routine still runs: it hides the label at 3.5 s.
    Label().SetEnabled(true);
    Frames(27);  // t = 3.467
    EXPECT_TRUE(Label().enabled());
    Frames(2);  // t = 3.5
    EXPECT_FALSE(Label().enabled());
    EXPECT_EQ(flow->CurrentCoin(), coins) << "a near miss earns nothing";
    EXPECT_TRUE(Haptics().empty());

    // Two seconds of game time: in slow motion the label stays up longer.
    engine::Time::SetTimeScale(0.5f);
    Enter("NearA");
    // At half speed a frame adds 1/120 s, so 235 frames make 1.958 s and the six after them pass
    // the two seconds at 2.008 s.
    Frames(235);  // 1.96 s of game time
    EXPECT_TRUE(Label().enabled());
    Frames(6);
    EXPECT_FALSE(Label().enabled());
}

TEST_F(NearMisses, RidingThroughTwoZonesGivesOneCalloutEach) {
    // About 1.5 s apart at full speed (18 units a second).
    Build(WithLabel(json::array({Zone("NearA", "Near", 52.0f), Zone("NearB", "Near", 25.0f)})));
    std::vector<std::string> callouts;
    std::vector<double> at;
    PhysicsDetection* relay = rider->rigidPhysic();
    // This handler runs beside the rider's own and notes each near zone entered, so a zone
    // reported twice would make the list too long.
    relay->TriggerContactHandler.Subscribe([&](PhysicsDetection& sender, engine::Collider& other) {
        EXPECT_EQ(&sender, relay);
        if (other.gameObject()->CompareTag("Near")) {
            callouts.push_back(std::string(other.gameObject()->name()));
            at.push_back(runtime.time().time);
        }
    });
    StartRun();
    std::vector<bool> shown;
    for (int i = 0; i < 360; ++i) {
        Frame();
        shown.push_back(Label().enabled());
    }
    ASSERT_EQ(callouts, (std::vector<std::string>{"NearA", "NearB"}));
    EXPECT_NEAR(at[1] - at[0], 1.5, 0.25);
    // Shown from the first for two seconds, then hidden for good.
    const auto first = std::find(shown.begin(), shown.end(), true);
    ASSERT_NE(first, shown.end());
    const auto hidden = std::find(first, shown.end(), false);
    // Two seconds at 60 frames a second, give or take one frame. The second zone is entered while
    // the label is still up, so it neither restarts the time nor brings the label back.
    EXPECT_NEAR(std::distance(first, hidden), 120, 1);
    EXPECT_EQ(std::find(hidden, shown.end(), true), shown.end());
}

}  // namespace
}  // namespace rider_test
