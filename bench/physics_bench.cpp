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
//   Level     the game's first level as the shipped scene builds it (its
//             road mesh with seam smoothing, trigger volumes and coins)
//             with the rider's body and its kinematic ragdoll from the rider
//             template, the body riding the road's centre line at riding
//             speed, lap after lap; the rider is driven the same way in both
//             worlds, outside the timed step. The bare world meets the road
//             with Bullet's own capsule-against-mesh algorithm, the layer
//             with its own, which skips the triangles out of reach: there
//             the ratio is the layer's whole cost against plain Bullet's
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_loader.h"
#include "engine/core/transform.h"
#include "engine/path/spline_component.h"
#include "engine/path/spline_ribbon.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "game/level/game_manager.h"

namespace {

// Seconds per step, used by all four worlds, so 250 steps make an episode of 5 s and one step at 9
// m/s covers 0.18 m.
constexpr float kStep = 0.02f;
constexpr int kEpisode = 250;
constexpr float kHalfGround = 100.0f;

const std::vector<engine::Vector3> kGroundVertices = {
    {-kHalfGround, 0, -kHalfGround}, {-kHalfGround, 0, kHalfGround}, {kHalfGround, 0, kHalfGround}, {kHalfGround, 0, -kHalfGround}};
// Both triangles are wound so that (v1 - v0) x (v2 - v0) points up along +y; keep that order when
// changing the vertices.
const std::vector<int> kGroundIndices = {0, 1, 2, 0, 2, 3};

// Start of box i: a grid, staggered in height so no two start overlapping.
engine::Vector3 StartOf(int i, int n) {
    // The grid is as square as n allows. For n = 10 there are 4 columns, so box 7 lands in column
    // 3, row 1: x = 3 * 1.5 - 3 = 1.5, z = 1.5 - 3 = -1.5, y = 2 + 2 * 1.2 = 4.4. With 1000 boxes
    // the 32 columns span 48 m, well inside the ground.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float x = static_cast<float>(i % columns) * 1.5f - static_cast<float>(columns) * 0.75f;
    const float z = static_cast<float>(i / columns) * 1.5f - static_cast<float>(columns) * 0.75f;
    return {x, 2.0f + static_cast<float>(i % 5) * 1.2f, z};
}

// Our layer: scene objects with colliders and bodies.
struct LayerWorld {
    // The physics world is a service of this object's own runtime, so the runtime has to be
    // constructed first; the member order below sees to that. Each box gets its pose first, then
    // its collider and finally its body.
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
    // Clears the velocities as well as the pose; otherwise a box would carry its spin or speed
    // from the last episode into the new fall.
    void Reset() {
        for (int i = 0; i < count; ++i) {
            engine::Rigidbody& box = *boxes[static_cast<size_t>(i)];
            box.SetPosition(StartOf(i, count));
            box.SetRotation(engine::Quaternion::identity());
            box.SetVelocity({});
            box.SetAngularVelocity({});
        }
    }
    // Steps the physics service directly instead of ticking the runtime, so the timing holds the
    // physics step and not a whole frame.
    void Step() { world.PhysicsStep(kStep); }
    bool AllAsleep() const {
        for (const engine::Rigidbody* box : boxes)
            if (!box->IsSleeping()) return false;
        return true;
    }

