#pragma once
// A ball joint between two ragdoll bodies, held by the game rather than by
// the physics solver: every physics step, while both bodies are under
// physics, it gives them the velocity change that closes the gap between
// their anchors (a share of it per step) and cancels their drift apart.
// Kinematic bodies are left alone: while the character is animated its
// bones carry the bodies.
//
// Authored: "_connectedBody" (the parent bone's Rigidbody), "_anchor" (on
// this body, in its local frame; the connected anchor is where that point
// sat on the connected body when the joint woke).
#include "engine/core/field_codecs.h"
#include "engine/physics/rigidbody.h"

class RagdollJoint : public engine::Component {
    ENGINE_COMPONENT(RagdollJoint)
public:
    // Share of the anchor gap closed per physics step.
    static constexpr float kCorrection = 0.5f;

    RagdollJoint() = default;

    engine::Rigidbody* connectedBody() const { return _connectedBody.get(); }
    // World distance between the two anchors.
    float Separation() const;

    static void DeclareFields(engine::Fields<RagdollJoint>& f) {
        f("_connectedBody", &RagdollJoint::_connectedBody)("_anchor", &RagdollJoint::_anchor);
    }

protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    engine::Vector3 AnchorOnBody() const;
    engine::Vector3 AnchorOnConnected() const;

    engine::Ref<engine::Rigidbody> _connectedBody;
    engine::Vector3 _anchor;

    engine::Ref<engine::Rigidbody> body_;
    engine::Vector3 connectedAnchor_;
};
