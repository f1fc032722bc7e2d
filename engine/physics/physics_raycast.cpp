// Ray casts of the physics world.
//
// Bullet's rayTest walks the whole broadphase, then each object's own
// tree. Most rays in play are cast on a layer that holds a few known
// objects (the ground), so the world keeps, per layer mask asked for, the
// short list of objects a ray on it can hit (ray_targets.h) and casts at
// each of them directly, with the same per-object cast Bullet makes, after
// the same bounds test the broadphase makes. Triangle meshes are cast
// through their ray grid (mesh_ray_grid.h). Bullet keeps the first of two
// equal hits in its walk's order, which the direct casts do not know: a
// tie between two objects, and any mask with many objects, goes the whole
// way through Bullet. A ray that only asks whether anything is hit stops
// at the first hit that counts, wherever it lies: no tie can matter then.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/dynamics_world.h"
#include "engine/physics/mesh_ray_grid.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == bullet_tags::kBody)
        return static_cast<const Rigidbody*>(object->getUserPointer())->attachedCollider(childIndex);
    return static_cast<Collider*>(object->getUserPointer());
}

struct LayerRayCallback : btCollisionWorld::ClosestRayResultCallback {
    LayerRayCallback(const btVector3& from, const btVector3& to, uint32_t mask, bool triggers)
        : ClosestRayResultCallback(from, to), layerMask(mask), hitTriggers(triggers) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // A body's children may sit on other layers than the body; judged per hit.
        if (object->getUserIndex() == bullet_tags::kBody) return true;
        const auto* collider = static_cast<const Collider*>(object->getUserPointer());
        if (!(layerMask & (1u << collider->gameObject()->layer()))) return false;
        return hitTriggers || !collider->isTrigger();
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = ColliderOf(result.m_collisionObject, child);
        if (!c || !(layerMask & (1u << c->gameObject()->layer()))) return m_closestHitFraction;
        if (!hitTriggers && c->isTrigger()) return m_closestHitFraction;
        collider = c;
        // On a body the index names the child collider; on a mesh, the triangle.
        triangle = result.m_collisionObject->getUserIndex() == bullet_tags::kBody ? -1 : child;
        const btScalar kept = ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
        // A fraction of zero is Bullet's sign that the search is over: no
        // further hit can be reported, and its walk casts at nothing more.
        if (firstHitEnds) m_closestHitFraction = 0;
        return firstHitEnds ? btScalar(0) : kept;
    }

    uint32_t layerMask;
    bool hitTriggers;
    // Only whether anything is hit matters: stop at the first kept hit.
    bool firstHitEnds = false;
    Collider* collider = nullptr;
    int triangle = -1;
};

// Hands a mesh's triangle hits to the result callback as Bullet's own ray
// cast on a triangle mesh does: the normal turned into world space, the
// triangle named in the shape info.
struct MeshHitBridge : btTriangleRaycastCallback {
    MeshHitBridge(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& result,
                  const btCollisionObject* object, const btTransform& objectToWorld)
        : btTriangleRaycastCallback(from, to, result.m_flags),
          result_(result),
          object_(object),
          objectToWorld_(objectToWorld) {}

    btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int partId, int triangleIndex) override {
        btCollisionWorld::LocalShapeInfo shapeInfo;
        shapeInfo.m_shapePart = partId;
        shapeInfo.m_triangleIndex = triangleIndex;
        const btVector3 hitNormalWorld = objectToWorld_.getBasis() * hitNormalLocal;
        btCollisionWorld::LocalRayResult rayResult(object_, &shapeInfo, hitNormalWorld, hitFraction);
        return result_.addSingleResult(rayResult, true);
    }

    btCollisionWorld::RayResultCallback& result_;
    const btCollisionObject* object_;
    btTransform objectToWorld_;
};

// The broadphase's bounds test for one object, as its ray walk makes it.
struct BroadphaseRay {
    BroadphaseRay(const btVector3& from, const btVector3& to) : from(from) {
        btVector3 direction = to - from;
        direction.normalize();
        for (int a = 0; a < 3; ++a)
            inverse[a] = direction[a] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / direction[a];
        for (int a = 0; a < 3; ++a) signs[a] = inverse[a] < 0.0;
        reach = direction.dot(to - from);
    }

