#pragma once
// Advances every enabled Animator and Animation once a frame, after
// routines, by scaled or unscaled time as each asks.
#include <vector>

#include "engine/core/runtime_service.h"

namespace engine {

class Animator;
class Animation;

class AnimationService : public RuntimeService {
public:
    void Add(Animator* animator);
    void Remove(Animator* animator);
    void Add(Animation* animation);
    void Remove(Animation* animation);
    void AfterRoutines(const TimeState& time) override;

private:
    std::vector<Animator*> animators_;
    std::vector<Animation*> animations_;
};

}  // namespace engine
