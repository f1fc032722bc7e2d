/*
 * Keeps a collider's membership in the PhysicsWorld in step with its enabled state and lifetime;
 * world_ is null while it belongs to none, which makes leaving harmless to repeat.
 */
#include "engine/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include "engine/core/runtime.h"
#include "engine/physics/physics_world.h"

namespace engine {

Collider::Collider() = default;
Collider::~Collider() { LeaveWorld(); }

void Collider::LeaveWorld() {
    if (world_) world_->RemoveCollider(*this);
}

void Collider::JoinWorldIfActive() {
    if (isActiveAndEnabled() && Runtime::HasCurrent()) Runtime::Current().Service<PhysicsWorld>().AddCollider(*this);
}

void Collider::OnEnable() {
    if (Runtime::HasCurrent()) Runtime::Current().Service<PhysicsWorld>().AddCollider(*this);
}

void Collider::OnDisable() { LeaveWorld(); }

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    Rebuild();
}

void Collider::Rebuild() {
    // Held in a local so that adding back does not depend on world_ surviving the removal.
    PhysicsWorld* world = world_;
    if (!world) return;
    world->RemoveCollider(*this);
    world->AddCollider(*this);
}

}  // namespace engine
