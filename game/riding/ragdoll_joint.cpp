/*
 * Awake fixes where the two anchors meet, and FixedUpdate then turns the gap between them into
 * opposite velocity changes split by mass. Nothing is pushed unless both bodies exist and neither
 * is kinematic. Separation measures the same gap without touching the bodies.
 */
#include "game/riding/ragdoll_joint.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

using engine::Vector3;

ENGINE_REGISTER_COMPONENT(RagdollJoint);

void RagdollJoint::Awake() {
    body_ = GetComponent<engine::Rigidbody>();
    if (!body_ || !_connectedBody) {
        engine::Log::Warning("RagdollJoint on \"" + std::string(gameObject()->name()) +
                                 "\" needs a Rigidbody on its object and a _connectedBody; it holds nothing",
                             this);
        return;
    }
    connectedAnchor_ = _connectedBody->transform()->InverseTransformPoint(AnchorOnBody());
}

Vector3 RagdollJoint::AnchorOnBody() const { return transform()->TransformPoint(_anchor); }

Vector3 RagdollJoint::AnchorOnConnected() const {
    return _connectedBody->transform()->TransformPoint(connectedAnchor_);
}

float RagdollJoint::Separation() const {
    if (!_connectedBody) return 0.0f;
    return Vector3::Distance(AnchorOnBody(), AnchorOnConnected());
}

void RagdollJoint::FixedUpdate() {
    engine::Rigidbody* a = body_.get();
    engine::Rigidbody* b = _connectedBody.get();
    if (!a || !b || a->isKinematic() || b->isKinematic()) return;
    const float dt = engine::Time::fixedDeltaTime();
    // Negated so that a NaN step is refused as well as zero, which would divide by zero below.
    if (!(dt > 0.0f)) return;
    const float wa = 1.0f / std::max(a->mass(), 1e-4f);
    const float wb = 1.0f / std::max(b->mass(), 1e-4f);
    const Vector3 gap = AnchorOnBody() - AnchorOnConnected();
    const Vector3 wanted = gap * (-kCorrection / dt);
    // Dividing by wa + wb brings the relative velocity to wanted: with masses 1 and 3, a takes
    // three quarters of the change and b one quarter, the opposite way.
    const Vector3 impulse = (wanted - (a->velocity() - b->velocity())) / (wa + wb);
    a->AddForce(impulse * wa, engine::ForceMode::VelocityChange);
    b->AddForce(impulse * -wb, engine::ForceMode::VelocityChange);
}
