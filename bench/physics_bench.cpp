// Stepping N boxes that fall onto a triangle-mesh ground, through our
// physics layer and in a bare Bullet world with the same bodies. Both
// families take the same N; the ratio of their times is the layer's
// overhead (pose sync with the scene objects, contact tracking, compound
// shapes). Every 250 steps (5 s) the boxes are put back in the air, so
// the measurement covers falling, landing, resting and sleeping.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace {

constexpr float kStep = 0.02f;
constexpr int kEpisode = 250;
constexpr float kHalfGround = 100.0f;

const std::vector<engine::Vector3> kGroundVertices = {
    {-kHalfGround, 0, -kHalfGround}, {-kHalfGround, 0, kHalfGround}, {kHalfGround, 0, kHalfGround}, {kHalfGround, 0, -kHalfGround}};
const std::vector<int> kGroundIndices = {0, 1, 2, 0, 2, 3};

// Start of box i: a grid, staggered in height so no two start overlapping.
engine::Vector3 StartOf(int i, int n) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float x = static_cast<float>(i % columns) * 1.5f - static_cast<float>(columns) * 0.75f;
    const float z = static_cast<float>(i / columns) * 1.5f - static_cast<float>(columns) * 0.75f;
    return {x, 2.0f + static_cast<float>(i % 5) * 1.2f, z};
}

void LayerStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::Runtime runtime;
    auto& world = runtime.Service<engine::PhysicsWorld>();
    engine::GameObject::Create("Ground")->AddComponent<engine::MeshCollider>()->SetMesh(kGroundVertices,
                                                                                          kGroundIndices);
    std::vector<engine::Rigidbody*> boxes;
    for (int i = 0; i < n; ++i) {
        engine::GameObject* box = engine::GameObject::Create("Box");
        box->transform()->SetPosition(StartOf(i, n));
        box->AddComponent<engine::BoxCollider>();
        boxes.push_back(box->AddComponent<engine::Rigidbody>());
    }
    int step = 0;
    for (auto _ : state) {
        if (++step % kEpisode == 0) {
            state.PauseTiming();
            for (int i = 0; i < n; ++i) {
                boxes[static_cast<size_t>(i)]->SetPosition(StartOf(i, n));
                boxes[static_cast<size_t>(i)]->SetRotation(engine::Quaternion::identity());
                boxes[static_cast<size_t>(i)]->SetVelocity({});
                boxes[static_cast<size_t>(i)]->SetAngularVelocity({});
            }
            state.ResumeTiming();
        }
        world.PhysicsStep(kStep);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BareBulletStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);

    std::vector<float> vertices;
    for (const auto& v : kGroundVertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
    std::vector<int> indices = kGroundIndices;
    btTriangleIndexVertexArray triangles(2, indices.data(), 3 * sizeof(int), 4, vertices.data(), 3 * sizeof(float));
    btBvhTriangleMeshShape groundShape(&triangles, true);
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&ground, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    boxShape.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    for (int i = 0; i < n; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
        auto body = std::make_unique<btRigidBody>(info);
        const engine::Vector3 p = StartOf(i, n);
        body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        body->setDamping(0.0f, 1.0f - std::exp(-0.05f));
        world.addRigidBody(body.get());
        boxes.push_back(std::move(body));
    }
    int step = 0;
    for (auto _ : state) {
        if (++step % kEpisode == 0) {
            state.PauseTiming();
            for (int i = 0; i < n; ++i) {
                btRigidBody& body = *boxes[static_cast<size_t>(i)];
                const engine::Vector3 p = StartOf(i, n);
                body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
                body.setInterpolationWorldTransform(body.getWorldTransform());
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
                body.activate(true);
            }
            state.ResumeTiming();
        }
        world.stepSimulation(kStep, 0, kStep);
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (auto& body : boxes) world.removeRigidBody(body.get());
    world.removeCollisionObject(&ground);
}

}  // namespace

BENCHMARK(LayerStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareBulletStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