    bool Meets(const btCollisionObject& object) const {
        const auto* proxy = static_cast<const btDbvtProxy*>(object.getBroadphaseHandle());
        if (!proxy || !proxy->leaf) return false;
        const btVector3 zero(0, 0, 0);  // a ray casts no box
        const btVector3 bounds[2] = {proxy->leaf->volume.Mins() - zero, proxy->leaf->volume.Maxs() - zero};
        btScalar tmin = 1.f;
        return btRayAabb2(from, inverse, signs, bounds, tmin, 0.f, reach);
    }

    btVector3 from;
    btVector3 inverse;
    unsigned int signs[3];
    btScalar reach;
};

// Bullet's ray cast against one object, through the mesh's grid where it has one.
void CastAt(const RayTargets::Object& target, const btTransform& rayFrom, const btTransform& rayTo,
            LayerRayCallback& callback, long long& gridCasts) {
    btCollisionObject* object = target.object;
    const btTransform& pose = object->getWorldTransform();
    if (target.grid) {
        const btTransform worldToObject = pose.inverse();
        const btVector3 fromLocal = worldToObject * rayFrom.getOrigin();
        const btVector3 toLocal = worldToObject * rayTo.getOrigin();
        MeshHitBridge bridge(fromLocal, toLocal, callback, object, pose);
        bridge.m_hitFraction = callback.m_closestHitFraction;
        if (target.grid->Cast(bridge, fromLocal, toLocal)) {
            ++gridCasts;
            return;
        }
    }
    btCollisionWorld::rayTestSingle(rayFrom, rayTo, object, object->getCollisionShape(), pose, callback);
}

}  // namespace

const MeshRayGrid* PhysicsWorld::RayGridOf(const Collider& collider) const {
    const std::shared_ptr<btCollisionShape>& shape = collider.shape_;
    if (!shape || !collider.object_ || shape.get() != collider.object_->getCollisionShape() ||
        shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE)
        return nullptr;
    for (const RayTargets::Mesh& m : rayTargets_.meshes)
        if (!m.shape.owner_before(shape) && !shape.owner_before(m.shape) && m.raw == shape.get()) return m.grid.get();
    std::erase_if(rayTargets_.meshes, [](const RayTargets::Mesh& m) { return m.shape.expired(); });
    RayTargets::Mesh& m = rayTargets_.meshes.emplace_back();
    m.shape = shape;
    m.raw = shape.get();
    m.grid = meshShapes_.RayGridOf(*shape);  // built with the shape, perhaps ahead
    if (!m.grid) m.grid = MeshRayGrid::Build(static_cast<const btBvhTriangleMeshShape&>(*shape));
    return m.grid.get();
}

const RayTargets::Query& PhysicsWorld::RayQuery(uint32_t layerMask, bool hitTriggers) const {
    RayTargets& r = rayTargets_;
    if (r.layerChanges != GameObject::layerChanges()) {
        r.Touch(RayTargets::kAllLayers);
        r.layerChanges = GameObject::layerChanges();
    }
    ++r.uses;
    RayTargets::Query* query = &r.queries[0];
    for (RayTargets::Query& q : r.queries) {
        if (q.mask == layerMask && q.triggers == hitTriggers) {
            q.lastUse = r.uses;
            return q;
        }
        if (q.lastUse < query->lastUse) query = &q;
    }

    // The objects a ray on the mask can hit: colliders of their own on its
    // layers, and bodies with a child collider on them (a hit on a child on
    // another layer is passed over).
    RayTargets::Query& q = *query;
    q.mask = layerMask;
    q.triggers = hitTriggers;
    q.lastUse = r.uses;
    q.walk = false;
    q.objects.clear();
    auto add = [&](btCollisionObject* object, const Collider* own) {
        if (static_cast<int>(q.objects.size()) == RayTargets::kMaxObjects) q.walk = true;
        if (!q.walk) q.objects.push_back({object, own ? RayGridOf(*own) : nullptr});
    };
    for (const Collider* c : colliders_) {
        if (q.walk) break;
        if (c->mode_ == Collider::Mode::Compound || !c->object_) continue;
        if (!(layerMask & (1u << (c->gameObject()->layer() & 31))) || (c->isTrigger() && !hitTriggers)) continue;
        add(c->object_.get(), c);
    }
    for (const Rigidbody* body : bodies_) {
        if (q.walk) break;
        if (!body->body_) continue;
        for (const Collider* c : body->children_) {
            if (layerMask & (1u << (c->gameObject()->layer() & 31))) {
                add(body->body_.get(), nullptr);
                break;
            }
        }
    }
    if (q.walk) q.objects.clear();
    return q;
}

