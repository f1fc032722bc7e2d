#pragma once
// One coin flying from a point of the screen to the coin counter. It
// accelerates towards the counter (position eased by t²), changes size along
// the module's scale curve, and when it arrives adds its share of the
// reward to the shown total and reports that it is done, which sends it
// back to the interface module's pool. Runs on real time, so coins keep
// flying while the game is paused.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace engine {
class AnimationCurve;
class Image;
}

namespace MorvaneNamespace {


class SpawnedCoin final : public engine::Component {
    ENGINE_COMPONENT(SpawnedCoin)
public:
    using AnimationFinishedDelegate = std::function<void(SpawnedCoin& coin)>;

    // Both points in world space (screen pixels for the overlay interface).
    // The curve is the caller's and must outlive the flight. The coin is
    // placed and sized at once, before it is first drawn.
    void Animate(engine::Vector3 startPos, engine::Vector3 destination, const engine::AnimationCurve& scaleCurve,
                 float scaleMultiplier, float timeMultiplier, int rewardAmount);

    // Called once when the flight ends.
    AnimationFinishedDelegate OnAnimationFinished;

    int RewardAmount() const { return rewardAmount; }
    // Start and end, in the local space of the coin's parent.
    engine::Vector3 StartPos() const { return startPos; }
    engine::Vector3 Destination() const { return destination; }
    float TimeMultiplier() const { return timeMultiplier; }
    float ScaleMultiplier() const { return scaleMultiplier; }
    engine::Image* CoinIcon() const { return coinIcon.get(); }

    static void DeclareFields(engine::Fields<SpawnedCoin>& f);

protected:
    void Update() override;

private:
    void Step(float unscaledDeltaTime);

    engine::Ref<engine::Image> coinIcon;
    engine::Vector3 startPos{};
    engine::Vector3 destination{};
    const engine::AnimationCurve* scaleCurve = nullptr;
    float scaleMultiplier = 1.0f;
    float t = 0.0f;
    float timeMultiplier = 1.0f;
    int rewardAmount = 0;
    bool flying = false;
};

}  // namespace MorvaneNamespace
