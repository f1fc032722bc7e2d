/*
 * Steps small scenes through the physics world and checks how bodies answer to gravity, forces,
 * moves, kinematic switches, frozen axes, teleports and parents. The tests build a scene with the
 * fixture's helpers, let a number of steps pass and compare poses and velocities with values
 * worked out for a step of 0.02 seconds. Where a body needs a new target every step, Slider
 * supplies it from FixedUpdate; elsewhere the test itself sets the target and then runs a step.
 */
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/capsule_collider.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {

// Moves its body by a fixed horizontal step every physics step, leaving y to physics.
class Slider : public Component {
    ENGINE_COMPONENT(Slider)
public:
    // The y part is ignored by FixedUpdate.
    Vector3 stepDelta{};
    // The target of the latest FixedUpdate, kept so that a test can compare it with where the body
    // ended up.
    Vector3 lastTarget{};

protected:
    void FixedUpdate() override {
        auto* body = GetComponent<Rigidbody>();
        // The next target starts from where the body really is, not from the last target, so
        // ground lost to friction is not made up later.
        const Vector3 p = body->position();
        // Passing the body's own y asks for no vertical move, which leaves falling and ground
        // contact to the simulation.
        lastTarget = {p.x + stepDelta.x, p.y, p.z + stepDelta.z};
        body->MovePosition(lastTarget);
    }
};

}  // namespace

TEST_F(PhysicsTest, BoxFallsOntoStaticMeshRestsAndSleeps) {
    MakeGround();
    Rigidbody* box = MakeBox("Box", {0, 3, 0});
    Run(25);
    // 25 steps are 0.5 seconds, in which free fall covers 0.5 * 9.81 * 0.25 = 1.23 units. With 0.2
    // of slack the box must be below about 1.97.
    EXPECT_LT(box->transform()->position().y, 3.0f - 0.5f * 9.81f * 0.25f + 0.2f) << "falls under gravity";
    Run(150);
    const Vector3 p = box->transform()->position();
    EXPECT_NEAR(p.y, 0.5f, 0.03f) << "rests on the ground, half its height up";
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_LT(box->velocity().magnitude(), 0.05f);
    EXPECT_EQ(box->position(), p) << "scene object follows the body";
    Run(200);
    EXPECT_TRUE(box->IsSleeping());

    box->AddForce({0, 5, 0}, ForceMode::VelocityChange);
    EXPECT_FALSE(box->IsSleeping()) << "a push wakes it";
    Run(5);
    // Five steps at 5 units per second give 0.5, less about 0.06 for gravity, so the box should be
    // near 0.94 and clearly off the ground.
    EXPECT_GT(box->transform()->position().y, 0.6f);
}

TEST_F(PhysicsTest, KinematicSwitchFreezesTheBodyAndSwitchingBackResumesGravity) {
    Rigidbody* box = MakeBox("Box", {0, 10, 0});
    Run(20);
    box->SetKinematic(true);
    // Read right after the switch with no step between, so the fall speed gathered over 20 steps
    // may not carry the box even one step further.
    const float frozenAt = box->transform()->position().y;
    Run(50);
    EXPECT_FLOAT_EQ(box->transform()->position().y, frozenAt);
    EXPECT_EQ(box->velocity(), Vector3{});
    box->AddForce({0, 100, 0}, ForceMode::Impulse);
    Run(5);
    EXPECT_FLOAT_EQ(box->transform()->position().y, frozenAt) << "forces do not move a kinematic body";

    box->SetKinematic(false);
    EXPECT_EQ(box->velocity(), Vector3{}) << "handed back at rest";
    Run(10);
    EXPECT_LT(box->transform()->position().y, frozenAt - 0.1f);
    // Ten steps from rest give 9.81 * 0.2 = 1.96 downwards. A larger speed would mean that the one
    // from before the switch had come back.
    EXPECT_NEAR(box->velocity().y, -9.81f * 0.2f, 0.05f);
}

