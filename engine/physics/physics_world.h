#pragma once
// The physics world of a runtime: a Bullet dynamics world stepped once per
// fixed step of the frame loop, with the bodies and colliders of the
// enabled components in it. Contact hooks go out after each step.
//
// Tests may step a world by hand with PhysicsStep(dt).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/runtime_service.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/contact_tracker.h"
#include "engine/physics/mesh_shape_cache.h"
#include "engine/physics/ray_targets.h"

class btBroadphaseInterface;
class btCollisionAlgorithmCreateFunc;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btSequentialImpulseConstraintSolver;
class btCollisionObject;
class btRigidBody;

namespace engine {

class Collider;
class DynamicsWorld;
class Joint;
class Rigidbody;
struct RaycastHit;

class PhysicsWorld : public RuntimeService {
public:
    static constexpr int kLayerCount = 32;

    PhysicsWorld();
    ~PhysicsWorld() override;

    // One Bullet step of exactly `dt`, scene poses synced on both sides,
    // then contact delivery.
    void PhysicsStep(float dt) override;
    void BeforeSceneUnload() override;

    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 gravity);

    // Symmetric layer collision matrix; everything collides by default. A
    // change re-files every collider (setting what is already set does not).
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    uint32_t collisionMaskOf(int layer) const { return layerMasks_[static_cast<size_t>(layer & 31)]; }

    // Physics::Raycast's answer. Masks that select a few objects are cast
    // at those objects alone, with Bullet's own per-object cast. Like
    // Bullet's ray test it keeps scratch state: one thread at a time.
    bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                 bool hitTriggers) const;
    // Whether Raycast would find a hit, learnt without looking for the
    // closest: the search stops at the first hit that counts.
    bool RaycastAny(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, bool hitTriggers) const;
    // The same ray through Bullet's whole broadphase: what Raycast must
    // always agree with, kept for tests and benchmarks.
    bool RaycastThroughBroadphase(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                                  RaycastHit& hit, bool hitTriggers) const;
    // How Raycast answered so far, for tests and benchmarks.
    struct RayStats {
        long long broadphaseWalks = 0;
        long long meshGridCasts = 0;
    };
    RayStats rayStats() const { return {rayTargets_.broadphaseWalks, rayTargets_.meshGridCasts}; }

    // How often every collider was re-filed after a matrix change.
    int filterRebuilds() const { return filterRebuilds_; }
    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    int colliderCount() const { return static_cast<int>(colliders_.size()); }

    // Component side (enable, disable, shape and kind changes).
    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider);
    void AddBody(Rigidbody& body);
    void RemoveBody(Rigidbody& body);
    // Re-creates the body's Bullet state after a change of kind or mass.
    void RefreshBody(Rigidbody& body);
    // Joints are synced before every step; a body that leaves takes their
    // constraints down first.
    void AddJoint(Joint& joint);
    void RemoveJoint(Joint& joint);
    int jointCount() const { return static_cast<int>(joints_.size()); }
    // The body's Bullet body while it is in this world, else null.
    btRigidBody* BulletBody(Rigidbody& body) const;
    // Brings the body's Bullet velocities up to date, before they are read
    // or its pose is set (see DynamicsWorld).
    void Settle(const Rigidbody& body);

    btDiscreteDynamicsWorld& bullet();
    MeshShapeCache& meshShapes() { return meshShapes_; }

private:
    struct OverlapFilter;
    // What the overlap filter needs of an object, in its user index 2
    // (these bits) and 3 (its body's serial).
    static constexpr int kPartyHasBody = 1, kPartyTrigger = 2, kPartyDynamic = 4;
    static void StoreParty(btCollisionObject& object);

    void AttachToBody(Collider& collider, Rigidbody& body);
    void MakeStandalone(Collider& collider);
    void DetachCollider(Collider& collider);
    void RebuildCompound(Rigidbody& body);
    void InsertBody(Rigidbody& body);
    void RemoveBodyFromBullet(Rigidbody& body);
    void ApplyFilter(Collider& collider, int layer);
    // Bodies resting on an object that leaves the world must not stay asleep.
    void WakeTouching(const btCollisionObject& object);
    void RefreshAllFilters();
    Rigidbody* NearestBody(const Collider& collider) const;

    // Ray casts (physics_raycast.cpp).
    const RayTargets::Query& RayQuery(uint32_t layerMask, bool hitTriggers) const;
    const MeshRayGrid* RayGridOf(const Collider& collider) const;

    void SyncBeforeStep(float dt);
    void SyncStatics();
    // Returns how many objects were awake after the step.
    int SyncAfterStep(float dt);
    static Quaternion ReadRotation(Rigidbody& body);
    void PlaceFollowers(Rigidbody& body);

    MeshShapeCache meshShapes_;  // outlives every collision object below
    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> convexPairs_;  // outlives the dispatcher
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<OverlapFilter> filter_;
    std::unique_ptr<DynamicsWorld> world_;

    Vector3 gravity_{0.0f, -9.81f, 0.0f};
    std::array<uint32_t, kLayerCount> layerMasks_{};
    int filterRebuilds_ = 0;
    int bodySerials_ = 0;
    std::vector<Rigidbody*> bodies_;     // by hierarchy depth
    std::vector<btRigidBody*> bullets_;  // their Bullet bodies, in the same order
    std::vector<Collider*> colliders_;   // every collider in the world
    std::vector<Collider*> statics_;     // standalone colliders without a body
    std::vector<Joint*> joints_;
    ContactTracker contacts_;
    mutable RayTargets rayTargets_;  // touched whenever a collider or body comes or goes
    bool stepping_ = false;

    // A world at rest: no transform or layer changed since the last sync
    // (Transform::worldEdits, GameObject::layerChanges), so sleeping bodies
    // and statics need no look; and nothing awake over two steps, no object
    // in or out and no static moved, so no manifold changed since the last
    // contact look.
    uint64_t syncedWorldEdits_ = ~uint64_t{0};
    uint64_t syncedLayerChanges_ = ~uint64_t{0};
    uint64_t lookedMembership_ = ~uint64_t{0};
    int awakeAfterLastStep_ = -1;
    int followerCount_ = 0;  // carried colliders of all bodies
    bool staticMoved_ = false;
};

}  // namespace engine
