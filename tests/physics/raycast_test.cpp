/*
 * Fires rays into small scenes and checks which collider answers, at what point and at what
 * distance. The first test runs a table of rays over one static scene; the other two look at child
 * colliders under a body and at mesh colliders that share a built shape. Rays may be cast as soon
 * as objects exist, but after a body or a mesh has been changed the tests run one step before
 * casting again.
 */
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

TEST_F(PhysicsTest, RaycastHonoursLayersLengthAndTriggers) {
    MeshCollider* ground = MakeGround();
    ground->gameObject()->SetLayer(6);
    BoxCollider* wall = MakeStaticBox("Wall", {0, 1, 5}, {4, 2, 1});
    wall->gameObject()->SetLayer(7);
    // The zone is a trigger standing in front of the wall. Its near face is at z = 2 - 0.5 = 1.5
    // and the wall's at 5 - 0.5 = 4.5, so the distance alone tells which of them a forward ray
    // met.
    MakeStaticBox("Zone", {0, 1, 2}, {4, 2, 1}, true);

    struct Case {
        const char* what;
        Vector3 origin, direction;
        float length;
        // One bit per layer: 1u << 6 admits the ground and 1u << 7 the wall.
        uint32_t mask;
        bool triggers;
        const char* hitName;  // null: no hit
        float distance;
    } cases[] = {
        {"down onto the ground", {1, 3, 1}, {0, -1, 0}, 4, Physics::AllLayers, false, "Ground", 3},
        {"too short", {1, 3, 1}, {0, -1, 0}, 2.9f, Physics::AllLayers, false, nullptr, 0},
        {"ground masked out", {1, 3, 1}, {0, -1, 0}, 4, 1u << 7, false, nullptr, 0},
        {"only the ground layer", {1, 3, 1}, {0, -1, 0}, 4, 1u << 6, false, "Ground", 3},
        {"forward skips the trigger", {0, 1, 0}, {0, 0, 1}, 10, Physics::AllLayers, false, "Wall", 4.5f},
        {"forward with triggers", {0, 1, 0}, {0, 0, 1}, 10, Physics::AllLayers, true, "Zone", 1.5f},
        {"wall masked out", {0, 1, 0}, {0, 0, 1}, 10, 1u << 6, false, nullptr, 0},
        {"unnormalised direction", {1, 3, 1}, {0, -5, 0}, 4, Physics::AllLayers, false, "Ground", 3},
        {"zero direction", {1, 3, 1}, {0, 0, 0}, 4, Physics::AllLayers, false, nullptr, 0},
        {"negative length", {1, 3, 1}, {0, -1, 0}, -1, Physics::AllLayers, false, nullptr, 0},
        {"unbounded", {1, 300, 1}, {0, -1, 0}, Physics::Infinity, Physics::AllLayers, false, "Ground", 300},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool found = Physics::Raycast(c.origin, c.direction, c.length, c.mask, hit, c.triggers);
        // Fatal, because the checks further down use hit.collider, which has a meaning only after
        // a hit.
        ASSERT_EQ(found, c.hitName != nullptr) << c.what;
        if (!found) continue;
        EXPECT_EQ(hit.collider->gameObject()->name(), c.hitName) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
        // Brought to unit length so that the row with direction -5 still expects a point 3 units
        // down, at y = 0. The zero direction expects no hit and has left the loop by now, so
        // nothing is divided by zero.
        const Vector3 unit = c.direction / c.direction.magnitude();
        EXPECT_NEAR(Vector3::Distance(hit.point, c.origin + unit * c.distance), 0.0f, 1e-3f) << c.what;
        // Ground and walls are square to the rays used here, so the normal points straight back
        // along the ray and the dot product is -1.
        EXPECT_NEAR(Vector3::Dot(hit.normal, unit), -1.0f, 1e-3f) << c.what;
    }
}

TEST_F(PhysicsTest, RaycastNamesTheChildColliderOfABody) {
    GameObject* rider = GameObject::Create("Rider");
    auto* body = rider->AddComponent<Rigidbody>();
    // Kinematic, so gravity does not pull the rider away during the step further down.
    body->SetKinematic(true);
    GameObject* left = GameObject::Create("Left", rider->transform());
    left->transform()->SetLocalPosition({-1, 0, 0});
    left->AddComponent<SphereCollider>()->SetRadius(0.3f);
    GameObject* right = GameObject::Create("Right", rider->transform());
    right->transform()->SetLocalPosition({1, 0, 0});
    right->AddComponent<SphereCollider>()->SetRadius(0.3f);
    right->SetLayer(4);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 5, 0}, {0, -1, 0}, 10, Physics::AllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject(), right);
    EXPECT_EQ(hit.rigidbody(), body);
    EXPECT_EQ(hit.transform(), rider->transform());
    // The ray starts at y = 5 and the sphere's top is at 0.3, which leaves 4.7.
    EXPECT_NEAR(hit.distance, 4.7f, 1e-3f);
    // Admits every layer but 4. The rider itself was never put on layer 4, so a miss shows that
    // the mask is held against the object carrying the collider.
    EXPECT_FALSE(Physics::Raycast({1, 5, 0}, {0, -1, 0}, 10, ~(1u << 4))) << "the child's own layer counts";
    ASSERT_TRUE(Physics::Raycast({-1, 5, 0}, {0, -1, 0}, 10, Physics::AllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject(), left);

    // Moving the body carries its colliders for ray casts after the next step.
    body->MovePosition({0, 0, 10});
    Run(1);
    EXPECT_FALSE(Physics::Raycast({1, 5, 0}, {0, -1, 0}, 10));
    EXPECT_TRUE(Physics::Raycast({1, 5, 10}, {0, -1, 0}, 10));
}

TEST_F(PhysicsTest, EqualMeshesShareOneBuiltShapeThatOutlivesAnyOneCollider) {
    MeshCollider* a = MakeGround(10.0f, 0.0f, "A");
    MeshCollider* b = MakeGround(10.0f, 0.0f, "B");
    b->transform()->SetPosition({100, 0, 0});  // moved, not rescaled: same shape
    GameObject* scaled = GameObject::Create("Scaled");
    scaled->transform()->SetLocalScale({2, 1, 2});
    scaled->AddComponent<MeshCollider>()->SetMesh(a->vertices(), a->indices());
    // Three colliders but two shapes: A and B share one, while the scaled object needs its own
    // although its vertices are the same.
    EXPECT_EQ(world().meshShapes().size(), 2);

    // A's mesh changes; B keeps the shape they shared.
    a->SetMesh({{-10, 1, -10}, {-10, 1, 10}, {10, 1, 10}, {10, 1, -10}}, {0, 1, 2, 0, 2, 3});
    // A's raised mesh adds a third shape, since B still uses the old one.
    EXPECT_EQ(world().meshShapes().size(), 3);
    Run(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({100, 5, 0}, {0, -1, 0}, 10, Physics::AllLayers, hit, false));
    EXPECT_EQ(hit.collider, b);
    // B's ground is still at y = 0, 5 below the ray's start; A's new one is at y = 1 and so is met
    // after 4.
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10, Physics::AllLayers, hit, false));
    EXPECT_EQ(hit.collider, a);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);

    // Shapes still in use stay past a scene unload; the rest go.
    world().BeforeSceneUnload();
    EXPECT_EQ(world().meshShapes().size(), 3);
    runtime.DestroyImmediate(b->gameObject());
    world().BeforeSceneUnload();
    // With B gone nobody uses the first shape, which leaves A's raised mesh and the scaled one.
    EXPECT_EQ(world().meshShapes().size(), 2);
}
