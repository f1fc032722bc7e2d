/*
 * Drives the rider's animation until a crash and then hands the body to physics. Awake() leaves
 * the bones kinematic under the animator, Update() feeds it the speed and steering values, and
 * Fail() swaps the two roles.
 */
#include "game/riding/anim_character.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/time.h"

ENGINE_REGISTER_COMPONENT(AnimCharacter);

void AnimCharacter::Awake() {
    _animVerticalID = engine::Animator::StringToHash("Speed");
    _animHorizontalID = engine::Animator::StringToHash("Horizontal");
    _idleID = engine::Animator::StringToHash("IsIdle");
    // Filled in the order of _animSkillNames, so the index given to UseSkill() counts through that
    // list.
    _animSkillInts.clear();
    for (const std::string& name : _animSkillNames) _animSkillInts.push_back(engine::Animator::StringToHash(name));
    for (const auto& body : _rigidBodies)
        if (body) body->SetKinematic(true);
    if (_animator) _animator->SetEnabled(true);
}

void AnimCharacter::Start() {
    // Set without damping, so the damped changes in Update() begin from this value.
    if (_animator) _animator->SetFloat(_animVerticalID, -0.5f);
}

void AnimCharacter::Update() {
    if (_isIdle || !_animator) return;
    const float dt = engine::Time::deltaTime();
    _animator->SetFloat(_animVerticalID, _verticalValue, kSpeedDampTime, dt);
    _animator->SetFloat(_animHorizontalID, _horizontalValue, kHorizontalDampTime, dt);
}

void AnimCharacter::IsIdle(bool value) {
    _isIdle = value;
    if (_animator) _animator->SetBool(_idleID, value);
}

void AnimCharacter::UseSkill(int idx) {
    if (_animSkillInts.empty()) return;
    // An index out of range picks the nearest trick: with three, 7 gives the last and -1 the
    // first.
    const int trick = _animSkillInts[static_cast<size_t>(std::clamp(idx, 0, static_cast<int>(_animSkillInts.size()) - 1))];
    if (_animator) _animator->SetTrigger(trick);
    if (_animatorBoard) _animatorBoard->SetTrigger(trick);
}

void AnimCharacter::Fail(engine::Vector3 direction) {
    // The animator goes off before the bodies are released, as it would otherwise keep posing the
    // bones that physics now moves.
    if (_animator) _animator->SetEnabled(false);
    for (const auto& body : _rigidBodies)
        if (body) body->SetKinematic(false);
    // Only the first body is pushed, and the joints pull the rest along. Adding up() lifts the
    // throw even when direction is zero.
    if (!_rigidBodies.empty() && _rigidBodies[0])
        _rigidBodies[0]->AddForce((direction + engine::Vector3::up()) * kFailImpulse, engine::ForceMode::Impulse);
}