TEST_F(PhysicsTest, MovePositionOnADynamicBodyArrivesAcrossGravityWhileGravityKeepsActingOnY) {
    Rigidbody* body = MakeBox("Rider", {0, 20, 0});
    auto* slider = body->gameObject()->AddComponent<Slider>();
    slider->stepDelta = {0.18f, 0, 0.02f};
    Run(1);  // Start runs after the first step; the slider drives from the next one
    const float startY = body->position().y;
    const float startVy = body->velocity().y;
    const Vector3 start = body->position();
    const int steps = 50;
    Run(steps);
    const Vector3 p = body->position();
    EXPECT_NEAR(p.x, slider->lastTarget.x, 1e-4f) << "arrives at the target each step";
    EXPECT_NEAR(p.z, slider->lastTarget.z, 1e-4f);
    EXPECT_NEAR(p.x - start.x, 0.18f * steps, 1e-3f);
    // Free fall over one second, as if nothing moved it sideways (Bullet's
    // integrator takes the new velocity for each step's move).
    const float dt = 0.02f;
    EXPECT_NEAR(body->velocity().y - startVy, -9.81f * steps * dt, 1e-3f);
    // Because velocity changes before the move, step k falls by k * g * dt * dt, and n steps add
    // up to g * dt * dt * n * (n + 1) / 2. For 50 steps that is 5.00 units, where the continuous
    // formula would give 4.905. The speed the body already had at the start is added separately.
    EXPECT_NEAR(startY - p.y, -startVy * steps * dt + 9.81f * dt * dt * steps * (steps + 1) / 2.0f, 1e-3f);
    EXPECT_NEAR(body->velocity().x, 0.18f / 0.02f, 1e-3f) << "the imposed motion reads as velocity";
}

TEST_F(PhysicsTest, MovePositionAlongTheGroundStaysOnIt) {
    MakeGround(100.0f);
    GameObject* rider = GameObject::Create("Rider");
    rider->transform()->SetPosition({0, 0.5f, 0});
    // Half of the height is 0.5, so the capsule starts just touching the ground and has no fall to
    // settle first.
    rider->AddComponent<CapsuleCollider>()->SetHeight(1.0f);
    auto* body = rider->AddComponent<Rigidbody>();
    body->SetConstraints(RigidbodyConstraints::FreezeRotation);
    auto* slider = rider->AddComponent<Slider>();
    // 9 units per second, which is 0.18 a step.
    slider->stepDelta = {0, 0, 9.0f * 0.02f};
    Run(200);
    const Vector3 p = body->position();
    EXPECT_NEAR(p.y, 0.5f, 0.05f) << "ground contact holds it up, gravity holds it down";
    // The slider misses the first of the 200 steps, so 199 moves of 0.18 would reach 35.8. The
    // bound allows friction to cost 0.01 a step, which makes it 33.8.
    EXPECT_GT(p.z, 0.17f * 199) << "friction may hold it back a little, never much";
    EXPECT_NEAR(p.z, slider->lastTarget.z, 0.02f);
    // Compared exactly, since a frozen axis must not turn even by a rounding error.
    EXPECT_EQ(body->rotation().w, 1.0f) << "frozen rotation stays upright";
}

TEST_F(PhysicsTest, KinematicMovePositionCarriesTheBodyAndPushesWhatItMeets) {
    // Without gravity the boxes stay level with nothing under them, and contact is all that can
    // move the crate.
    Physics::SetGravity({});
    Rigidbody* pusher = MakeBox("Pusher", {0, 0, 0});
    pusher->SetKinematic(true);
    // The boxes are one unit wide, so the gap between them is 1 and closes after 20 of the 40
    // moves.
    Rigidbody* crate = MakeBox("Crate", {2.0f, 0, 0});
    for (int i = 1; i <= 40; ++i) {
        pusher->MovePosition({0.05f * static_cast<float>(i), 0, 0});
        Run(1);
        // Checked on every step, because the kinematic body must reach its target even while the
        // crate is in the way.
        EXPECT_NEAR(pusher->transform()->position().x, 0.05f * static_cast<float>(i), 1e-5f);
    }
    EXPECT_NEAR(pusher->velocity().x, 0.05f / 0.02f, 1e-3f);
    // The pusher ends at x = 2 with its front face at 2.5. A crate that is not overlapped then has
    // its centre at about 3, beyond the 2.5 asked for.
    EXPECT_GT(crate->position().x, 2.0f + 0.5f) << "the crate is pushed ahead";
    EXPECT_GT(crate->velocity().x, 0.5f);
}

