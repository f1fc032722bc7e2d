#pragma once
// A constraint between the Rigidbody on this object and a connected body
// (or the world, when none is set). The joint's anchor is a point in this
// object's local frame; the connected anchor is the same point in the
// connected body's frame, taken where the anchor sits when the joint first
// joins the world unless it is set by hand. The joint's axes are fixed
// to both bodies at that moment too, so the pose the bodies have then is
// the joint's rest pose.
//
// The constraint lives in the physics world while both bodies are in it.
// A body leaving (disabled or destroyed) takes the constraint down; it is
// rebuilt from the stored frames when the body comes back; a connected
// body that is destroyed leaves the joint holding nothing. While both
// sides are kinematic (or one is kinematic and the other is the world)
// there is nothing to solve and the constraint is switched off.
//
// Authored: "connectedBody", "anchor", "autoConfigureConnectedAnchor"
// (default on), "connectedAnchor" (used when that is off), "axis" and
// "swingAxis" (the joint frame, local), "enableCollision" (default off:
// linked bodies pass through each other, as the bones of a ragdoll must).
#include <memory>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/rigidbody.h"

class btRigidBody;
class btTransform;
class btTypedConstraint;

namespace engine {

class PhysicsWorld;

class Joint : public Component {
public:
    ~Joint() override;

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void SetConnectedBody(Rigidbody* body);
    Vector3 anchor() const { return anchor_; }
    void SetAnchor(Vector3 anchor);
    Vector3 connectedAnchor() const { return connectedAnchor_; }
    // Setting the connected anchor turns automatic configuration off.
    void SetConnectedAnchor(Vector3 anchor);
    bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
    void SetAutoConfigureConnectedAnchor(bool automatic);
    bool enableCollision() const { return enableCollision_; }
    void SetEnableCollision(bool enable);

    // The anchor on this body and on the connected body (or the world), in
    // world space; apart only while the solver has not caught up.
    Vector3 WorldAnchor() const;
    Vector3 ConnectedWorldAnchor() const;
    // The constraint is in the world and being solved.
    bool isSolving() const;

protected:
    Joint();

    // The Bullet constraint between `a` and `b` (null: the world) with the
    // joint frame given in each body's frame.
    virtual std::unique_ptr<btTypedConstraint> BuildConstraint(btRigidBody& a, btRigidBody* b,
                                                               const btTransform& frameInA,
                                                               const btTransform& frameInB) = 0;
    // A change of limits: the constraint is rebuilt before the next step.
    void Invalidate();

    void OnEnable() override;
    void OnDisable() override;

    // The joint frame's twist axis and a second axis across it, in this
    // object's local frame.
    Vector3 axis_{1.0f, 0.0f, 0.0f};
    Vector3 secondaryAxis_{0.0f, 1.0f, 0.0f};

    template <class T>
    static void DeclareJointFields(Fields<T>& f) {
        f("connectedBody", &Joint::connectedBody_)("anchor", &Joint::anchor_)(
            "autoConfigureConnectedAnchor", &Joint::autoConfigure_)("connectedAnchor", &Joint::connectedAnchor_)(
            "enableCollision", &Joint::enableCollision_)("axis", &Joint::axis_)("swingAxis", &Joint::secondaryAxis_);
    }

private:
    friend class PhysicsWorld;

    // World side, once per step before the solver runs.
    void Sync(PhysicsWorld& world);
    // Takes the constraint out of the world and drops it.
    void Release();
    // Captures the rest frames from the bodies' current poses.
    void CaptureFrames(const Rigidbody& own);

    Ref<Rigidbody> connectedBody_;
    Vector3 anchor_;
    Vector3 connectedAnchor_;
    bool autoConfigure_ = true;
    bool enableCollision_ = false;

    PhysicsWorld* world_ = nullptr;
    Ref<Rigidbody> ownBody_;  // the body on this object, as last looked up
    std::unique_ptr<btTypedConstraint> constraint_;
    const btRigidBody* builtA_ = nullptr;
    const btRigidBody* builtB_ = nullptr;
    bool framesCaptured_ = false;
    bool hadConnectedBody_ = false;  // when the frames were captured
    // Joint frame in this body's frame and in the connected body's (or the
    // world's) frame; unscaled.
    Vector3 framePositionA_, framePositionB_;
    Quaternion frameRotationA_, frameRotationB_;
};

}  // namespace engine