namespace {

bool CheckedRay(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, btVector3& from,
                btVector3& to, float& distance) {
    constexpr float kLongestRay = 1.0e6f;
    const float length = direction.magnitude();
    if (!(length > 1e-12f) || !std::isfinite(length) || !(maxDistance >= 0.0f) || layerMask == 0) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
    distance = std::min(maxDistance, kLongestRay);
    const Vector3 unit = direction / length;
    from = ToBullet(origin);
    to = ToBullet(origin + unit * distance);
    return true;
}

bool Answer(const LayerRayCallback& callback, float distance, RaycastHit& hit) {
    if (!callback.hasHit() || !callback.collider) return false;
    hit.point = FromBullet(callback.m_hitPointWorld);
    hit.normal = FromBullet(callback.m_hitNormalWorld.normalized());
    hit.distance = callback.m_closestHitFraction * distance;
    hit.collider = callback.collider;
    hit.triangleIndex = callback.triangle;
    return true;
}

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                           bool hitTriggers) const {
    btVector3 from, to;
    float distance = 0.0f;
    if (!CheckedRay(origin, direction, maxDistance, layerMask, from, to, distance)) return false;
    const RayTargets::Query& query = RayQuery(layerMask, hitTriggers);
    if (query.walk) {
        ++rayTargets_.broadphaseWalks;
        LayerRayCallback callback(from, to, layerMask, hitTriggers);
        world_->rayTest(from, to, callback);
        return Answer(callback, distance, hit);
    }

    const btTransform rayFrom(btMatrix3x3::getIdentity(), from), rayTo(btMatrix3x3::getIdentity(), to);
    const BroadphaseRay broadphase(from, to);
    LayerRayCallback best(from, to, layerMask, hitTriggers);
    for (const RayTargets::Object& target : query.objects) {
        if (!broadphase.Meets(*target.object)) continue;
        LayerRayCallback callback(from, to, layerMask, hitTriggers);
        CastAt(target, rayFrom, rayTo, callback, rayTargets_.meshGridCasts);
        if (!callback.hasHit() || !callback.collider) continue;
        if (best.hasHit() && callback.m_closestHitFraction == best.m_closestHitFraction) {
            // Which of the two Bullet keeps depends on its walk's order.
            ++rayTargets_.broadphaseWalks;
            return RaycastThroughBroadphase(origin, direction, maxDistance, layerMask, hit, hitTriggers);
        }
        if (!best.hasHit() || callback.m_closestHitFraction < best.m_closestHitFraction) best = callback;
    }
    return Answer(best, distance, hit);
}

bool PhysicsWorld::RaycastAny(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                              bool hitTriggers) const {
    btVector3 from, to;
    float distance = 0.0f;
    if (!CheckedRay(origin, direction, maxDistance, layerMask, from, to, distance)) return false;
    // Until it keeps a hit the callback is as new, so one serves every
    // object; and each object is searched exactly as Raycast searches it,
    // so the first kept hit is there exactly when Raycast finds one.
    LayerRayCallback callback(from, to, layerMask, hitTriggers);
    callback.firstHitEnds = true;
    const RayTargets::Query& query = RayQuery(layerMask, hitTriggers);
    if (query.walk) {
        ++rayTargets_.broadphaseWalks;
        world_->rayTest(from, to, callback);
        return callback.collider != nullptr;
    }

    const btTransform rayFrom(btMatrix3x3::getIdentity(), from), rayTo(btMatrix3x3::getIdentity(), to);
    const BroadphaseRay broadphase(from, to);
    for (const RayTargets::Object& target : query.objects) {
        if (!broadphase.Meets(*target.object)) continue;
        CastAt(target, rayFrom, rayTo, callback, rayTargets_.meshGridCasts);
        if (callback.collider) return true;
    }
    return false;
}

bool PhysicsWorld::RaycastThroughBroadphase(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                                            RaycastHit& hit, bool hitTriggers) const {
    btVector3 from, to;
    float distance = 0.0f;
    if (!CheckedRay(origin, direction, maxDistance, layerMask, from, to, distance)) return false;
    LayerRayCallback callback(from, to, layerMask, hitTriggers);
    world_->rayTest(from, to, callback);
    return Answer(callback, distance, hit);
}

}  // namespace engine
