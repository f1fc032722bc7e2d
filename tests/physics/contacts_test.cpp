/*
 * Builds small scenes on the physics fixture and checks which trigger and collision hooks fire, on
 * which object, how often and in what order. Listeners append strings such as "Volume:enter:Mover"
 * to a log local to the test, bodies are moved or left to fall, and the log is compared with the
 * expected entries. Kinematic movers make crossings whose path the test dictates, while dynamic
 * boxes cover landing, sleeping and waking. Counting components replace the log where building
 * strings would disturb the measurement.
 */
#include "tests/physics/physics_fixture.h"
#include "tests/support/allocation_counter.h"

using namespace physics_test;
using Log = std::vector<std::string>;

namespace {

// Kicks away whatever tagged "Obstacle" it runs into.
class Kicker : public Component {
    ENGINE_COMPONENT(Kicker)
public:
    int hits = 0;

protected:
    void OnCollisionEnter(const Collision& collision) override {
        ++hits;
        // The ground has no body, so collision.rigidbody is null there and must be tested before
        // the push. The impulse comes to (0, 1, 5), mostly forward and a little up.
        if (collision.gameObject->CompareTag("Obstacle") && collision.rigidbody)
            collision.rigidbody->AddForce(Vector3{0, 0.2f, 1} * 5.0f, ForceMode::Impulse);
    }
};

// Destroys or deactivates the object of whatever enters it.
class Hazard : public Component {
    ENGINE_COMPONENT(Hazard)
public:
    bool deactivate = false;

protected:
    void OnTriggerEnter(Collider& other) override {
        // A collider that belongs to a body stands for the body's object, which may be a parent,
        // so the whole mover goes and not just the part that touched.
        GameObject* victim = other.attachedRigidbody() ? other.attachedRigidbody()->gameObject() : other.gameObject();
        if (deactivate)
            victim->SetActive(false);
        else
            Runtime::Current().Destroy(victim);
    }
};

// Counts contact hooks without allocating.
class ContactCounter : public Component {
    ENGINE_COMPONENT(ContactCounter)
public:
    // Plain integers, so a hook that fires inside a measured step adds no allocation of its own,
    // as appending to a log could.
    int enters = 0, exits = 0, hits = 0;

protected:
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerExit(Collider&) override { ++exits; }
    void OnCollisionEnter(const Collision&) override { ++hits; }
};

// Kinematic, so gravity and contacts do not push it and MovePosition decides where it goes.
Rigidbody* MakeMover(const char* name, Vector3 at) {
    Rigidbody* body = MakeBox(name, at, {0.5f, 0.5f, 0.5f});
    body->SetKinematic(true);
    return body;
}

void Glide(PhysicsTest&, Rigidbody* body, float fromX, float toX, int steps, Runtime& runtime) {
    for (int i = 1; i <= steps; ++i) {
        // Counting from 1 to steps skips fromX and ends on toX. From -3 to 3 in 30 steps the
        // targets are -2.8, -2.6 and so on. The target has to be set before the tick that carries
        // it out.
        body->MovePosition({fromX + (toX - fromX) * static_cast<float>(i) / static_cast<float>(steps), 0, 0});
        runtime.Tick(0.02);
    }
}

}  // namespace

class Contacts : public PhysicsTest {
protected:
    void GlideTo(Rigidbody* body, float fromX, float toX, int steps = 30) { Glide(*this, body, fromX, toX, steps, runtime); }
};

