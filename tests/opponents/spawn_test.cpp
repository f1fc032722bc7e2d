// AIManager: opponents created from random templates at their start
// positions, running from the level's first frame.
#include <set>

#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "game/track/ai_start_trigger.h"
#include "tests/opponents/opponent_scene.h"

namespace opponents_test {
namespace {

// Spawned opponents are reached through the manager's AIList(): `roots` holds just what the scene
// loader built, so Root() and Rival() don't look there.
class Spawning : public OpponentScene {
protected:
    // Start poses along the start straight, two units apart across it.
    static json StartPositions(int count) {
        // Poses alternate sides and yaw while z grows by 6: index 0 is at (-1, 0.05, 4) turned -12
        // degrees, index 1 at (1, 0.05, 10) turned 12. The yaw differs from the track's direction
        // so that a test can tell whether a start's rotation was applied.
        json starts = json::array();
        for (int i = 0; i < count; ++i)
            starts.push_back({{"name", "Start" + std::to_string(i)},
                              {"position", Vec({i % 2 == 0 ? -1.0f : 1.0f, 0.05f, 4.0f + 6.0f * float(i)})},
                              {"rotation", json::array({0, i % 2 == 0 ? -12 : 12, 0})}});
        return starts;
    }
    // `count` is how many opponents the manager is asked for and `starts` how many poses it gets;
    // they are separate so that tests can make them disagree. The frame at the end has run by the
    // time a test reads AIList().
    void BuildManager(int count, json templates, int starts) {
        json manager = {{"name", "Opponents"},
                        {"components", json::array({{{"type", "AIManager"},
                                                     {"_aiCount", count},
                                                     {"_aiTemplates", templates},
                                                     {"_startPositions", json::array()}}})}};
        // The references go by object name, so these names must match the ones StartPositions()
        // gives.
        for (int i = 0; i < starts; ++i)
            manager["components"][0]["_startPositions"].push_back({{"ref", "Start" + std::to_string(i)}});
        json objects = StartPositions(starts);
        objects.push_back(manager);
        Build(objects);
        // An ASSERT inside Build() leaves only Build(), so its failure has to be checked here
        // before the manager is looked up.
        if (HasFatalFailure()) return;
        ai = Root("Opponents")->GetComponent<AIManager>();
        ASSERT_NE(ai, nullptr);
        Frame();
    }

