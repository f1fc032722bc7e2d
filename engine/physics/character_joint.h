#pragma once
// A ball joint with limits, as between the bones of a ragdoll: the
// connected body may twist about the joint's axis by up to
// ±`twistLimit` degrees and swing the axis away by up to `swing1Limit`
// degrees toward the swing axis and `swing2Limit` degrees across both.
// Limits of 180 leave the joint free in that direction.
//
// Authored: the joint fields (Joint) and "twistLimit", "swing1Limit",
// "swing2Limit" (degrees, 0 to 180).
#include "engine/physics/joint.h"

namespace engine {

class CharacterJoint : public Joint {
    ENGINE_COMPONENT(CharacterJoint)
public:
    CharacterJoint() = default;

    float twistLimit() const { return twistLimit_; }
    float swing1Limit() const { return swing1Limit_; }
    float swing2Limit() const { return swing2Limit_; }
    // Degrees, clamped to [0, 180]; a non-finite value is refused.
    void SetLimits(float twist, float swing1, float swing2);

    static void DeclareFields(Fields<CharacterJoint>& f) {
        DeclareJointFields(f);
        f("twistLimit", &CharacterJoint::twistLimit_)("swing1Limit", &CharacterJoint::swing1Limit_)(
            "swing2Limit", &CharacterJoint::swing2Limit_);
    }

protected:
    std::unique_ptr<btTypedConstraint> BuildConstraint(btRigidBody& a, btRigidBody* b, const btTransform& frameInA,
                                                       const btTransform& frameInB) override;

private:
    float twistLimit_ = 20.0f;
    float swing1Limit_ = 45.0f;
    float swing2Limit_ = 45.0f;
};

}  // namespace engine
