/*
 * Keeps a body's settings and passes its pose, velocity, forces and sleep state on to a Bullet
 * body while it has one. Enabling joins the current runtime's physics world; disabling or
 * destruction leaves it again. Settings live in the fields, and their setters ask the world to
 * refresh the Bullet body from them. Pose and velocity are read from Bullet when the body exists,
 * otherwise from the transform and the stored velocities. MovePosition and MoveRotation only leave
 * a target behind for the world's next step, while the other pose and velocity setters act at
 * once.
 */
#include "engine/physics/rigidbody.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/physics_world.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Rigidbody);

namespace {
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool CheckFinite(const Rigidbody& body, Vector3 v, const char* what) {
    if (Finite(v)) return true;
    Log::Error(std::string("Rigidbody on \"") + std::string(body.gameObject()->name()) + "\": " + what +
                   " is not a finite vector; ignored",
               &body);
    return false;
}
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    // The world lists its bodies by raw pointer, so one that is still in it must be taken out
    // before its memory goes.
    if (world_) world_->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
    // Without a current runtime the body simply stays outside any world.
    if (Runtime::HasCurrent()) Runtime::Current().Service<PhysicsWorld>().AddBody(*this);
}

void Rigidbody::OnDisable() {
    // Goes through the world the body is in, not the current runtime, which may be another one or
    // none by now.
    if (world_) world_->RemoveBody(*this);
}

Collider* Rigidbody::attachedCollider(int childIndex) const {
    if (children_.empty()) return nullptr;
    // With three children, index 7 or -1 gives the first one, so callers need not check the index
    // but must still expect null for an empty body.
    if (childIndex < 0 || childIndex >= static_cast<int>(children_.size())) return children_.front();
    return children_[static_cast<size_t>(childIndex)];
}

// ------------------------------------------------------------ settings

void Rigidbody::SetMass(float mass) {
    // Written as a negated comparison so that NaN is refused too. A refused mass leaves the old
    // one in place; zero must not get in, as AddForce divides by the mass.
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        Log::Error("Rigidbody on \"" + std::string(gameObject()->name()) + "\": mass must be a positive number, got " +
                       std::to_string(mass),
                   this);
        return;
    }
    mass_ = mass;
    if (world_) world_->RefreshBody(*this);
}

void Rigidbody::SetDrag(float drag) {
    // Unlike a bad mass, a negative, infinite or NaN drag is not refused but silently becomes 0.
    drag_ = std::isfinite(drag) && drag > 0.0f ? drag : 0.0f;
    if (world_) world_->RefreshBody(*this);
}

void Rigidbody::SetAngularDrag(float drag) {
    angularDrag_ = std::isfinite(drag) && drag > 0.0f ? drag : 0.0f;
    if (world_) world_->RefreshBody(*this);
}

void Rigidbody::SetUseGravity(bool use) {
    if (useGravity_ == use) return;
    useGravity_ = use;
    if (world_) world_->RefreshBody(*this);
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    // Old velocities and pending move targets belong to the previous kind of motion and must not
    // carry over into the new one.
    velocity_ = angularVelocity_ = {};
    hasMovePosition_ = hasMoveRotation_ = false;
    if (world_) {
        world_->RefreshBody(*this);
        // Comes after the refresh, which re-creates the Bullet state, so that the body is at rest
        // whatever the refresh put there.
        body_->setLinearVelocity(btVector3(0, 0, 0));
        body_->setAngularVelocity(btVector3(0, 0, 0));
        // Start the kinematic motion from here, not from an older pose.
        body_->setInterpolationWorldTransform(body_->getWorldTransform());
    }
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
    constraints_ = constraints;
    if (world_) world_->RefreshBody(*this);
}

// ---------------------------------------------------------------- pose

Vector3 Rigidbody::position() const {
    return body_ ? FromBullet(body_->getWorldTransform().getOrigin()) : transform()->position();
}

Quaternion Rigidbody::rotation() const {
    return body_ ? FromBullet(body_->getWorldTransform().getRotation()) : transform()->rotation();
}

// Call this after writing the transform: it records the change count along with the pose, so the
// next sync does not mistake the body's own write for an edit by game code.
void Rigidbody::RememberPose() {
    const Transform* t = transform();
    lastPosition_ = t->position();
    lastRotation_ = t->rotation();
    lastWorldChange_ = t->worldChangeCount();
}

void Rigidbody::SetPosition(Vector3 position) {
    if (!CheckFinite(*this, position, "position")) return;
    // A teleport cancels a pending MovePosition, which would otherwise pull the body away again in
    // the next step. A pending MoveRotation stays.
    hasMovePosition_ = false;
    Transform* t = transform();
    t->SetPosition(position);
    if (body_) {
        if (world_) world_->Settle(*this);  // before the pose it was worked out for goes
        btTransform pose = body_->getWorldTransform();
        pose.setOrigin(ToBullet(position));
        body_->setWorldTransform(pose);
        // Both poses are set, since Bullet works out a kinematic body's velocity from the
        // difference between them and would take the jump for motion.
        body_->setInterpolationWorldTransform(pose);
        body_->activate(true);
        RememberPose();
    }
}

