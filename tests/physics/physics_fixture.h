/*
 * Tests derive from PhysicsTest, build a scene with the Make functions, attach a ContactLog
 * through Listen where contacts matter, and call Run to advance the runtime. Contact hooks then
 * append to the test's own list of strings, in the order they arrive. Colliders and bodies are
 * returned as plain pointers so a test can go on to change layers, triggers or motion.
 */
#pragma once
// Small scenes for the physics tests: a static ground mesh, boxes, and a
// component that records the contact hooks it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"

namespace physics_test {

using namespace engine;

// Writes "<own object>:<hook>:<other collider's object>" for every contact hook.
class ContactLog : public Component {
    ENGINE_COMPONENT(ContactLog)
public:
    // Borrowed, not owned: the vector must stay alive as long as hooks can fire. While it is null
    // no text is written, but collisions are still collected.
    std::vector<std::string>* log = nullptr;
    std::vector<Collision> collisions;

protected:
    void OnTriggerEnter(Collider& other) override { Write("enter", other); }
    void OnTriggerExit(Collider& other) override { Write("exit", other); }
    void OnCollisionEnter(const Collision& collision) override {
        collisions.push_back(collision);
        Write("hit", *collision.collider);
    }

private:
    void Write(const char* hook, Collider& other) {
        // A listener on "Box" entering a trigger on "Zone" writes "Box:enter:Zone".
        if (log) log->push_back(std::string(gameObject()->name()) + ":" + hook + ":" + std::string(other.gameObject()->name()));
    }
};

// A flat square of two triangles at height y, `half` units from the centre each way.
inline MeshCollider* MakeGround(float half = 50.0f, float y = 0.0f, const char* name = "Ground") {
    GameObject* ground = GameObject::Create(name);
    auto* mesh = ground->AddComponent<MeshCollider>();
    // The height goes into the vertices and the object itself is not moved. Both triangles wind so
    // that their right-handed normal points up, and they share the diagonal from (-half, -half) to
    // (half, half), which passes under the centre.
    mesh->SetMesh({{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}}, {0, 1, 2, 0, 2, 3});
    return mesh;
}

inline Rigidbody* MakeBox(const char* name, Vector3 position, Vector3 size = {1, 1, 1}, float mass = 1.0f) {
    GameObject* box = GameObject::Create(name);
    box->transform()->SetPosition(position);
    box->AddComponent<BoxCollider>()->SetSize(size);
    auto* body = box->AddComponent<Rigidbody>();
    body->SetMass(mass);
    return body;
}

// No Rigidbody is added, which is what sets it apart from MakeBox.
inline BoxCollider* MakeStaticBox(const char* name, Vector3 position, Vector3 size, bool trigger = false) {
    GameObject* box = GameObject::Create(name);
    box->transform()->SetPosition(position);
    auto* collider = box->AddComponent<BoxCollider>();
    collider->SetSize(size);
    collider->SetIsTrigger(trigger);
    return collider;
}

inline ContactLog* Listen(GameObject* object, std::vector<std::string>& log) {
    auto* listener = object->AddComponent<ContactLog>();
    listener->log = &log;
    return listener;
}

class PhysicsTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 0.02;  // one fixed step per frame
    // Run(50) advances the runtime by one second.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) runtime.Tick(kFrame);
    }
    PhysicsWorld& world() { return runtime.Service<PhysicsWorld>(); }

    // GoogleTest constructs the fixture anew for each test, so every test starts with its own
    // Runtime.
    Runtime runtime;
};

}  // namespace physics_test
