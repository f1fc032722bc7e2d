// Stepping N boxes that fall onto a static triangle-mesh ground, through
// our physics layer and in a bare Bullet world built the same way (the
// ground a static body, as Bullet keeps them). The two run interleaved,
// a chunk of steps each in turn, so both see the same machine; the ratio
// of their per-step times is the layer's overhead (pose sync with the
// scene objects, contact tracking, compound shapes).
//   Falling   every 250 steps (5 s) the boxes are put back in the air, so
//             the measurement covers falling, landing, resting and sleeping
//   Asleep    every box has come to rest and sleeps: what a quiet world
//             costs per step
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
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

// Our layer: scene objects with colliders and bodies.
struct LayerWorld {
    explicit LayerWorld(int n) : count(n), world(runtime.Service<engine::PhysicsWorld>()) {
        engine::GameObject::Create("Ground")->AddComponent<engine::MeshCollider>()->SetMesh(kGroundVertices,
                                                                                              kGroundIndices);
        for (int i = 0; i < n; ++i) {
            engine::GameObject* box = engine::GameObject::Create("Box");
            box->transform()->SetPosition(StartOf(i, n));
            box->AddComponent<engine::BoxCollider>();
            boxes.push_back(box->AddComponent<engine::Rigidbody>());
        }
    }
    void Reset() {
        for (int i = 0; i < count; ++i) {
            engine::Rigidbody& box = *boxes[static_cast<size_t>(i)];
            box.SetPosition(StartOf(i, count));
            box.SetRotation(engine::Quaternion::identity());
            box.SetVelocity({});
            box.SetAngularVelocity({});
        }
    }
    void Step() { world.PhysicsStep(kStep); }
    bool AllAsleep() const {
        for (const engine::Rigidbody* box : boxes)
            if (!box->IsSleeping()) return false;
        return true;
    }

    int count;
    engine::Runtime runtime;
    engine::PhysicsWorld& world;
    std::vector<engine::Rigidbody*> boxes;
};

// Bare Bullet with the same ground, boxes, damping and settings.
struct BareWorld {
    explicit BareWorld(int n)
        : count(n),
          dispatcher(&configuration),
          world(&dispatcher, &broadphase, &solver, &configuration),
          triangles(2, indices.data(), 3 * sizeof(int), 4, Packed(), 3 * sizeof(float)),
          groundShape(&triangles, true),
          ground(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &groundShape)),
          boxShape(btVector3(0.5f, 0.5f, 0.5f)) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        world.addRigidBody(&ground);  // mass 0: a static body, never active
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < n; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            auto body = std::make_unique<btRigidBody>(info);
            const engine::Vector3 p = StartOf(i, n);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            body->setDamping(0.0f, 1.0f - std::exp(-0.05f));
            world.addRigidBody(body.get());
            boxes.push_back(std::move(body));
        }
    }
    ~BareWorld() {
        for (auto& body : boxes) world.removeRigidBody(body.get());
        world.removeRigidBody(&ground);
    }
    float* Packed() {
        for (const auto& v : kGroundVertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
        return vertices.data();
    }
    void Reset() {
        for (int i = 0; i < count; ++i) {
            btRigidBody& body = *boxes[static_cast<size_t>(i)];
            const engine::Vector3 p = StartOf(i, count);
            body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            body.setInterpolationWorldTransform(body.getWorldTransform());
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.activate(true);
        }
    }
    void Step() { world.stepSimulation(kStep, 0, kStep); }
    bool AllAsleep() const {
        for (const auto& body : boxes)
            if (body->getActivationState() != ISLAND_SLEEPING) return false;
        return true;
    }

    int count;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::vector<float> vertices;
    std::vector<int> indices = kGroundIndices;
    btTriangleIndexVertexArray triangles;
    btBvhTriangleMeshShape groundShape;
    btRigidBody ground;
    btBoxShape boxShape;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
};

template <class World>
double TimeSteps(World& world, int steps, int& stepCount, bool episodes) {
    double seconds = 0.0;
    for (int i = 0; i < steps; ++i) {
        if (episodes && ++stepCount % kEpisode == 0) world.Reset();
        const auto start = std::chrono::steady_clock::now();
        world.Step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return seconds;
}

template <class World>
bool SettleAll(World& world) {
    for (int i = 0; i < 5000; ++i) {
        world.Step();
        if (world.AllAsleep()) return true;
    }
    return false;
}

// One benchmark iteration: a chunk of steps of each world in turn.
void Interleaved(benchmark::State& state, bool asleep) {
    constexpr int kChunk = 25;
    const int n = static_cast<int>(state.range(0));
    BareWorld bare(n);
    LayerWorld layer(n);
    if (asleep && (!SettleAll(layer) || !SettleAll(bare))) {
        state.SkipWithError("the boxes did not all come to rest");
        return;
    }
    double layerSeconds = 0.0, bareSeconds = 0.0;
    int layerSteps = 0, bareSteps = 0;
    for (auto _ : state) {
        layerSeconds += TimeSteps(layer, kChunk, layerSteps, !asleep);
        bareSeconds += TimeSteps(bare, kChunk, bareSteps, !asleep);
    }
    if (asleep && (!layer.AllAsleep() || !bare.AllAsleep())) state.SkipWithError("a box woke during the measurement");
    const double steps = static_cast<double>(state.iterations()) * kChunk;
    state.counters["layer_us_per_step"] = 1e6 * layerSeconds / steps;
    state.counters["bare_us_per_step"] = 1e6 * bareSeconds / steps;
    state.counters["ratio"] = bareSeconds > 0.0 ? layerSeconds / bareSeconds : 0.0;
}

void Falling(benchmark::State& state) { Interleaved(state, false); }
void Asleep(benchmark::State& state) { Interleaved(state, true); }

}  // namespace

BENCHMARK(Falling)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Asleep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