void Rigidbody::SetRotation(Quaternion rotation) {
    // Only the length is corrected here; there is no finiteness check like the one for positions.
    rotation = rotation.normalized();
    hasMoveRotation_ = false;
    Transform* t = transform();
    t->SetRotation(rotation);
    if (body_) {
        if (world_) world_->Settle(*this);  // before the pose it was worked out for goes
        btTransform pose = body_->getWorldTransform();
        pose.setRotation(ToBullet(rotation));
        body_->setWorldTransform(pose);
        body_->setInterpolationWorldTransform(pose);
        body_->activate(true);
        RememberPose();
    }
}

void Rigidbody::MovePosition(Vector3 position) {
    if (!CheckFinite(*this, position, "MovePosition target")) return;
    // Nothing moves yet. A second call before the step replaces the first target.
    movePosition_ = position;
    hasMovePosition_ = true;
    // The forced form is needed because Bullet's plain activate() skips kinematic objects.
    if (body_) body_->activate(true);
}

void Rigidbody::MoveRotation(Quaternion rotation) {
    moveRotation_ = rotation.normalized();
    hasMoveRotation_ = true;
    if (body_) body_->activate(true);
}

// ------------------------------------------------------------ velocity

Vector3 Rigidbody::velocity() const { return body_ ? FromBullet(body_->getLinearVelocity()) : velocity_; }

void Rigidbody::SetVelocity(Vector3 velocity) {
    if (!CheckFinite(*this, velocity, "velocity")) return;
    if (isKinematic_) return;  // a kinematic body's velocity is its motion
    velocity_ = velocity;
    if (body_) {
        // Bullet's setter does not apply the linear factor, so it is done here: with factor (1, 0,
        // 1), velocity (3, 4, 5) becomes (3, 0, 5).
        body_->setLinearVelocity(ToBullet(velocity) * body_->getLinearFactor());
        // A zero velocity does not wake a sleeping body.
        if (velocity.sqrMagnitude() > 0.0f) body_->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    // Bullet's angular velocity may be out of date until the world settles it, so this must come
    // before the read.
    if (world_) world_->Settle(*this);
    return body_ ? FromBullet(body_->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 velocity) {
    if (!CheckFinite(*this, velocity, "angular velocity")) return;
    if (isKinematic_) return;
    angularVelocity_ = velocity;
    if (body_) {
        body_->setAngularVelocity(ToBullet(velocity) * body_->getAngularFactor());
        if (velocity.sqrMagnitude() > 0.0f) body_->activate(true);
    }
}

// -------------------------------------------------------------- forces

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (!CheckFinite(*this, force, "force")) return;
    if (isKinematic_) return;
    if (!body_) {
        // Outside a world only the immediate modes have an effect.
        if (mode == ForceMode::Impulse) velocity_ += force / mass_;
        // An impulse of 6 on mass 2 adds 3 to the stored velocity, a velocity change of 6 adds 6.
        // Force and Acceleration need a step to act over and are dropped.
        if (mode == ForceMode::VelocityChange) velocity_ += force;
        return;
    }
    const btVector3 f = ToBullet(force);
    switch (mode) {
        case ForceMode::Force: body_->applyCentralForce(f); break;
        // Bullet divides by the mass again when it integrates, so an acceleration of 3 on mass 2
        // goes in as force 6 and comes out as 3.
        case ForceMode::Acceleration: body_->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: body_->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange:
            // The applyCentral calls apply the linear factor themselves; this direct write has to
            // do it by hand to respect locked axes.
            body_->setLinearVelocity(body_->getLinearVelocity() + f * body_->getLinearFactor());
            break;
    }
    body_->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (!CheckFinite(*this, torque, "torque")) return;
    // Unlike AddForce, no mode has an effect outside a world.
    if (isKinematic_ || !body_) return;
    const btVector3 t = ToBullet(torque);
    // Mass-independent modes go through the inertia: torque = I × alpha.
    const btMatrix3x3& invInertia = body_->getInvInertiaTensorWorld();
    // A zero determinant means the inverse inertia cannot be inverted, as for a body that does not
    // turn about some axis; Acceleration then does nothing.
    const bool canTurn = invInertia.determinant() != 0;
    switch (mode) {
        case ForceMode::Force: body_->applyTorque(t); break;
        case ForceMode::Impulse: body_->applyTorqueImpulse(t); break;
        case ForceMode::Acceleration:
            // Inverting the inverse inertia gives I, which Bullet's own multiplication by the
            // inverse cancels in the step, leaving the requested angular acceleration.
            if (canTurn) body_->applyTorque(invInertia.inverse() * t);
            break;
        case ForceMode::VelocityChange:
            body_->setAngularVelocity(body_->getAngularVelocity() + t * body_->getAngularFactor());
            break;
    }
    body_->activate(true);
}

// ------------------------------------------------------------- sleeping

bool Rigidbody::IsSleeping() const { return body_ && !isKinematic_ && body_->getActivationState() == ISLAND_SLEEPING; }

void Rigidbody::Sleep() {
    if (!body_ || isKinematic_) return;
    // Velocities are cleared first so that the body does not resume its old motion when it is
    // woken.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
    if (body_) body_->activate(true);
}

}  // namespace engine
