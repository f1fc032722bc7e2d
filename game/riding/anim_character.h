#pragma once
// The rider's character: feeds the controller's speed and steering into
// the character's animator every frame, fires trick triggers on both the
// character's and the board's animators, and turns the character into a
// ragdoll when the rider falls or crashes.
//
// The ragdoll bodies are kinematic (carried by the animated model) from
// creation until Fail(); after Fail the character stays a ragdoll.
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/field_codecs.h"
#include "engine/physics/rigidbody.h"

class AnimCharacter : public engine::Component {
    ENGINE_COMPONENT(AnimCharacter)
public:
    AnimCharacter() = default;

    static constexpr float kSpeedDampTime = 1.0f;
    static constexpr float kHorizontalDampTime = 0.1f;
    static constexpr float kFailImpulse = 50.0f;

    // While idle the per-frame feed is suspended.
    void IsIdle(bool value);
    bool isIdle() const { return _isIdle; }
    // Trick number clamped onto the configured tricks; nothing without any.
    void UseSkill(int idx);
    // Ragdoll: animator off, bodies handed to physics, body 0 pushed by
    // (direction + up) × 50.
    void Fail(engine::Vector3 direction);

    float VerticalValue() const { return _verticalValue; }
    void SetVerticalValue(float value) { _verticalValue = value; }
    float HorizontalValue() const { return _horizontalValue; }
    void SetHorizontalValue(float value) { _horizontalValue = value; }

    engine::Animator* animator() const { return _animator.get(); }
    engine::Animator* boardAnimator() const { return _animatorBoard.get(); }
    const std::vector<engine::Ref<engine::Rigidbody>>& ragdollBodies() const { return _rigidBodies; }

    static void DeclareFields(engine::Fields<AnimCharacter>& f) {
        f("_animator", &AnimCharacter::_animator)("_animatorBoard", &AnimCharacter::_animatorBoard)(
            "_animSkillNames", &AnimCharacter::_animSkillNames)("_rigidBodies", &AnimCharacter::_rigidBodies);
    }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    std::vector<int> _animSkillInts;
    int _animVerticalID = 0;
    int _animHorizontalID = 0;
    int _idleID = 0;
    bool _isIdle = false;
    engine::Ref<engine::Animator> _animator;
    engine::Ref<engine::Animator> _animatorBoard;
    std::vector<std::string> _animSkillNames;
    std::vector<engine::Ref<engine::Rigidbody>> _rigidBodies;
    float _verticalValue = 0.0f;
    float _horizontalValue = 0.0f;
};