    int count;
    // Must stay declared above world, whose initialiser asks this runtime for the service.
    engine::Runtime runtime;
    engine::PhysicsWorld& world;
    // Plain pointers to components of the scene objects; nothing here deletes them.
    std::vector<engine::Rigidbody*> boxes;
};

// Bare Bullet with the same ground, boxes, damping and settings.
struct BareWorld {
    // The initialisers run in the order of the member declarations: vertices and indices exist
    // before triangles takes their addresses, and triangles exists before groundShape builds its
    // tree from it.
    explicit BareWorld(int n)
        : count(n),
          dispatcher(&configuration),
          world(&dispatcher, &broadphase, &solver, &configuration),
          triangles(2, indices.data(), 3 * sizeof(int), 4, Packed(), 3 * sizeof(float)),
          groundShape(&triangles, true),
          ground(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &groundShape)),
          boxShape(btVector3(0.5f, 0.5f, 0.5f)) {
        world.setGravity(btVector3(0, -9.81f, 0));
        // By default Bullet recomputes the bounds of every object each step, sleeping and static
        // ones included. Turning that off restricts the work to active objects, which matters most
        // for the sleeping case.
        world.setForceUpdateAllAabbs(false);
        world.addRigidBody(&ground);  // mass 0: a static body, never active
        btVector3 inertia;
        // For a unit cube of mass 1 this gives 1/12 * (1 + 1) = 0.167 about each axis. Without it
        // the inertia would be undefined, as the vector is not initialised.
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < n; ++i) {
            // There is no motion state, so the pose is written to and read from the body itself.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            auto body = std::make_unique<btRigidBody>(info);
            const engine::Vector3 p = StartOf(i, n);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            // Bullet multiplies the velocity by (1 - damping)^dt, so a damping of 1 - exp(-0.05) =
            // 0.0488 makes the spin decay as exp(-0.05 * t), about 0.1 % per step. Linear motion
            // is undamped.
            body->setDamping(0.0f, 1.0f - std::exp(-0.05f));
            world.addRigidBody(body.get());
            boxes.push_back(std::move(body));
        }
    }
    // Takes the bodies out while they still exist. Members are destroyed in reverse order, boxes
    // before world, and the world's destructor still goes through the objects registered with it.
    ~BareWorld() {
        for (auto& body : boxes) world.removeRigidBody(body.get());
        world.removeRigidBody(&ground);
    }
    // Fills vertices during construction and returns its buffer. Bullet keeps the pointer and does
    // not copy the data, so vertices must not be resized afterwards; a second call would append
    // the points again and could move the buffer.
    float* Packed() {
        for (const auto& v : kGroundVertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
        return vertices.data();
    }
    void Reset() {
        for (int i = 0; i < count; ++i) {
            btRigidBody& body = *boxes[static_cast<size_t>(i)];
            const engine::Vector3 p = StartOf(i, count);
            body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            // Bullet keeps a second pose for interpolation; it has to move along, or it would
            // still describe the place where the box lay before the reset.
            body.setInterpolationWorldTransform(body.getWorldTransform());
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            // Setting a pose or velocity does not wake a Bullet body. Without this call a box that
            // had fallen asleep would hang motionless at its start position.
            body.activate(true);
        }
    }
    // Zero substeps selects Bullet's variable step mode: each call runs exactly one step of kStep,
    // with no time accumulated between calls.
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
    // The vertex and index buffers are declared before triangles, groundShape and ground because
    // each later member points into an earlier one; reordering them would break construction and
    // destruction.
    std::vector<float> vertices;
    std::vector<int> indices = kGroundIndices;
    btTriangleIndexVertexArray triangles;
    btBvhTriangleMeshShape groundShape;
    btRigidBody ground;
    btBoxShape boxShape;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
};

// ------------------------------------------------------------ level world

// One scene object of the level world as the shipped content builds it: its
// world pose, its body (if any) and the colliders on it.
struct PartRecipe {
    enum class Kind { Box, Sphere, Capsule, Mesh };
    // The kind decides which fields count: size for a box, radius for a sphere, radius, height and
    // direction for a capsule, vertices, indices and smoothSeams for a mesh. Dimensions are stored
    // without the object's scale, which each world applies when it rebuilds the shape.
    struct Shape {
        Kind kind = Kind::Box;
        engine::Vector3 center, size;
        float radius = 0.0f, height = 0.0f;
        engine::CapsuleCollider::Direction direction = engine::CapsuleCollider::Direction::Y;
        bool trigger = false;
        bool smoothSeams = false;
        std::vector<engine::Vector3> vertices;
        std::vector<int> indices;
    };
    std::string name;
    // World pose and accumulated world scale: parts are rebuilt as separate objects without
    // parents, so anything inherited from the hierarchy has to be folded in here.
    engine::Vector3 position, scale{1, 1, 1};
    engine::Quaternion rotation;
    int layer = 0;
    bool body = false, kinematic = false;
    // These values, like kinematic and constraints, are filled in from the object when body is
    // true and otherwise keep their defaults.
    float mass = 1.0f, drag = 0.0f, angularDrag = 0.05f;
    engine::RigidbodyConstraints constraints = engine::RigidbodyConstraints::None;
    std::vector<Shape> shapes;
};

// Plain copied data that both level worlds are built from, so they start from the same input. A
// non-empty error means the rest must not be used.
struct LevelRecipe {
    std::vector<PartRecipe> parts;          // the level, then the rider
    std::vector<engine::Vector3> route;   // the road's centre line, a point every half metre
    std::string error;
};

