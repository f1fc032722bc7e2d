/*
 * Forwards static physics calls to the world of the current runtime, looked up afresh on each
 * call. Without a runtime an error is logged and each call falls back: queries return false,
 * setters do nothing and gravity gives a default.
 */
#include "engine/physics/physics.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
PhysicsWorld* CurrentWorld() {
    if (!Runtime::HasCurrent()) {
        Log::Error("Physics used without a runtime");
        return nullptr;
    }
    return &Runtime::Current().Service<PhysicsWorld>();
}
}  // namespace

Rigidbody* RaycastHit::rigidbody() const {
    Collider* c = collider.get();
    return c ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    Collider* c = collider.get();
    if (!c) return nullptr;
    // The body's transform wins, so a hit on a child collider reports the body's object.
    if (Rigidbody* body = c->attachedRigidbody()) return body->transform();
    return c->transform();
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask, RaycastHit& hit,
                      bool hitTriggers) {
    PhysicsWorld* world = CurrentWorld();
    // Without a world, hit is left untouched.
    return world && world->Raycast(origin, direction, maxDistance, layerMask, hit, hitTriggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask) {
    PhysicsWorld* world = CurrentWorld();
    // Needs no closest hit, so the search may stop at the first one; triggers are never counted
    // here.
    return world && world->RaycastAny(origin, direction, maxDistance, layerMask, false);
}

Vector3 Physics::gravity() {
    PhysicsWorld* world = CurrentWorld();
    // Also returned after a SetGravity made without a runtime, since that value is not kept.
    return world ? world->gravity() : Vector3{0.0f, -9.81f, 0.0f};
}

void Physics::SetGravity(Vector3 gravity) {
    if (PhysicsWorld* world = CurrentWorld()) world->SetGravity(gravity);
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (PhysicsWorld* world = CurrentWorld()) world->IgnoreLayerCollision(layerA, layerB, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
    PhysicsWorld* world = CurrentWorld();
    return world && world->GetIgnoreLayerCollision(layerA, layerB);
}

}  // namespace engine
