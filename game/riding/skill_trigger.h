#pragma once
// A trigger volume that plays a trick (a skill index of 0 or more) or,
// with the index -1, sets how far the steering animation swings: full in
// a turning zone, 0.7 on a straight.
#include <cstdint>

#include "engine/core/field_codecs.h"
#include "game/riding/direction.h"

class SkillTrigger : public engine::Component {
    ENGINE_COMPONENT(SkillTrigger)
public:
    SkillTrigger() = default;

    int32_t SkillIndex() const { return _skillIndex; }
    Direction WayDirection() const { return _wayDirection; }

    static void DeclareFields(engine::Fields<SkillTrigger>& f) {
        f("_wayDirection", &SkillTrigger::_wayDirection)("_skillIndex", &SkillTrigger::_skillIndex);
    }

private:
    Direction _wayDirection = Direction::Forward;
    int32_t _skillIndex = -1;
};