// Builds `json` (inactive and silent) and lists its physics as parts.
void Describe(engine::Runtime& runtime, const engine::Json& json, const std::string& file, LevelRecipe& recipe) {
    const engine::LoadResult built = engine::SceneLoader::BuildObject(runtime, json, file, nullptr, 0);
    if (!built.ok() || built.roots.empty()) {
        recipe.error = built.error.empty() ? file + ": nothing built" : built.error;
        return;
    }
    engine::GameObject* root = built.roots.front();
    std::vector<engine::SplineRibbon*> ribbons;
    // The ribbons are rebuilt before the colliders are read further down, since the meshes are
    // copied with whatever vertices they hold at that moment.
    root->GetComponentsInChildren(ribbons, true);
    for (engine::SplineRibbon* ribbon : ribbons) ribbon->Rebuild();  // as at Awake
    std::vector<engine::SplineComponent*> splines;
    root->GetComponentsInChildren(splines, true);
    for (engine::SplineComponent* spline : splines) {
        const engine::SplinePath& path = spline->path();
        const engine::Transform* t = spline->transform();
        // Samples run from 0 up to but not including the length, so 100 m of road gives 200
        // points. They are turned into world space, and several splines would follow one another
        // in the same route.
        for (float d = 0.0f; d < path.Length(); d += 0.5f) recipe.route.push_back(t->TransformPoint(path.PointAtDistance(d)));
    }
    std::vector<engine::Transform*> stack = {root->transform()};
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        // Children are pushed last to first so that they pop first to last. The parts thus come
        // out parent first, in hierarchy order, and both worlds add them in that same order.
        for (int i = t->childCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
        engine::GameObject* object = t->gameObject();
        std::vector<engine::Collider*> colliders;
        object->GetComponents(colliders);
        const engine::Rigidbody* body = object->GetComponent<engine::Rigidbody>();
        // The children are already on the stack, so skipping an object without colliders does not
        // cut off what hangs below it.
        if (colliders.empty()) continue;
        PartRecipe part;
        part.name = object->name();
        part.position = t->position();
        part.rotation = t->rotation();
        // The scale over all ancestors, needed because the rebuilt part has no parent to inherit
        // from.
        part.scale = t->lossyScale();
        part.layer = object->layer();
        if (body) {
            part.body = true;
            part.kinematic = body->isKinematic();
            part.mass = body->mass();
            part.drag = body->drag();
            part.angularDrag = body->angularDrag();
            part.constraints = body->constraints();
        }
        for (engine::Collider* c : colliders) {
            PartRecipe::Shape shape;
            shape.trigger = c->isTrigger();
            if (auto* box = dynamic_cast<engine::BoxCollider*>(c)) {
                shape.kind = PartRecipe::Kind::Box;
                shape.center = box->center();
                shape.size = box->size();
            } else if (auto* sphere = dynamic_cast<engine::SphereCollider*>(c)) {
                shape.kind = PartRecipe::Kind::Sphere;
                shape.center = sphere->center();
                shape.radius = sphere->radius();
            } else if (auto* capsule = dynamic_cast<engine::CapsuleCollider*>(c)) {
                shape.kind = PartRecipe::Kind::Capsule;
                shape.center = capsule->center();
                shape.radius = capsule->radius();
                shape.height = capsule->height();
                shape.direction = capsule->direction();
            } else if (auto* mesh = dynamic_cast<engine::MeshCollider*>(c)) {
                shape.kind = PartRecipe::Kind::Mesh;
                // Copied rather than referenced, because the collider goes away with the runtime
                // it was built in while the recipe is kept.
                shape.vertices = mesh->vertices();
                shape.indices = mesh->indices();
                shape.smoothSeams = mesh->smoothSeams();
            }
            part.shapes.push_back(std::move(shape));
        }
        recipe.parts.push_back(std::move(part));
    }
}

