/*
 * Builds keyframe curves and samples them. The constructor and AddKey put keys through the same
 * check and keep keys_ ascending by time, which the binary searches in AddKey and Evaluate depend
 * on. The factory functions go through the constructor, so their keys are filtered and sorted too.
 */
#include "engine/math/animation_curve.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/log.h"

namespace engine {

namespace {

// What makes a key unusable, or null when it is fine.
const char* KeyProblem(const Keyframe& key) {
    if (!std::isfinite(key.time)) return "time";
    if (!std::isfinite(key.value)) return "value";
    // Infinite tangents pass, since Evaluate reads them as a step.
    if (std::isnan(key.inTangent) || std::isnan(key.outTangent)) return "tangent";
    return nullptr;
}

void ReportLeftOut(const std::string& which, const char* problem) {
    Log::Error("AnimationCurve: " + which + " has a non-finite " + problem + " and is left out");
}

bool TimeBefore(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

}  // namespace

AnimationCurve::AnimationCurve(std::span<const Keyframe> keys) {
    keys_.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (const char* problem = KeyProblem(keys[i])) {
            ReportLeftOut("key " + std::to_string(i), problem);
            continue;
        }
        keys_.push_back(keys[i]);
    }
    std::stable_sort(keys_.begin(), keys_.end(), TimeBefore);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Tangents belong to the earlier and later key, whatever the argument order.
    if (t1 < t0) {
        std::swap(t0, t1);
        std::swap(v0, v1);
    }
    // Equal times would divide by zero below; two flat keys give a jump from v0 to v1 instead.
    if (t0 == t1) return AnimationCurve{Keyframe(t0, v0), Keyframe(t1, v1)};
    const float slope = (v1 - v0) / (t1 - t0);
    // From (0, 0) to (2, 10) the slope is 5. At time 1 the tangent terms are 1.25 and -1.25 and
    // cancel, leaving 0.5 * 10 = 5, on the line.
    return AnimationCurve{Keyframe(t0, v0, 0.0f, slope), Keyframe(t1, v1, slope, 0.0f)};
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve{Keyframe(t0, v0), Keyframe(t1, v1)};
}

AnimationCurve AnimationCurve::Constant(float value) { return AnimationCurve{Keyframe(0.0f, value)}; }

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    if (std::isnan(time)) return keys_.front().value;
    // First key strictly after `time`: keys at equal times form a jump, and
    // the later of them holds from that time on.
    const auto after = std::upper_bound(keys_.begin(), keys_.end(), time,
                                        [](float t, const Keyframe& k) { return t < k.time; });
    if (after == keys_.begin()) return keys_.front().value;
    if (after == keys_.end()) return keys_.back().value;

    // Both ends are ruled out above, so k0.time <= time < k1.time and dt is above zero.
    const Keyframe& k0 = *(after - 1);
    const Keyframe& k1 = *after;
    // Tested before the polynomial, where an infinite tangent times a zero weight at s = 0 would
    // give NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;

    const float dt = k1.time - k0.time;
    const float s = (time - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    if (const char* problem = KeyProblem(key)) {
        ReportLeftOut("added key", problem);
        return -1;
    }
    // Goes after keys of the same time, so the new key's value holds from that time on.
    const auto at = std::upper_bound(keys_.begin(), keys_.end(), key, TimeBefore);
    const auto inserted = keys_.insert(at, key);
    return static_cast<int>(inserted - keys_.begin());
}

void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) {
        Log::Error("AnimationCurve: no key " + std::to_string(index) + " to remove (curve has " +
                   std::to_string(keys_.size()) + ")");
        return;
    }
    // Later keys move down by one, so indices held for them no longer match.
    keys_.erase(keys_.begin() + index);
}

}  // namespace engine
