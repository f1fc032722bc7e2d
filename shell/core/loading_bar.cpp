/*
 * Turns a transform in fixed steps, one per animationDelay of real time, by assigning rotations
 * from a table built in advance. Awake settles the delay, the transform and the first due time,
 * and Update relies on all three. The step index keeps advancing even when there is no transform
 * to turn.
 */
#include "shell/core/loading_bar.h"

#include <cmath>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace MorvaneNamespace {

ENGINE_REGISTER_COMPONENT(LoadingBar);

namespace {
std::array<engine::Quaternion, LoadingBar::kStepCount> MakeRotations() {
    std::array<engine::Quaternion, LoadingBar::kStepCount> steps{};
    for (int k = 0; k < LoadingBar::kStepCount; ++k)
        steps[static_cast<size_t>(k)] = engine::Quaternion::Euler(0.0f, 0.0f, static_cast<float>(k) * LoadingBar::kStepDegrees);
    return steps;
}
}  // namespace

const std::array<engine::Quaternion, LoadingBar::kStepCount> LoadingBar::rotations = MakeRotations();

void LoadingBar::Awake() {
    // The negated comparison also catches NaN, which a plain `<= 0` would let through. Update
    // divides by this value, so it has to be positive and finite.
    if (!(animationDelay > 0.0f) || !std::isfinite(animationDelay)) {
        engine::Log::Warning("Loading Bar \"" + std::string(gameObject()->name()) + "\": animationDelay " +
                                 std::to_string(animationDelay) + " is not a positive time; using " +
                                 std::to_string(kDefaultDelay) + " s",
                             gameObject());
        animationDelay = kDefaultDelay;
    }
    cachedTransform = jigglyMovement ? transform() : transform()->Find("Overlay");
    if (!cachedTransform)
        engine::Log::Warning("Unassigned \"Overlay\" child in Loading Bar \"" + std::string(gameObject()->name()) + "\"!",
                             gameObject());
    nextFrameTime = RealTime() + animationDelay;
}

void LoadingBar::Update() {
    const double now = RealTime();
    if (now < nextFrameTime) return;

    // Every step due since the last frame, counted at once: after a long
    // stall (the app in the background) there may be very many.
    const double delay = animationDelay;
    // With a delay of 0.1, a due time of 5.0 and now at 5.25, this gives floor(2.5) + 1 = 3 steps
    // and the next due time becomes 5.3, so the original rhythm is kept.
    double due = std::floor((now - nextFrameTime) / delay) + 1.0;
    nextFrameTime += due * delay;
    while (now >= nextFrameTime) {  // rounding in the division
        nextFrameTime += delay;
        due += 1.0;
    }
    // Reduced while still a double, because after a long stall the count might not fit an int.
    const int steps = static_cast<int>(std::fmod(due, static_cast<double>(kStepCount)));
    // Adding kStepCount before the remainder keeps it from going negative: 3 steps back from index
    // 1 land on kStepCount - 2.
    index = clockwise ? (index - steps + kStepCount) % kStepCount : (index + steps) % kStepCount;

    if (cachedTransform) cachedTransform->SetLocalRotation(rotations[static_cast<size_t>(index)]);
}

double LoadingBar::RealTime() { return engine::Runtime::Current().time().realtimeSinceStartup; }

}  // namespace MorvaneNamespace