// Turned by moves it spins; placed by its scene object after that, it is
// still, and reads so between steps although the world works the spin of
// placed bodies out only when asked.
TEST_F(PhysicsTest, AKinematicBodyPlacedAfterBeingTurnedReadsNoSpin) {
    Physics::SetGravity({});
    Rigidbody* paddle = MakeBox("Paddle", {0, 0, 0});
    paddle->SetKinematic(true);
    for (int i = 1; i <= 5; ++i) {
        paddle->MoveRotation(Quaternion::Euler({0, 10.0f * static_cast<float>(i), 0}));
        Run(1);
    }
    // 10 degrees in 0.02 seconds is about 8.7 radians per second, far above the bound.
    EXPECT_GT(paddle->angularVelocity().magnitude(), 1.0f);
    for (int i = 1; i <= 3; ++i) {
        // Goes on turning from the 50 degrees reached above, by 7 a step, but through the
        // transform. A spin derived from that change of pose would be about 6.1 radians per second
        // and fail the exact zeros below.
        paddle->transform()->SetPositionAndRotation({0.1f * static_cast<float>(i), 0, 0},
                                                    Quaternion::Euler({0, 50.0f + 7.0f * static_cast<float>(i), 0}));
        Run(1);
        const Vector3 spin = paddle->angularVelocity();
        EXPECT_EQ(spin.x, 0.0f);
        EXPECT_EQ(spin.y, 0.0f);
        EXPECT_EQ(spin.z, 0.0f);
        EXPECT_EQ(paddle->velocity().sqrMagnitude(), 0.0f);
    }
}

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
    // Impulse divides by the mass, 4 / 2 = 2, and VelocityChange does not, so it gives 4. The
    // other two act over the length of the step: Force gives 100 / 2 * 0.02 = 1, and Acceleration
    // 100 * 0.02 = 2 for mass 2 and mass 8 alike.
    struct Case {
        ForceMode mode;
        float mass;
        Vector3 push;
        float expectedVx;  // after one step
    } cases[] = {
        {ForceMode::Impulse, 2.0f, {4, 0, 0}, 2.0f},
        {ForceMode::VelocityChange, 2.0f, {4, 0, 0}, 4.0f},
        {ForceMode::Force, 2.0f, {100, 0, 0}, 100.0f / 2.0f * 0.02f},
        {ForceMode::Acceleration, 2.0f, {100, 0, 0}, 100.0f * 0.02f},
        {ForceMode::Acceleration, 8.0f, {100, 0, 0}, 100.0f * 0.02f},
    };
    for (const Case& c : cases) {
        Rigidbody* body = MakeBox("Body", {0, 0, 0}, {1, 1, 1}, c.mass);
        body->SetUseGravity(false);
        body->AddForce(c.push, c.mode);
        // These two modes must show in the velocity before any step has run; for the others
        // nothing is claimed until after the step.
        if (c.mode == ForceMode::Impulse || c.mode == ForceMode::VelocityChange) {
            EXPECT_FLOAT_EQ(body->velocity().x, c.expectedVx) << "immediate, mode " << static_cast<int>(c.mode);
        }
        world().PhysicsStep(0.02f);
        EXPECT_NEAR(body->velocity().x, c.expectedVx, 1e-4f) << "mode " << static_cast<int>(c.mode);
        // A push that stayed on would double the result here, in the Force row from 1 to 2.
        world().PhysicsStep(0.02f);
        EXPECT_NEAR(body->velocity().x, c.expectedVx, 1e-4f) << "forces last one step, mode " << static_cast<int>(c.mode);
        // The next case puts its body in the same place, so this one has to be gone at once or the
        // two would overlap and push each other.
        runtime.DestroyImmediate(body->gameObject());
    }
}

TEST_F(PhysicsTest, FrozenRotationAxesIgnoreTorque) {
    Rigidbody* body = MakeBox("Body", {0, 0, 0});
    body->SetUseGravity(false);
    // Without drag the spin about y is still the full 5 after the step.
    body->SetAngularDrag(0.0f);
    // Y stays free, so one torque about all three axes tests the frozen axes and the free one
    // together.
    body->SetConstraints(RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
    body->AddTorque({5, 5, 5}, ForceMode::VelocityChange);
    world().PhysicsStep(0.02f);
    const Vector3 w = body->angularVelocity();
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.z, 0.0f);
    EXPECT_NEAR(w.y, 5.0f, 1e-3f);
}

TEST_F(PhysicsTest, MovingTheSceneObjectTeleportsTheBodyAndKeepsItsVelocity) {
    Rigidbody* body = MakeBox("Body", {0, 0, 0});
    body->SetUseGravity(false);
    body->SetVelocity({1, 0, 0});
    Run(1);
    body->transform()->SetPosition({10, 5, 0});
    Run(1);
    // The step after the teleport starts at 10 and adds 1 * 0.02, which shows that the new pose is
    // taken over before the body moves.
    EXPECT_NEAR(body->position().x, 10.0f + 0.02f, 1e-4f);
    EXPECT_NEAR(body->position().y, 5.0f, 1e-5f);
    EXPECT_NEAR(body->velocity().x, 1.0f, 1e-5f);
}

TEST_F(PhysicsTest, ChildBodiesFollowTheirOwnSimulationUnderAMovingParent) {
    Physics::SetGravity({});
    Rigidbody* parent = MakeBox("Parent", {0, 0, 0});
    GameObject* child = GameObject::Create("Child", parent->transform());
    // The child hangs 3 units above the parent, far enough that the two never touch and each moves
    // by its own velocity alone.
    child->transform()->SetLocalPosition({0, 3, 0});
    child->AddComponent<SphereCollider>();
    auto* childBody = child->AddComponent<Rigidbody>();
    parent->SetVelocity({1, 0, 0});
    childBody->SetVelocity({0, 0, 2});
    // 50 steps make one second, so the distances below equal the speeds set above.
    Run(50);
    EXPECT_NEAR(parent->transform()->position().x, 1.0f, 1e-3f);
    const Vector3 c = child->transform()->position();
    EXPECT_NEAR(c.x, 0.0f, 1e-3f) << "a body's world pose does not inherit its parent's motion";
    EXPECT_NEAR(c.y, 3.0f, 1e-3f);
    EXPECT_NEAR(c.z, 2.0f, 1e-3f);
}

