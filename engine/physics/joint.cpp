/*
 * Turns a joint component into a Bullet constraint and keeps the two in step. Setters only store
 * values and drop the current constraint; Sync, run before the solver, looks up both bodies,
 * captures the rest frames if none are held and builds the constraint again. Release drops the
 * constraint but keeps the captured frames, so a rebuild returns to the same rest pose unless a
 * setter has cleared framesCaptured_.
 */
#include "engine/physics/joint.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

// The rotation whose x axis is `axis` and whose y axis is as close to
// `secondary` as a right angle allows.
Quaternion FrameFromAxes(Vector3 axis, Vector3 secondary) {
    Vector3 x = axis.normalized();
    // A unit vector has squared length 1, so a value under 0.5 means the axis was too short to
    // normalize.
    if (x.sqrMagnitude() < 0.5f) x = Vector3::right();
    // Removes the part of `secondary` along x: for x = (1,0,0) and secondary = (1,1,0) this leaves
    // (0,1,0).
    Vector3 y = secondary - x * Vector3::Dot(secondary, x);
    if (y.sqrMagnitude() < 1e-8f) {
        // Parallel axes: any direction across the twist axis will do.
        const Vector3 helper = std::fabs(x.y) < 0.9f ? Vector3::up() : Vector3::forward();
        y = helper - x * Vector3::Dot(helper, x);
    }
    y = y.normalized();
    // With z = x cross y, the rotation's own x axis comes out as `x`.
    return Quaternion::LookRotation(Vector3::Cross(x, y), y);
}

}  // namespace

Joint::Joint() = default;

Joint::~Joint() {
    Release();
    if (world_) world_->RemoveJoint(*this);
}

void Joint::OnEnable() {
    if (!Runtime::HasCurrent()) return;
    world_ = &Runtime::Current().Service<PhysicsWorld>();
    world_->AddJoint(*this);
}

void Joint::OnDisable() {
    // Must run while world_ is still set, since Release needs it to take the constraint out of
    // Bullet.
    Release();
    if (world_) world_->RemoveJoint(*this);
    world_ = nullptr;
}

void Joint::Invalidate() { Release(); }

void Joint::SetConnectedBody(Rigidbody* body) {
    connectedBody_ = body;
    framesCaptured_ = false;
    Release();
}

void Joint::SetAnchor(Vector3 anchor) {
    anchor_ = anchor;
    framesCaptured_ = false;
    Release();
}

void Joint::SetConnectedAnchor(Vector3 anchor) {
    connectedAnchor_ = anchor;
    autoConfigure_ = false;
    framesCaptured_ = false;
    Release();
}

void Joint::SetAutoConfigureConnectedAnchor(bool automatic) {
    autoConfigure_ = automatic;
    framesCaptured_ = false;
    Release();
}

void Joint::SetEnableCollision(bool enable) {
    // The frames stay valid here; only the flag handed to addConstraint changes, so the constraint
    // has to be added again.
    if (enableCollision_ == enable) return;
    enableCollision_ = enable;
    Release();
}

bool Joint::isSolving() const { return constraint_ && constraint_->isEnabled(); }

Vector3 Joint::WorldAnchor() const {
    if (!framesCaptured_) return transform()->TransformPoint(anchor_);
    const Transform* t = transform();
    return t->position() + t->rotation() * framePositionA_;
}

Vector3 Joint::ConnectedWorldAnchor() const {
    const Rigidbody* other = connectedBody_.get();
    if (!framesCaptured_) {
        if (autoConfigure_) return WorldAnchor();
        return other ? other->transform()->TransformPoint(connectedAnchor_) : connectedAnchor_;
    }
    if (!hadConnectedBody_) return framePositionB_;
    // With the connected body gone, both anchors coincide, so no separation is reported.
    if (!other) return WorldAnchor();
    const Transform* t = other->transform();
    return t->position() + t->rotation() * framePositionB_;
}

void Joint::CaptureFrames(const Rigidbody& own) {
    const Transform* t = own.transform();
    const Quaternion ownRotation = t->rotation();
    const Quaternion toOwn = Quaternion::Inverse(ownRotation);
    const Vector3 worldAnchor = transform()->TransformPoint(anchor_);
    const Quaternion jointRotation = FrameFromAxes(ownRotation * axis_, ownRotation * secondaryAxis_);
    // Undoes position and rotation but not scale, so scale ends up in the offset: at (5,0,0),
    // unrotated with scale 2, anchor (1,0,0) lies at (7,0,0) and is stored as (2,0,0).
    framePositionA_ = toOwn * (worldAnchor - t->position());
    frameRotationA_ = (toOwn * jointRotation).normalized();

    const Rigidbody* other = connectedBody_.get();
    hadConnectedBody_ = other != nullptr;
    if (other) {
        const Transform* o = other->transform();
        if (autoConfigure_) connectedAnchor_ = o->InverseTransformPoint(worldAnchor);
        const Quaternion toOther = Quaternion::Inverse(o->rotation());
        framePositionB_ = toOther * (o->TransformPoint(connectedAnchor_) - o->position());
        // Both frames come from the same world rotation, so the joint starts with no relative
        // twist or swing.
        frameRotationB_ = (toOther * jointRotation).normalized();
    } else {
        if (autoConfigure_) connectedAnchor_ = worldAnchor;
        framePositionB_ = connectedAnchor_;
        frameRotationB_ = jointRotation;
    }
    framesCaptured_ = true;
}

void Joint::Sync(PhysicsWorld& world) {
    // A body stays on its object until destroyed, and a later one joins
    // behind it: while the one found is alive, it is the one to find.
    Rigidbody* own = ownBody_.get();
    if (!own) {
        own = GetComponent<Rigidbody>();
        ownBody_ = own;
    }
    Rigidbody* other = connectedBody_.get();
    btRigidBody* a = own ? world.BulletBody(*own) : nullptr;
    btRigidBody* b = other ? world.BulletBody(*other) : nullptr;
    // A connected body that is gone (or out of the world) holds nothing.
    const bool connectedMissing = framesCaptured_ ? (hadConnectedBody_ && !b) : (other && !b);
    if (!a || connectedMissing) {
        Release();
        return;
    }
    // The constraint refers to the exact Bullet bodies it was built with, so a different pointer
    // on either side forces a rebuild.
    if (constraint_ && (builtA_ != a || builtB_ != b)) Release();
    if (!constraint_) {
        if (!framesCaptured_) CaptureFrames(*own);
        constraint_ = BuildConstraint(*a, b, ToBullet(framePositionA_, frameRotationA_),
                                      ToBullet(framePositionB_, frameRotationB_));
        if (!constraint_) return;
        // Bullet's second argument disables collision between the linked bodies, hence the
        // negation.
        world.bullet().addConstraint(constraint_.get(), !enableCollision_);
        builtA_ = a;
        builtB_ = b;
    }
    // Two bodies that physics does not move leave nothing to solve.
    const bool solving = !own->isKinematic() || (other && !other->isKinematic());
    if (constraint_->isEnabled() != solving) constraint_->setEnabled(solving);
    if (solving) {
        // Repeated on each sync, this keeps the linked bodies from falling asleep while the joint
        // is solved.
        a->activate();
        if (b) b->activate();
    }
}

void Joint::Release() {
    if (!constraint_) return;
    // Bullet holds a raw pointer, so removal has to come before the constraint is destroyed.
    if (world_) world_->bullet().removeConstraint(constraint_.get());
    constraint_.reset();
    builtA_ = builtB_ = nullptr;
}

}  // namespace engine