    AIManager* ai = nullptr;
};

// Four starts for three opponents: a spare start must neither add an opponent nor shift the
// others, so opponent i still belongs to Start i.
TEST_F(Spawning, EachOpponentStartsAtItsPositionRunning) {
    BuildManager(3, {"Opponent", "OpponentSwift"}, 4);
    ASSERT_EQ(ai->AIList().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const AIState* opponent = ai->AIList()[static_cast<size_t>(i)].get();
        ASSERT_NE(opponent, nullptr);
        EXPECT_TRUE(opponent->IsGameRunnig());
        const Vector3 start = Root("Start" + std::to_string(i))->transform()->position();
        EXPECT_NEAR(Vector3::Distance(Body(opponent)->transform()->position(), start), 0.0f, 0.1f) << i;
        const Vector3 facing = Root("Start" + std::to_string(i))->transform()->forward();
        // A dot product of 0.9999 allows less than one degree of error. A skater left facing
        // straight along z would score cos 12° = 0.978 and fail.
        EXPECT_GT(Vector3::Dot(Skater(opponent)->transform()->forward(), facing), 0.9999f) << i;
    }
    // Ahead on the straight means further along: the start order is the progress order.
    Frames(2);
    for (int i = 1; i < 3; ++i)
        EXPECT_GT(Progress(ai->AIList()[static_cast<size_t>(i)].get())->ProgressDistance(),
                  Progress(ai->AIList()[static_cast<size_t>(i - 1)].get())->ProgressDistance());

    // Left to themselves they ride off.
    Frames(120);
    for (const auto& opponent : ai->AIList()) EXPECT_GT(Skater(opponent.get())->VelocityF(), 3.0f);
}

TEST_F(Spawning, TemplatesAreDrawnIndependentlyFromTheSeededGenerator) {
    // A seed whose three draws from two templates all land on the same one.
    uint32_t seed = 1;
    // One seed in four should fit on average, so the search ends quickly. Three equal draws from
    // two templates rule out a manager that deals each template once before repeating any.
    for (;; ++seed) {
        engine::RandomGenerator g(seed);
        const int first = g.Range(0, 2);
        if (g.Range(0, 2) == first && g.Range(0, 2) == first) break;
    }
    engine::RandomGenerator expected(seed);
    // This replaces the seed set in SetUp(). `expected` replays the same sequence, one Range(0, 2)
    // per opponent in list order, so any extra draw from the shared generator before or between
    // the manager's own would break the match.
    engine::Random::InitState(seed);
    BuildManager(3, {"Opponent", "OpponentSwift"}, 3);
    ASSERT_EQ(ai->AIList().size(), 3u);
    std::set<std::string> used;
    for (const auto& opponent : ai->AIList()) {
        const char* name = expected.Range(0, 2) == 0 ? "Opponent" : "OpponentSwift";
        EXPECT_EQ(opponent->gameObject()->name(), name);
        used.insert(std::string(opponent->gameObject()->name()));
    }
    EXPECT_EQ(used.size(), 1u);
}

// Two frames after StopAI() the bodies must be practically at rest, although they had a second to
// gather speed; StartAI() must then get the same opponents moving again.
TEST_F(Spawning, StartAndStopSwitchEveryOpponent) {
    BuildManager(2, {"Opponent"}, 2);
    Frames(60);
    ai->StopAI();
    Frames(2);
    for (const auto& opponent : ai->AIList()) {
        EXPECT_FALSE(opponent->IsGameRunnig());
        EXPECT_LT(Body(opponent.get())->velocity().magnitude(), 0.01f);
    }
    ai->StartAI();
    Frames(60);
    for (const auto& opponent : ai->AIList()) EXPECT_GT(Skater(opponent.get())->VelocityF(), 1.0f);
}

TEST_F(Spawning, AStartGateHoldsThemUntilSomethingElseRidesIn) {
    // The manager is written out here because the gate is its child and refers back to it by id.
    // The trigger box reaches 0.2 either side of z = 0 and from the ground to a height of 2, clear
    // of the starts at z = 4 and z = 10.
    json manager = {{"name", "Opponents"}, {"id", "opponents"},
                    {"components", json::array({{{"type", "AIManager"}, {"_aiCount", 2}, {"_aiTemplates", {"Opponent"}},
                                                 {"_startPositions", {{{"ref", "Start0"}}, {{"ref", "Start1"}}}}}})},
                    {"children", json::array({{{"name", "Gate"}, {"position", Vec({0, 1, 0})},
                                               {"components", json::array({
                                                   {{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {8, 2, 0.4}}},
                                                   {{"type", "AIStartTrigger"}, {"_aiManager", {{"ref", "opponents"}}}}})}}})}};
    json objects = StartPositions(2);
    objects.push_back(manager);
    Build(objects);
    ASSERT_FALSE(HasFatalFailure());
    ai = Root("Opponents")->GetComponent<AIManager>();
    auto* gate = Root("Opponents")->transform()->Find("Gate")->gameObject()->GetComponent<AIStartTrigger>();
    Frames(30);
    ASSERT_EQ(ai->AIList().size(), 2u);
    for (const auto& opponent : ai->AIList()) EXPECT_FALSE(opponent->IsGameRunnig()) << "held from the start";

    // An opponent in the gate is not the start.
    Body(ai->AIList()[0].get())->transform()->SetPosition({0, 0.5f, 0});
    // The overlap is only noticed by a physics step, and steps are longer than frames, so a single
    // frame might not contain one.
    Frames(3);
    EXPECT_FALSE(gate->Released());
    // Back to its start pose, so that the rider is alone in the gate when it arrives.
    Body(ai->AIList()[0].get())->transform()->SetPosition({-1, 0.05f, 4});

    // Anything else riding in starts them all.
    GameObject* rider = GameObject::Create("Rider");
    rider->transform()->SetPosition({0, 0.5f, -3});
    auto* body = rider->AddComponent<engine::Rigidbody>();
    // Without gravity the rider keeps its height of 0.5, inside the box. At 10 units per second it
    // covers 5 units in the 30 frames, from z = -3 through the gate to about z = 2.
    body->SetUseGravity(false);
    rider->AddComponent<engine::SphereCollider>();
    body->SetVelocity({0, 0, 10});
    Frames(30);
    EXPECT_TRUE(gate->Released());
    for (const auto& opponent : ai->AIList()) EXPECT_TRUE(opponent->IsGameRunnig());
}

TEST_F(Spawning, LevelDataFaultsAreReportedAndCreateWhatTheyCan) {
    struct Case {
        const char* what;
        int count;
        json templates;
        int starts;
        size_t created;
        const char* message;  // logged as an error; empty: nothing logged
    };
    // A count of zero or less is a valid request and logs nothing, even without templates.
    // Otherwise the manager creates what it can: three wanted with two starts gives two, and a
    // missing template leaves both opponents to the remaining one.
    const Case cases[] = {
        {"no opponents wanted", 0, json::array(), 0, 0, ""},
        {"negative count", -2, json::array({"Opponent"}), 0, 0, ""},
        {"no templates", 2, json::array(), 2, 0, "no usable opponent templates"},
        {"too few start positions", 3, json::array({"Opponent"}), 2, 2, "2 start positions for 3 opponents"},
        {"a missing template is left out", 2, json::array({"NoSuchOpponent", "Opponent"}), 2, 2, "NoSuchOpponent"},
        {"a template without an AI State", 1, json::array({"props/SpinningPickup"}), 1, 0, "has no AI State"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened before the build to catch errors from loading and spawning, and renewed for each
        // case so that one case's errors don't count in the next.
        engine::LogCapture log;
        BuildManager(c.count, c.templates, c.starts);
        EXPECT_EQ(ai->AIList().size(), c.created);
        if (*c.message) EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.message));
        else EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
        // Every case builds its own track and manager in the same runtime, so the previous set has
        // to go first. The opponents are destroyed separately because they are not in `roots`, and
        // a frame runs before the next build.
        for (const auto& opponent : ai->AIList()) runtime.Destroy(opponent->gameObject());
        for (GameObject* root : roots) runtime.Destroy(root);
        Frame();
        roots.clear();
    }
}

}  // namespace
}  // namespace opponents_test
