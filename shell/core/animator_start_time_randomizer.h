#pragma once
// Starts the animator on its object at a random point of its current
// state and at a random speed, so copies of one prop do not move in step.
// Both draws come from the engine's shared random generator.
#include "engine/core/component.h"
#include "engine/core/field_codecs.h"

namespace MorvaneNamespace {

class AnimatorStartTimeRandomizer final : public engine::Component {
    ENGINE_COMPONENT(AnimatorStartTimeRandomizer)
public:
    float speedMin = 1.0f;
    float speedMax = 1.0f;

    static void DeclareFields(engine::Fields<AnimatorStartTimeRandomizer>& f) {
        f("speedMin", &AnimatorStartTimeRandomizer::speedMin)("speedMax", &AnimatorStartTimeRandomizer::speedMax);
    }

protected:
    void Start() override;
};

}  // namespace MorvaneNamespace
