#pragma once
// A curve authored as keyframes and evaluated by cubic Hermite segments, the
// kind designers draw for speed ramps, camera swings and scale-over-time.
//
// Between keys k0 and k1, with dt = t1 - t0 and s = (t - t0) / dt:
//
//   value = h00(s) v0 + h10(s) dt out0 + h01(s) v1 + h11(s) dt in1
//
// so tangents are slopes in value per unit of time. An infinite tangent on
// either side makes the segment a step: it holds v0 until t1. Before the
// first key the curve holds the first value, after the last key the last
// value. An empty curve is 0 everywhere; a single key is its value.
#include <initializer_list>
#include <span>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;   // slope arriving at the key
    float outTangent = 0.0f;  // slope leaving the key

    constexpr Keyframe() = default;
    constexpr Keyframe(float time_, float value_, float inTangent_ = 0.0f, float outTangent_ = 0.0f)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
    constexpr bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time (keys at equal times keep their order, which
    // makes a jump). A key whose time or value is not a finite number, or
    // whose tangent is NaN, is left out and reported to the log.
    explicit AnimationCurve(std::span<const Keyframe> keys);
    AnimationCurve(std::initializer_list<Keyframe> keys)
        : AnimationCurve(std::span<const Keyframe>(keys.begin(), keys.size())) {}

    // A straight line from (t0, v0) to (t1, v1), flat outside.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // An S-shaped blend from (t0, v0) to (t1, v1) with flat ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    // The same value at every time.
    static AnimationCurve Constant(float value);

    // Allocation-free; O(log keys). A NaN time reads the first key.
    float Evaluate(float time) const;
    float operator()(float time) const { return Evaluate(time); }

    // Inserts a key in time order and returns its index, or -1 when the key
    // is not finite (reported to the log).
    int AddKey(const Keyframe& key);
    void RemoveKey(int index);
    void Clear() { keys_.clear(); }
    // Room for this many keys, so assigning a curve of up to as many keys
    // (a per-segment camera curve, say) reuses it.
    void Reserve(int keys) { keys_.reserve(static_cast<size_t>(keys > 0 ? keys : 0)); }

    std::span<const Keyframe> keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    const Keyframe& operator[](int index) const { return keys_[static_cast<size_t>(index)]; }

    // Time of the first and last key; 0 for an empty curve.
    float startTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
    float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }
    float duration() const { return endTime() - startTime(); }

    bool operator==(const AnimationCurve&) const = default;

private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
