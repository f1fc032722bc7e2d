/*
 * Turns the animator's normalised time into the stick's z angle, at Start and again in LateUpdate,
 * and leaves x and y alone.
 */
#include "shell/ui/bonus_stick_swing.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(BonusStickSwing);

void BonusStickSwing::DeclareFields(engine::Fields<BonusStickSwing>& f) { f("amplitude", &BonusStickSwing::amplitude_); }

void BonusStickSwing::Start() { Pose(); }

void BonusStickSwing::LateUpdate() { Pose(); }

void BonusStickSwing::Pose() {
    const engine::Animator* animator = gameObject()->GetComponent<engine::Animator>();
    if (!animator) return;
    const float t = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    // Only the fraction of t counts, so later loops repeat the swing: with amplitude 70, t = 1.25
    // gives sin(pi / 2) = 1 and z = 70.
    const float z = amplitude_ * std::sin(2.0f * engine::Mathf::PI * (t - std::floor(t)));
    engine::Transform* stick = transform();
    engine::Vector3 euler = stick->localEulerAngles();
    euler.z = z;
    stick->SetLocalEulerAngles(euler);
}

}  // namespace MorvaneNamespace
