/*
 * Builds objects from JSON text through SceneLoader and checks that their physics components take
 * the values given, find their body and act in the world, while unusable shapes are logged and
 * stay out of it. Build loads and activates one object; the tests then read its components, run
 * steps and cast rays.
 */
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene_loader.h"
#include "engine/physics/capsule_collider.h"
#include "tests/physics/physics_fixture.h"

using namespace physics_test;

namespace {
// Returns the first root, already activated. A failed load is recorded as a test failure and gives
// null, so callers that use the object stop on null first.
GameObject* Build(Runtime& runtime, const char* text) {
    LoadResult result = SceneLoader::BuildObject(runtime, Json::parse(text), "test.json", nullptr, 0);
    EXPECT_TRUE(result.ok()) << result.error;
    if (!result.ok()) return nullptr;
    runtime.Activate(*result.roots.front());
    return result.roots.front();
}
}  // namespace

TEST_F(PhysicsTest, BodiesAndCollidersComeFromSceneData) {
    Build(runtime, R"({"name": "Ground", "layer": 9, "components": [{"type": "MeshCollider",
        "vertices": [[-20, 0, -20], [-20, 0, 20], [20, 0, 20], [20, 0, -20]], "indices": [0, 1, 2, 0, 2, 3]}]})");
    GameObject* crate = Build(runtime, R"({"name": "Crate", "position": [0, 4, 0], "components": [
        {"type": "Rigidbody", "mass": 3, "drag": 0.5, "angularDrag": 0, "constraints": 112},
        {"type": "BoxCollider", "size": [2, 1, 2], "center": [0, 0.5, 0]}],
        "children": [{"name": "Sensor", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 3}]}]})");
    ASSERT_NE(crate, nullptr);
    auto* body = crate->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->mass(), 3.0f);
    EXPECT_EQ(body->drag(), 0.5f);
    // The number 112 in the scene text has to read back as this value.
    EXPECT_EQ(body->constraints(), RigidbodyConstraints::FreezeRotation);
    auto* sensor = crate->transform()->Find("Sensor")->gameObject()->GetComponent<SphereCollider>();
    EXPECT_TRUE(sensor->isTrigger());
    // The sensor has no body of its own and so belongs to its parent's.
    EXPECT_EQ(sensor->attachedRigidbody(), body);

    Run(200);
    EXPECT_NEAR(crate->transform()->position().y, 0.0f, 0.03f) << "the box's centre offset rests it on its base";
    RaycastHit hit;
    // The trigger sphere reaches up to y = 3 and would be met before the box's top at 1. Getting
    // the crate shows that triggers are skipped when the last argument is left out.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, Physics::AllLayers, hit));
    EXPECT_EQ(hit.collider->gameObject(), crate);
    EXPECT_NEAR(hit.point.y, 1.0f, 0.03f);
    // The same ray limited to the ground's layer goes through the crate.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 20, 1u << 9, hit));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Ground");
}

TEST_F(PhysicsTest, UnusableShapeDataIsReportedWithTheObjectName) {
    LogCapture capture;
    GameObject* bad = Build(runtime, R"({"name": "BadCapsule", "components": [{"type": "CapsuleCollider", "direction": 5}]})");
    ASSERT_NE(bad, nullptr);
    // The component still exists on the loaded object; just its shape is kept out of the world.
    EXPECT_FALSE(bad->GetComponent<CapsuleCollider>()->inWorld());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "CapsuleCollider on \"BadCapsule\": direction must be"));
    GameObject* flat = Build(runtime, R"({"name": "NegativeBox", "components": [{"type": "BoxCollider", "size": [1, -1, 1]}]})");
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(flat->GetComponent<BoxCollider>()->inWorld());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "BoxCollider on \"NegativeBox\": size must be"));
    Run(5);  // the world steps on without them
}
