#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

Collider* ColliderOf(const btCollisionObject* object, int childIndex);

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
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    uint32_t layerMask;
    bool hitTriggers;
    Collider* collider = nullptr;
};

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                           bool hitTriggers) const {
    constexpr float kLongestRay = 1.0e6f;
    const float length = direction.magnitude();
    if (!(length > 1e-12f) || !std::isfinite(length) || !(maxDistance >= 0.0f) || layerMask == 0) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
    const float distance = std::min(maxDistance, kLongestRay);
    const Vector3 unit = direction / length;
    const btVector3 from = ToBullet(origin);
    const btVector3 to = ToBullet(origin + unit * distance);
    LayerRayCallback callback(from, to, layerMask, hitTriggers);
    world_->rayTest(from, to, callback);
    if (!callback.hasHit() || !callback.collider) return false;
    hit.point = FromBullet(callback.m_hitPointWorld);
    hit.normal = FromBullet(callback.m_hitNormalWorld.normalized());
    hit.distance = callback.m_closestHitFraction * distance;
    hit.collider = callback.collider;
    return true;
}

namespace {
Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
    if (object->getUserIndex() == bullet_tags::kBody)
        return static_cast<const Rigidbody*>(object->getUserPointer())->attachedCollider(childIndex);
    return static_cast<Collider*>(object->getUserPointer());
}
}  // namespace

}  // namespace engine