TEST_F(Contacts, TriggerEnterAndExitOncePerCrossingOnBothSides) {
    Log log;
    BoxCollider* volume = MakeStaticBox("Volume", {0, 0, 0}, {1, 2, 2}, true);
    Listen(volume->gameObject(), log);
    Rigidbody* mover = MakeMover("Mover", {-3, 0, 0});
    Listen(mover->gameObject(), log);

    // Both sides hear of a pair in the order of the colliders' ids, which
    // depend on the slots earlier tests in the process freed.
    auto key = [](ObjectId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; };
    // The index fills the upper 32 bits, so it decides first and the generation only breaks ties:
    // index 2, generation 9 sorts before index 3, generation 1.
    const bool volumeFirst = key(volume->id()) < key(mover->attachedCollider(0)->id());
    auto both = [volumeFirst](const std::string& hook) {
        Log sides{"Volume:" + hook + ":Mover", "Mover:" + hook + ":Volume"};
        if (!volumeFirst) std::swap(sides[0], sides[1]);
        return sides;
    };
    auto concat = [](std::initializer_list<Log> parts) {
        Log all;
        for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };

    // Each glide passes right through the volume, so it yields one enter and one exit. Two glides,
    // two hooks and two sides make eight entries.
    GlideTo(mover, -3, 3);
    GlideTo(mover, 3, -3);
    Run(10);  // resting outside: nothing more
    EXPECT_EQ(log, concat({both("enter"), both("exit"), both("enter"), both("exit")}));

    log.clear();
    GlideTo(mover, -3, 0);
    Run(20);  // staying inside: no repeats
    EXPECT_EQ(log, both("enter"));
}