// The first level of the shipped game scene and the rider template.
const LevelRecipe& FirstLevel() {
    // Built once, on the first call; a failure is kept as well, so later calls return the same
    // error without loading again.
    static const LevelRecipe recipe = [] {
        // Building the level needs the game's component types registered;
        // taking one of the game library's functions keeps the library linked.
        void (GameManager::*volatile linked)() = &GameManager::GameStart;
        (void)linked;
        LevelRecipe s;
        // Built alone, the level's references to the rider and the shell do
        // not resolve (warnings); an error means the content is unusable.
        engine::LogCapture log;
        // Needed while describing and destroyed when the lambda returns; the recipe holds copies
        // and no pointers into it.
        engine::Runtime scratch;
        const auto scene = engine::Assets::ReadText("scenes/Game.json");
        const auto rider = engine::Assets::ReadText("templates/Rider.json");
        if (!scene || !rider) {
            s.error = "the game scene or the rider template is missing";
            return s;
        }
        // Parsing without exceptions: malformed text yields a discarded value, which fails the
        // is_object test below and ends in the missing level error.
        const engine::Json sceneJson = engine::Json::parse(*scene, nullptr, false);
        const engine::Json* level = nullptr;
        if (sceneJson.is_object() && sceneJson.contains("objects"))
            for (const auto& object : sceneJson["objects"])
                if (object.value("name", "") == "Level 1") level = &object;
        if (!level) {
            s.error = "scenes/Game.json has no \"Level 1\"";
            return s;
        }
        Describe(scratch, *level, "scenes/Game.json", s);
        if (s.error.empty()) Describe(scratch, engine::Json::parse(*rider, nullptr, false), "templates/Rider.json", s);
        // RoutePoint leaves out 12 points, so a route of 12 would make it take a remainder by zero
        // and a shorter one would wrap the unsigned subtraction. With the minimum of 20, 8 points
        // remain to ride.
        if (s.error.empty() && s.route.size() < 20) s.error = "the level has no road to ride";
        for (const engine::LogEntry& entry : log.entries())
            if (s.error.empty() && entry.level >= engine::LogLevel::Error) s.error = entry.message;
        return s;
    }();
    return recipe;
}

constexpr int kRiderLayer = 9, kRagdollLayer = 10;  // as the rider template has them
constexpr float kRidingSpeed = 9.0f;

// Where the rider's body should be `step` steps into a lap, and whether the
// lap starts over there.
engine::Vector3 RoutePoint(const LevelRecipe& recipe, int step, bool& lapStart) {
    const size_t lap = recipe.route.size() - 12;  // leave the closing stretch out
    // Converts steps to half-metre samples, 0.36 per step: step 100 is 2 s or 18 m into the ride,
    // sample 36, which is route point 40 after the offset of 4. The same point therefore stays the
    // target for two or three steps.
    const float along = static_cast<float>(step) * kStep * kRidingSpeed / 0.5f;
    // Covers route indices 4 to size - 9, which skips 4 points at the start and 8 at the end.
    const size_t at = 4 + static_cast<size_t>(along) % lap;
    // Stays true for as long as the index is at the first point, for instance in steps 1 and 2 of
    // a run, and not just for a single step.
    lapStart = static_cast<size_t>(along) % lap == 0;
    return recipe.route[at] + engine::Vector3{0, 0.02f, 0};
}

