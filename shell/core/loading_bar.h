#pragma once
// A loading spinner that turns in fixed 30-degree steps, one step every
// animationDelay seconds of real time, so it keeps turning while the game
// is paused. Frames that come late catch up every step they missed.
//
// Only the child named "Overlay" turns, unless jigglyMovement turns the
// whole object.
#include <array>

#include "engine/core/component.h"
#include "engine/core/field_codecs.h"
#include "engine/math/quaternion.h"

namespace MorvaneNamespace {

class LoadingBar final : public engine::Component {
    ENGINE_COMPONENT(LoadingBar)
public:
    static constexpr int kStepCount = 12;
    static constexpr float kStepDegrees = 30.0f;
    static constexpr float kDefaultDelay = 0.1f;

    float animationDelay = kDefaultDelay;
    bool clockwise = true;
    bool jigglyMovement = false;

    int Index() const { return index; }

    static void DeclareFields(engine::Fields<LoadingBar>& f) {
        f("animationDelay", &LoadingBar::animationDelay)("clockwise", &LoadingBar::clockwise)(
            "jigglyMovement", &LoadingBar::jigglyMovement);
    }

protected:
    void Awake() override;
    void Update() override;

private:
    static const std::array<engine::Quaternion, kStepCount> rotations;

    // Real time since start-up, unrounded: a float loses the step times of
    // a long session.
    static double RealTime();

    engine::Ref<engine::Transform> cachedTransform;
    double nextFrameTime = 0.0;
    int index = 0;
};

}  // namespace MorvaneNamespace