TEST_F(Contacts, ChildCollidersReportToTheirObjectAndTheBodyObject) {
    Log log;
    BoxCollider* volume = MakeStaticBox("Volume", {0, 0, 0}, {1, 2, 2}, true);
    Listen(volume->gameObject(), log);
    // Rider carries the body but no collider of its own, so what it hears comes through the
    // colliders of its children.
    GameObject* rider = GameObject::Create("Rider");
    rider->transform()->SetPosition({-3, 0, 0});
    auto* body = rider->AddComponent<Rigidbody>();
    body->SetKinematic(true);
    Listen(rider, log);
    GameObject* board = GameObject::Create("Board", rider->transform());
    board->AddComponent<BoxCollider>()->SetSize({0.5f, 0.2f, 0.5f});
    Listen(board, log);
    GameObject* sensor = GameObject::Create("Sensor", rider->transform());
    auto* sensorCollider = sensor->AddComponent<SphereCollider>();
    sensorCollider->SetIsTrigger(true);
    sensorCollider->SetRadius(0.2f);
    Listen(sensor, log);
    EXPECT_EQ(board->GetComponent<Collider>()->attachedRigidbody(), body);
    EXPECT_EQ(sensorCollider->attachedRigidbody(), body);

    GlideTo(body, -3, 0);
    // The solid board and the carried trigger both overlap the volume.
    auto count = [&log](const std::string& entry) { return std::count(log.begin(), log.end(), entry); };
    EXPECT_EQ(count("Volume:enter:Board"), 1);
    EXPECT_EQ(count("Board:enter:Volume"), 1);
    EXPECT_EQ(count("Rider:enter:Volume"), 2) << "once for each of its colliders";
    EXPECT_EQ(count("Volume:enter:Sensor"), 1);
    EXPECT_EQ(count("Sensor:enter:Volume"), 1);
    // Six is the sum of the counts above. It rules out an exit, a repeat, and any entry between
    // Board and Sensor, which share a body.
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(Contacts, CollisionEnterOnceWithAnImpulseThatMovesTheOtherBody) {
    MakeGround();
    Rigidbody* rider = MakeBox("Rider", {0, 0.5f, 0});
    auto* kicker = rider->gameObject()->AddComponent<Kicker>();
    Rigidbody* obstacle = MakeBox("Obstacle", {0, 0.5f, 3});
    obstacle->gameObject()->SetTag("Obstacle");
    auto* obstacleLog = obstacle->gameObject()->AddComponent<ContactLog>();
    Run(30);  // both settle on the ground: one hit each with the ground
    EXPECT_EQ(kicker->hits, 1);
    ASSERT_EQ(obstacleLog->collisions.size(), 1u);
    EXPECT_EQ(obstacleLog->collisions[0].gameObject->name(), "Ground");
    EXPECT_EQ(obstacleLog->collisions[0].rigidbody, nullptr);
    EXPECT_GT(obstacleLog->collisions[0].contactCount, 0);
    EXPECT_GT(obstacleLog->collisions[0].GetContact(0).normal.y, 0.9f) << "normal points toward the receiver";

    rider->SetVelocity({0, 0, 6});
    Run(30);
    EXPECT_EQ(kicker->hits, 2);
    ASSERT_EQ(obstacleLog->collisions.size(), 2u);
    const Collision& hit = obstacleLog->collisions[1];
    EXPECT_EQ(hit.rigidbody, rider);
    EXPECT_EQ(hit.collider->gameObject(), rider->gameObject());
    // The velocity is the other body's relative to the receiver: the obstacle stands still and the
    // rider moves along +z, so z is positive.
    EXPECT_GT(hit.relativeVelocity.z, 3.0f) << "the rider came in fast";
    EXPECT_GT(hit.GetContact(0).normal.z, 0.9f) << "from the rider toward the obstacle";
    EXPECT_GT(obstacle->position().z, 3.5f) << "the kick moved the obstacle";
}

TEST_F(Contacts, DestroyingOrDeactivatingABodyMidContactEndsItsCallbacksSafely) {
    for (bool deactivate : {false, true}) {
        Log log;
        BoxCollider* volume = MakeStaticBox("Volume", {0, 0, 0}, {1, 2, 2}, true);
        volume->gameObject()->AddComponent<Hazard>()->deactivate = deactivate;
        Listen(volume->gameObject(), log);
        // Fills the same space as Volume, so the mover reaches both in one step and the hazard
        // acts while this second pair is starting.
        BoxCollider* watcher = MakeStaticBox("Watcher", {0, 0, 0}, {1, 2, 2}, true);
        Listen(watcher->gameObject(), log);
        Rigidbody* mover = MakeMover("Mover", {-3, 0, 0});
        Listen(mover->gameObject(), log);
        // The reference turns null once the object is destroyed, which the raw mover pointer
        // cannot show. The loop looks at it before each use of mover.
        Ref<GameObject> moverObject = mover->gameObject();

        for (int i = 1; i <= 30 && moverObject && moverObject->activeInHierarchy(); ++i) {
            mover->MovePosition({-3.0f + 0.1f * static_cast<float>(i), 0, 0});
            Run(1);
        }
        Run(20);
        EXPECT_EQ(moverObject == nullptr, !deactivate);
        // The hazard acts inside the first enter; nothing reaches the mover after it.
        for (const std::string& entry : log) EXPECT_EQ(entry.find("exit"), std::string::npos) << entry;
        EXPECT_LE(log.size(), 4u);
        EXPECT_GE(log.size(), 1u);

        if (deactivate) {
            // The hazard steps aside first: which of two volumes entered in
            // one step hears first follows the colliders' ids, and a hazard
            // heard first would take the mover out again.
            volume->transform()->SetPosition({10, 0, 0});
            // Lets the move take effect, so the log is cleared after anything it might cause and
            // before the mover returns.
            Run(1);
            log.clear();
            moverObject->SetActive(true);
            Run(2);
            EXPECT_EQ(std::count(log.begin(), log.end(), "Watcher:enter:Mover"), 1) << "back in the world, it enters again";
        }
        runtime.DestroyImmediate(volume->gameObject());
        runtime.DestroyImmediate(watcher->gameObject());
        if (moverObject) runtime.DestroyImmediate(moverObject.get());
    }
}

TEST_F(Contacts, DisabledCollidersLeaveTheWorldAndComeBack) {
    MeshCollider* ground = MakeGround();
    Rigidbody* box = MakeBox("Box", {0, 0.5f, 0});
    Run(20);
    Run(200);
    ASSERT_TRUE(box->IsSleeping());
    ground->SetEnabled(false);
    Run(40);
    EXPECT_LT(box->position().y, -2.0f) << "wakes and falls through a disabled ground";
    // The box is below the ground and still falling by now. It is lifted and stopped before the
    // ground returns, so it lands from above and settles at half its height, 0.5.
    box->transform()->SetPosition({0, 2, 0});
    box->SetVelocity({});
    ground->SetEnabled(true);
    Run(100);
    EXPECT_NEAR(box->position().y, 0.5f, 0.03f);
}

TEST_F(Contacts, LayerMatrixDecidesWhoCollides) {
    MeshCollider* ground = MakeGround();
    ground->gameObject()->SetLayer(9);
    Rigidbody* box = MakeBox("Box", {0, 0.5f, 0});
    box->gameObject()->SetLayer(8);
    Physics::IgnoreLayerCollision(8, 9);
    // Asked in the opposite order to the call above: the setting holds for the pair, whichever
    // layer comes first.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    Run(20);
    EXPECT_LT(box->position().y, 0.0f) << "ignored layers pass through each other";

    box->transform()->SetPosition({0, 2, 0});
    box->SetVelocity({});
    box->gameObject()->SetLayer(0);  // a layer change takes effect at the next step
    Run(100);
    EXPECT_NEAR(box->position().y, 0.5f, 0.03f);
}

TEST_F(Contacts, WarmStepsAllocateNothing) {
    MakeGround();
    for (int i = 0; i < 8; ++i) MakeBox("Resting", {static_cast<float>(i) * 2.0f - 8.0f, 0.5f, 4});
    Rigidbody* faller = MakeBox("Faller", {0, 30, -4});
    BoxCollider* volume = MakeStaticBox("Volume", {0, 0, 0}, {1, 2, 2}, true);
    auto* counter = volume->gameObject()->AddComponent<ContactCounter>();
    Rigidbody* mover = MakeMover("Mover", {-3, 0, 0});
    mover->gameObject()->AddComponent<ContactCounter>();
    Rigidbody* inside = MakeMover("Inside", {0, 0, 0});
    (void)inside;

    // Warm up: one full crossing and back, so every path has run once.
    GlideTo(mover, -3, 3);
    GlideTo(mover, 3, -3);
    const int crossings = counter->enters + counter->exits;
    testing_support::AllocationScope scope;
    for (int i = 1; i <= 60; ++i) {
        // x runs from -2.8 to 2.8 for i = 1 to 29 and jumps back to -3 at i = 30, so 60 steps
        // sweep through the volume twice. Two enters and two exits are one more than the check
        // below needs.
        const float x = -3.0f + 6.0f * static_cast<float>(i % 30) / 30.0f;
        mover->MovePosition({x, 0, 0});
        // Steps the physics world directly and not through runtime.Tick, so the scope measures the
        // physics step alone.
        world().PhysicsStep(0.02f);
    }
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_GE(counter->enters + counter->exits, crossings + 3) << "contacts kept changing during the measured steps";
    EXPECT_LT(faller->position().y, 30.0f) << "a body kept moving";
    // Eight resting boxes, the faller, the mover and the one inside make 11 bodies.
    EXPECT_GT(world().bodyCount(), 10);
}

TEST_F(Contacts, PairsOfASleepingBodyHoldUntilItWakesAndLeaves) {
    enum class Wake { Teleported, GroundDisabled, Pushed, VolumeMoved };
    for (Wake wake : {Wake::Teleported, Wake::GroundDisabled, Wake::Pushed, Wake::VolumeMoved}) {
        SCOPED_TRACE(static_cast<int>(wake));
        Log log;
        MeshCollider* ground = MakeGround();
        BoxCollider* volume = MakeStaticBox("Volume", {0, 0.5f, 0}, {3, 2, 3}, true);
        Listen(volume->gameObject(), log);
        Rigidbody* box = MakeBox("Box", {0, 0.55f, 0});
        auto* hits = box->gameObject()->AddComponent<ContactCounter>();
        Run(200);
        ASSERT_TRUE(box->IsSleeping());
        EXPECT_EQ(log, (Log{"Volume:enter:Box"}));
        EXPECT_EQ(hits->hits, 1) << "landed once";

        log.clear();
        Run(100);
        EXPECT_TRUE(box->IsSleeping());
        EXPECT_TRUE(log.empty()) << "asleep, its pairs neither end nor start again";
        EXPECT_EQ(hits->hits, 1);

        switch (wake) {
            case Wake::Teleported: box->transform()->SetPosition({10, 0.5f, 0}); break;
            case Wake::GroundDisabled: ground->SetEnabled(false); break;
            case Wake::Pushed: box->AddForce({0, 0, 8}, ForceMode::VelocityChange); break;
            case Wake::VolumeMoved: volume->transform()->SetPosition({20, 0.5f, 0}); break;
        }
        // The volume reaches from y = -0.5 to 1.5 and z = -1.5 to 1.5, so a box of half size 0.5
        // is out once its centre falls below y = -1 or slides past z = 2.
        Run(60);
        EXPECT_EQ(log, (Log{"Volume:exit:Box"}));

        runtime.DestroyImmediate(ground->gameObject());
        runtime.DestroyImmediate(volume->gameObject());
        runtime.DestroyImmediate(box->gameObject());
    }
}

// A box sliding slowly enough to count as resting falls asleep mid-slide.
// The step it falls asleep in still ran its contacts: a volume it touched
// in that very step reports it, although the box then lies still.
TEST_F(Contacts, ABodyFallingAsleepReportsWhatItTouchedInItsLastStep) {
    Physics::SetGravity({});
    // Shared by the probe and the real run: the same start gives the same path, so the positions
    // recorded for the probe hold for the second box.
    auto launch = [] {
        Rigidbody* box = MakeBox("Box", {0, 0, 0});
        box->SetVelocity({0.5f, 0, 0});  // under the sleeping speed
        return box;
    };
    // Where the box is when its last step runs its contacts.
    Rigidbody* probe = launch();
    std::vector<float> xs;
    for (int frame = 0; frame < 400 && !probe->IsSleeping(); ++frame) {
        // Recorded before the step, so the last entry is the pose from which the sleeping step
        // begins.
        xs.push_back(probe->position().x);
        Run(1);
    }
    ASSERT_TRUE(probe->IsSleeping());
    ASSERT_GE(xs.size(), 2u);
    const float lastLook = xs.back();  // the pose the sleeping step's contacts saw
    // The volume will reach 3 mm into the last pose, so a slide of more than 5 mm leaves a gap of
    // at least 2 mm at the look before.
    ASSERT_GT(lastLook - xs[xs.size() - 2], 0.005f) << "it slides until it sleeps";
    runtime.DestroyImmediate(probe->gameObject());

    Log log;
    // The volume's near face 3 mm inside the box at its last look, and
    // beyond the touching distance at the look before.
    BoxCollider* volume = MakeStaticBox("Volume", {lastLook + 0.5f - 0.003f + 1.0f, 0, 0}, {2, 2, 2}, true);
    Listen(volume->gameObject(), log);
    Rigidbody* box = launch();
    // Runs one step fewer than the probe took to fall asleep, so the next one is the step in which
    // the box does.
    for (size_t frame = 0; frame + 1 < xs.size(); ++frame) Run(1);
    EXPECT_TRUE(log.empty()) << "not touching before its last step";
    Run(1);
    ASSERT_TRUE(box->IsSleeping());
    EXPECT_EQ(log, (Log{"Volume:enter:Box"}));
    Run(50);
    EXPECT_EQ(log, (Log{"Volume:enter:Box"})) << "asleep in the volume, it stays";
}
