/*
 * Turns the joint's three limits in degrees into a Bullet cone-twist constraint. SetLimits stores
 * them and calls Invalidate; BuildConstraint converts them to radians as it creates the
 * constraint.
 */
#include "engine/physics/character_joint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "engine/physics/bullet_math.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CharacterJoint);

namespace {
// Bullet's cone solver degenerates at a half-turn.
constexpr float kMostDegrees = 179.0f;

float Radians(float degrees) {
    // Finiteness is tested first because std::clamp would let a NaN through; such a limit becomes
    // 0. A limit of 180 is cut to 179, about 3.124 radians.
    const float clamped = std::isfinite(degrees) ? std::clamp(degrees, 0.0f, kMostDegrees) : 0.0f;
    return clamped * Mathf::Deg2Rad;
}
}  // namespace

void CharacterJoint::SetLimits(float twist, float swing1, float swing2) {
    // All three are checked before any is stored, so one bad value leaves the old limits whole.
    if (!std::isfinite(twist) || !std::isfinite(swing1) || !std::isfinite(swing2)) {
        Log::Error("CharacterJoint on \"" + std::string(gameObject()->name()) + "\": limits must be numbers; ignored",
                   this);
        return;
    }
    twistLimit_ = std::clamp(twist, 0.0f, 180.0f);
    swing1Limit_ = std::clamp(swing1, 0.0f, 180.0f);
    swing2Limit_ = std::clamp(swing2, 0.0f, 180.0f);
    Invalidate();
}

std::unique_ptr<btTypedConstraint> CharacterJoint::BuildConstraint(btRigidBody& a, btRigidBody* b,
                                                                   const btTransform& frameInA,
                                                                   const btTransform& frameInB) {
    std::unique_ptr<btConeTwistConstraint> cone;
    if (b) {
        cone = std::make_unique<btConeTwistConstraint>(a, *b, frameInA, frameInB);
    } else {
        cone = std::make_unique<btConeTwistConstraint>(a, frameInA);
        // The one-body constructor takes only frameInA and derives its own second frame, so
        // frameInB must be set afterwards.
        cone->setFrames(frameInA, frameInB);
    }
    // Bullet takes both swings first and the twist last, unlike SetLimits.
    cone->setLimit(Radians(swing1Limit_), Radians(swing2Limit_), Radians(twistLimit_));
    return cone;
}

}  // namespace engine