// Our layer: the parts as scene objects with colliders and bodies.
struct LevelLayerWorld {
    // Keeps a reference to the recipe, which has to outlive this world. Every part becomes a root
    // object with the recipe's world pose and scale, then gets its colliders and, if it has one,
    // its body.
    explicit LevelLayerWorld(const LevelRecipe& s) : recipe(s), world(runtime.Service<engine::PhysicsWorld>()) {
        engine::Physics::IgnoreLayerCollision(kRiderLayer, kRagdollLayer);
        for (const PartRecipe& part : recipe.parts) {
            engine::GameObject* object = engine::GameObject::Create(part.name);
            object->SetLayer(part.layer);
            object->transform()->SetPositionAndRotation(part.position, part.rotation);
            // The scale goes on the transform and the shapes get their unscaled sizes; the bare
            // world multiplies the scale into its shapes instead.
            object->transform()->SetLocalScale(part.scale);
            for (const PartRecipe::Shape& shape : part.shapes) {
                engine::Collider* collider = nullptr;
                switch (shape.kind) {
                    case PartRecipe::Kind::Box: {
                        auto* box = object->AddComponent<engine::BoxCollider>();
                        box->SetCenter(shape.center);
                        box->SetSize(shape.size);
                        collider = box;
                        break;
                    }
                    case PartRecipe::Kind::Sphere: {
                        auto* sphere = object->AddComponent<engine::SphereCollider>();
                        sphere->SetCenter(shape.center);
                        sphere->SetRadius(shape.radius);
                        collider = sphere;
                        break;
                    }
                    case PartRecipe::Kind::Capsule: {
                        auto* capsule = object->AddComponent<engine::CapsuleCollider>();
                        capsule->SetCenter(shape.center);
                        capsule->SetRadius(shape.radius);
                        capsule->SetHeight(shape.height);
                        capsule->SetDirection(shape.direction);
                        collider = capsule;
                        break;
                    }
                    case PartRecipe::Kind::Mesh: {
                        auto* mesh = object->AddComponent<engine::MeshCollider>();
                        mesh->SetSmoothSeams(shape.smoothSeams);
                        mesh->SetMesh(shape.vertices, shape.indices);
                        collider = mesh;
                        break;
                    }
                }
                collider->SetIsTrigger(shape.trigger);
            }
            if (!part.body) continue;
            auto* body = object->AddComponent<engine::Rigidbody>();
            body->SetMass(part.mass);
            body->SetDrag(part.drag);
            body->SetAngularDrag(part.angularDrag);
            body->SetConstraints(part.constraints);
            body->SetKinematic(part.kinematic);
            // Kinematic bodies are carried along, and the dynamic one is the rider. The recipe has
            // to contain a dynamic body, as its position is read right after the loop; with
            // several, the last would be taken.
            if (part.kinematic)
                carried.push_back({body, part.position});
            else
                rider = body;
        }
        riderStart = rider->position();
    }
    // Called once before each step. It aims the body at the route point with the velocity that
    // gets it there in one step, so a target 0.5 m further on asks for 25 m/s and an unchanged one
    // for almost nothing; 9 m/s is the average.
    void Drive() {
        bool lapStart = false;
        const engine::Vector3 target = RoutePoint(recipe, ++steps, lapStart);
        // At a lap start the body is placed there directly; a velocity covering the way from the
        // end of the lap in one step would be enormous.
        if (lapStart) rider->SetPosition(target);
        const engine::Vector3 at = rider->position();
        engine::Vector3 v = (target - at) / kStep;
        // The vertical speed is left to gravity and the road contact, so the rider really rests on
        // the mesh and is not held at the target's height.
        v.y = rider->velocity().y;
        rider->SetVelocity(v);
        // Keeps every carried part at its original distance from the rider, measured from the
        // rider's position before the step.
        for (const Carried& c : carried) c.body->MovePosition(at + (c.offset - riderStart));
    }
    void Step() { world.PhysicsStep(kStep); }

    struct Carried {
        engine::Rigidbody* body;
        // The part's world position at the start; the actual offset comes from subtracting
        // riderStart in Drive.
        engine::Vector3 offset;
    };
    const LevelRecipe& recipe;
    engine::Runtime runtime;
    engine::PhysicsWorld& world;
    engine::Rigidbody* rider = nullptr;
    engine::Vector3 riderStart;
    std::vector<Carried> carried;
    // Incremented before use, so the first target is that of step 1. The bare world counts in the
    // same way, and both riders chase the same points.
    int steps = 0;
};

// What the layer's filter decides, for plain Bullet objects: layers first,
// then static never meets static, and kinematic or static meets only what
// is dynamic, triggers excepted.
struct BareOverlapFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override {
        // A custom callback replaces Bullet's own group and mask test, so it is repeated here.
        // Both sides must agree: the rider's group is 1 << 9, and the ragdoll's mask lacks that
        // bit.
        if (!(proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) ||
            !(proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask))
            return false;
        const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        // Comes before the trigger exception, so a static trigger and a static wall are not paired
        // either.
        if (a->isStaticObject() && b->isStaticObject()) return false;
        // An object without contact response is a trigger; the pair is kept even if the other side
        // is kinematic, which the last line would refuse.
        if (!a->hasContactResponse() || !b->hasContactResponse()) return true;
        return !a->isStaticOrKinematicObject() || !b->isStaticOrKinematicObject();
    }
};