TEST_F(PhysicsTest, BadValuesAreReportedAndIgnored) {
    // Must exist before the bad values are set, since the messages are looked up only at the end
    // of the test.
    LogCapture capture;
    Rigidbody* body = MakeBox("Body", {0, 0, 0});
    body->SetMass(-1.0f);
    EXPECT_EQ(body->mass(), 1.0f);
    body->SetVelocity({NAN, 0, 0});
    EXPECT_EQ(body->velocity(), Vector3{});
    body->MovePosition({0, INFINITY, 0});
    // The step would carry an infinite target into the position if MovePosition had accepted it.
    Run(1);
    EXPECT_TRUE(std::isfinite(body->position().y));

    GameObject* broken = GameObject::Create("BrokenMesh");
    auto* mesh = broken->AddComponent<MeshCollider>();
    // With two vertices the valid indices are 0 and 1, so the third index, 2, points past the end.
    mesh->SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
    EXPECT_FALSE(mesh->inWorld());
    // The vertices are enough now, but two indices make no triangle.
    mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1});
    EXPECT_FALSE(mesh->inWorld());

    EXPECT_TRUE(capture.Contains(LogLevel::Error, "MeshCollider on \"BrokenMesh\": index 2 is 2"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "do not make whole triangles"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Rigidbody on \"Body\": mass"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "velocity is not a finite vector"));
}

TEST_F(PhysicsTest, AddingAndRemovingABodyMovesItsCollidersBetweenBodyAndStatic) {
    MakeGround();
    BoxCollider* base = MakeStaticBox("Base", {0, 0.5f, 0}, {1, 1, 1});
    EXPECT_EQ(base->attachedRigidbody(), nullptr);
    auto* body = base->gameObject()->AddComponent<Rigidbody>();
    EXPECT_EQ(base->attachedRigidbody(), body) << "a new body takes over the colliders below it";
    // Raised through the transform, so that coming back down to 0.5 can only be the work of the
    // new body.
    base->transform()->SetPosition({0, 3, 0});
    Run(100);
    EXPECT_NEAR(base->transform()->position().y, 0.5f, 0.03f) << "and it simulates them";

    runtime.Destroy(body);
    // A step passes between Destroy and the checks; the removal is not expected to show at once.
    Run(1);
    EXPECT_TRUE(base->inWorld());
    EXPECT_EQ(base->attachedRigidbody(), nullptr) << "without its body the collider is static";
    Rigidbody* top = MakeBox("Top", {0, 3, 0});
    Run(150);
    // The base reaches from 0 to 1, so a unit box on it has its centre at 1.5. Had the collider
    // gone with its body, the box would lie on the ground at 0.5.
    EXPECT_NEAR(top->position().y, 1.5f, 0.03f) << "lands on the now static base";
    EXPECT_NEAR(base->transform()->position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, AStaticMovedThroughItsParentIsFollowedAndWakesWhatRestsOnIt) {
    GameObject* stage = GameObject::Create("Stage");
    // The top face is at -0.5 + 0.5 = 0, so the box rests with its centre at 0.5.
    BoxCollider* floor = MakeStaticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    floor->transform()->SetParent(stage->transform());
    Rigidbody* box = MakeBox("Box", {0, 1, 0});
    Run(400);
    ASSERT_TRUE(box->IsSleeping()) << "a body resting on a static settles";
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);

    // Only the parent moves; the static's own local pose stays.
    stage->transform()->SetPosition({0, -3, 0});
    Run(1);
    RaycastHit hit;
    // Aimed at x = 5, z = 5, well away from the box, so that the floor is what the ray meets.
    ASSERT_TRUE(Physics::Raycast({5, 5, 5}, {0, -1, 0}, 20, Physics::AllLayers, hit, false));
    EXPECT_NEAR(hit.point.y, -3.0f, 1e-3f);
    EXPECT_FALSE(box->IsSleeping()) << "the floor left from under it";
    Run(60);
    // The floor's top is now at -3, which puts the resting box at -2.5. A drop of 3 units takes
    // about 0.78 seconds and the 60 steps give it 1.2.
    EXPECT_NEAR(box->transform()->position().y, -2.5f, 0.05f);
}