// Bare Bullet with the same parts: shapes, poses, layers, bodies.
struct LevelBareWorld {
    explicit LevelBareWorld(const LevelRecipe& s)
        : recipe(s), dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration) {
        // Installed before any part is added, since the broadphase starts forming pairs as soon as
        // objects enter the world.
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        // Every layer meets every other at first; then the rider and ragdoll layers exclude each
        // other. The masks must be complete before Add, which hands them to Bullet by value.
        for (int layer = 0; layer < 32; ++layer) masks[static_cast<size_t>(layer)] = 0xFFFFFFFFu;
        masks[kRiderLayer] &= ~(1u << kRagdollLayer);
        masks[kRagdollLayer] &= ~(1u << kRiderLayer);
        for (const PartRecipe& part : recipe.parts) Add(part);
        riderStart = rider->getWorldTransform().getOrigin();
    }
    ~LevelBareWorld() {
        for (auto& body : bodies) world.removeRigidBody(body.get());
        for (auto& object : statics) world.removeCollisionObject(object.get());
    }
    static btVector3 Bt(engine::Vector3 v) { return {v.x, v.y, v.z}; }
    static btQuaternion Bt(engine::Quaternion q) { return {q.x, q.y, q.z, q.w}; }

    // Multiplies the scale into the geometry and returns a plain pointer; shapes keeps the
    // ownership, so the result is valid as long as this world is.
    btCollisionShape* MakeShape(const PartRecipe::Shape& shape, engine::Vector3 scale) {
        std::unique_ptr<btCollisionShape> made;
        switch (shape.kind) {
            case PartRecipe::Kind::Box:
                // Bullet takes half extents: a size of 2 at scale 1.5 becomes 1.5. The lower bound
                // keeps a flat box from having no thickness at all.
                made = std::make_unique<btBoxShape>(btVector3(std::max(1e-4f, shape.size.x * scale.x * 0.5f),
                                                              std::max(1e-4f, shape.size.y * scale.y * 0.5f),
                                                              std::max(1e-4f, shape.size.z * scale.z * 0.5f)));
                break;
            case PartRecipe::Kind::Sphere:
                made = std::make_unique<btSphereShape>(shape.radius * std::max({scale.x, scale.y, scale.z}));
                break;
            case PartRecipe::Kind::Capsule: {
                const float radius = shape.radius * std::max(scale.x, scale.z);
                // Bullet's capsule height is the distance between the centres of its end spheres,
                // not the total. A height of 1.8 with radius 0.3 gives 1.2; a capsule shorter than
                // its two radii is clamped to 0 and becomes a sphere.
                made = std::make_unique<btCapsuleShape>(radius, std::max(0.0f, shape.height * scale.y - 2.0f * radius));
                break;
            }
            case PartRecipe::Kind::Mesh: {
                // Each Mesh is allocated on its own so that its address, and that of its edge map,
                // stays fixed while the vector grows; the Bullet shape keeps pointers to both the
                // triangle array and the map.
                auto& mesh = meshes.emplace_back(std::make_unique<Mesh>());
                for (const engine::Vector3& v : shape.vertices)
                    mesh->vertices.insert(mesh->vertices.end(), {v.x * scale.x, v.y * scale.y, v.z * scale.z});
                mesh->indices = shape.indices;
                mesh->triangles = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(mesh->indices.size() / 3), mesh->indices.data(), 3 * static_cast<int>(sizeof(int)),
                    static_cast<int>(shape.vertices.size()), mesh->vertices.data(), 3 * static_cast<int>(sizeof(float)));
                auto tree = std::make_unique<btBvhTriangleMeshShape>(mesh->triangles.get(), true);
                // Records how neighbouring triangles meet and attaches the map to the shape, so
                // that contacts on inner edges can be corrected later.
                if (shape.smoothSeams) btGenerateInternalEdgeInfo(tree.get(), &mesh->edges);
                made = std::move(tree);
                break;
            }
        }
        shapes.push_back(std::move(made));
        return shapes.back().get();
    }

    // A part without a body turns into one static collision object per shape; a part with a body
    // becomes a single rigid body, whose shapes are joined in a compound if necessary.
    void Add(const PartRecipe& part) {
        const btTransform pose(Bt(part.rotation), Bt(part.position));
        auto centre = [&part](const PartRecipe::Shape& shape) {
            return btVector3(shape.center.x * part.scale.x, shape.center.y * part.scale.y, shape.center.z * part.scale.z);
        };
        // One bit per layer: layer 9 becomes group 512. The casts keep the bit pattern for
        // Bullet's int parameters.
        const int group = static_cast<int>(1u << part.layer);
        const int mask = static_cast<int>(masks[static_cast<size_t>(part.layer)]);
        if (!part.body) {
            for (const PartRecipe::Shape& shape : part.shapes) {
                auto object = std::make_unique<btCollisionObject>();
                object->setCollisionShape(MakeShape(shape, part.scale));
                int flags = btCollisionObject::CF_STATIC_OBJECT;
                if (shape.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                // Makes Bullet call the global contact-added callback for this object, if one is
                // set; that is the hook through which seam contacts can be adjusted.
                if (shape.smoothSeams) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
                object->setCollisionFlags(flags);
                // The shape's centre is scaled first and then rotated and moved by the part's
                // pose: an unrotated part at x = 5 with scale 2 and a centre of x = 1 is placed at
                // x = 7. The pose must be set before adding, because the bounds are computed then.
                object->setWorldTransform(pose * btTransform(btQuaternion::getIdentity(), centre(shape)));
                world.addCollisionObject(object.get(), group, mask);
                // Bullet does this itself for static rigid bodies but not for plain collision
                // objects. Left active, each of them would have its bounds recomputed in every
                // step.
                object->setActivationState(ISLAND_SLEEPING);
                statics.push_back(std::move(object));
            }
            return;
        }
        // A lone shape at the body's origin goes in as it is, as the layer does.
        const PartRecipe::Shape& first = part.shapes.front();
        btCollisionShape* shape = MakeShape(first, part.scale);
        if (part.shapes.size() > 1 || centre(first) != btVector3(0, 0, 0)) {
            auto compound = std::make_unique<btCompoundShape>(true, 1);
            // Places the child relative to the body's origin, so the body still turns about that
            // origin and its pose needs no correction.
            compound->addChildShape(btTransform(btQuaternion::getIdentity(), centre(first)), shape);
            for (size_t i = 1; i < part.shapes.size(); ++i)
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), centre(part.shapes[i])),
                                        MakeShape(part.shapes[i], part.scale));
            shape = compound.get();
            shapes.push_back(std::move(compound));
        }
        const float mass = part.kinematic ? 0.0f : part.mass;
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
        body->setWorldTransform(pose);
        body->setInterpolationWorldTransform(pose);
        // The same conversion from drag to damping as for the boxes: a drag of 0.5 becomes 1 -
        // exp(-0.5) = 0.393.
        body->setDamping(part.drag > 0.0f ? 1.0f - std::exp(-part.drag) : 0.0f,
                         part.angularDrag > 0.0f ? 1.0f - std::exp(-part.angularDrag) : 0.0f);
        if (engine::HasFlag(part.constraints, engine::RigidbodyConstraints::FreezeRotation))
            body->setAngularFactor(btVector3(0, 0, 0));
        if (part.kinematic) {
            // A zero mass marked it static; kinematic it is, and meets triggers.
            body->setCollisionFlags((body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                    ~btCollisionObject::CF_STATIC_OBJECT);
            // Drive moves these bodies by writing their pose. They have to stay active, as the
            // world refreshes the bounds of active objects only.
            body->setActivationState(DISABLE_DEACTIVATION);
            carried.push_back({body.get(), pose.getOrigin()});
        } else {
            rider = body.get();
        }
        // Added once the flags are final: at this point Bullet puts static bodies to sleep and
        // leaves them out of its list of moving ones, and it gives gravity to dynamic bodies.
        world.addRigidBody(body.get(), group, mask);
        bodies.push_back(std::move(body));
    }

    // Mirrors the layer world's Drive step for step, so that both riders get the same targets and
    // the same velocity rule.
    void Drive() {
        bool lapStart = false;
        const btVector3 target = Bt(RoutePoint(recipe, ++steps, lapStart));
        if (lapStart) {
            btTransform pose = rider->getWorldTransform();
            pose.setOrigin(target);
            rider->setWorldTransform(pose);
            // Moves the interpolation pose along with the jump to the lap start; the rotation is
            // kept.
            rider->setInterpolationWorldTransform(pose);
        }
        const btVector3 at = rider->getWorldTransform().getOrigin();
        btVector3 v = (target - at) / kStep;
        v.setY(rider->getLinearVelocity().y());
        rider->setLinearVelocity(v);
        // A new velocity does not wake a Bullet body, so this keeps the rider from sleeping
        // through its drive.
        rider->activate(true);
        for (const Carried& c : carried) {
            btTransform pose = c.body->getWorldTransform();
            pose.setOrigin(at + (c.offset - riderStart));
            // Bullet derives a kinematic body's velocity from the change between its last pose and
            // this one, so no velocity is set here.
            c.body->setWorldTransform(pose);
        }
    }
    void Step() { world.stepSimulation(kStep, 0, kStep); }

    // The buffers a mesh shape reads in place. They must live at least as long as the shape and
    // must not be resized once triangles is built.
    struct Mesh {
        std::vector<float> vertices;
        std::vector<int> indices;
        std::unique_ptr<btTriangleIndexVertexArray> triangles;
        btTriangleInfoMap edges;
    };
    struct Carried {
        btRigidBody* body;
        btVector3 offset;
    };
    const LevelRecipe& recipe;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    BareOverlapFilter filter;
    btDiscreteDynamicsWorld world;
    std::array<uint32_t, 32> masks{};
    // From here on the order matters: destruction runs backwards, so bodies and statics go before
    // the shapes they use, and the shapes before the mesh data.
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<Carried> carried;
    btRigidBody* rider = nullptr;
    btVector3 riderStart;
    int steps = 0;
};

// Returns the seconds spent in Step alone; driving and resetting happen before the clock starts. A
// world with a Drive method is driven, which is decided at compile time, and stepCount is then
// left alone. For the others it carries on across calls: with chunks of 25, the first reset comes
// before the last step of the tenth chunk.
template <class World>
double TimeSteps(World& world, int steps, int& stepCount, bool episodes) {
    double seconds = 0.0;
    for (int i = 0; i < steps; ++i) {
        if constexpr (requires { world.Drive(); })
            world.Drive();
        else if (episodes && ++stepCount % kEpisode == 0)
            world.Reset();
        const auto start = std::chrono::steady_clock::now();
        world.Step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return seconds;
}

// Steps until every box sleeps and gives up after 5000 steps, which are 100 s of simulated time.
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
    // The worlds are settled before the timed loop, and only for the sleeping case; the falling
    // case starts with the boxes in the air.
    if (asleep && (!SettleAll(layer) || !SettleAll(bare))) {
        state.SkipWithError("the boxes did not all come to rest");
        return;
    }
    double layerSeconds = 0.0, bareSeconds = 0.0;
    int layerSteps = 0, bareSteps = 0;
    for (auto _ : state) {
        // Episodes are off when asleep, as a reset would wake the boxes.
        layerSeconds += TimeSteps(layer, kChunk, layerSteps, !asleep);
        bareSeconds += TimeSteps(bare, kChunk, bareSteps, !asleep);
    }
    // Being asleep at the start is not enough: a box that is awake at the end would mean that the
    // figures include active bodies.
    if (asleep && (!layer.AllAsleep() || !bare.AllAsleep())) state.SkipWithError("a box woke during the measurement");
    const double steps = static_cast<double>(state.iterations()) * kChunk;
    // Seconds over all steps, turned into microseconds: 40 iterations are 1000 steps, and 0.05 s
    // over them is 50 us per step. The benchmark's own time covers both worlds together, so the
    // split is found in these counters.
    state.counters["layer_us_per_step"] = 1e6 * layerSeconds / steps;
    state.counters["bare_us_per_step"] = 1e6 * bareSeconds / steps;
    state.counters["ratio"] = bareSeconds > 0.0 ? layerSeconds / bareSeconds : 0.0;
}

void Falling(benchmark::State& state) { Interleaved(state, false); }
void Asleep(benchmark::State& state) { Interleaved(state, true); }

// Runs the same interleaved chunks as the box cases, but on worlds built from the shared recipe;
// an unusable recipe ends the run with its message before any world is created.
void Level(benchmark::State& state) {
    constexpr int kChunk = 25;
    const LevelRecipe& recipe = FirstLevel();
    if (!recipe.error.empty()) {
        state.SkipWithError(recipe.error.c_str());
        return;
    }
    LevelBareWorld bare(recipe);
    LevelLayerWorld layer(recipe);
    double layerSeconds = 0.0, bareSeconds = 0.0;
    int layerSteps = 0, bareSteps = 0;
    for (auto _ : state) {
        // No episodes here: both worlds have a Drive method, which restarts the lap by itself, so
        // the step counters stay at 0.
        layerSeconds += TimeSteps(layer, kChunk, layerSteps, false);
        bareSeconds += TimeSteps(bare, kChunk, bareSteps, false);
    }
    const double steps = static_cast<double>(state.iterations()) * kChunk;
    state.counters["layer_us_per_step"] = 1e6 * layerSeconds / steps;
    state.counters["bare_us_per_step"] = 1e6 * bareSeconds / steps;
    state.counters["ratio"] = bareSeconds > 0.0 ? layerSeconds / bareSeconds : 0.0;
    state.counters["colliders"] = layer.world.colliderCount();
    // Both riders must still be on the road: a fall would measure another world.
    state.counters["layer_rider_y"] = layer.rider->position().y;
    state.counters["bare_rider_y"] = bare.rider->getWorldTransform().getOrigin().y();
}

}  // namespace

// The time shown is for one iteration, which is 25 steps of the layer plus 25 steps of bare
// Bullet.
BENCHMARK(Falling)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Asleep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Level)->Unit(benchmark::kMillisecond);
