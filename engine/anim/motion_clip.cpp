/*
 * Reads keyframed motion clips from JSON and samples their tracks at a given time.
 * MotionClip::Load goes through the asset cache to Read, which rejects malformed input, fills each
 * track's time and value lists in step, and calls Prepare once a track's keys are complete. At
 * play time ClipTime turns normalised time into seconds, and PositionAt and RotationAt find the
 * surrounding keys with Bracket and blend between them. Sampling changes nothing in the clip: the
 * place reached in a track is kept in a cursor owned by the caller.
 */
#include "engine/anim/motion_clip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/asset_file.h"
#include "engine/core/field_codecs.h"
#include "engine/math/mathf.h"

namespace engine {

namespace {

// The key pair around t and how far between them; `cursor` is the index
// of the later key of the pair last found.
void Bracket(const std::vector<float>& times, float t, uint32_t& cursor, size_t& a, size_t& b, float& f) {
    // The list must be non-empty and in order. Outside the keys the pair collapses to a == b with
    // f 0 and the cursor is left alone. A one-key track ends in one of these two branches, so the
    // search below has at least two keys.
    if (t <= times.front()) {
        a = b = 0;
        f = 0.0f;
        return;
    }
    if (t >= times.back()) {
        a = b = times.size() - 1;
        f = 0.0f;
        return;
    }
    // The first key after t, as upper_bound finds it: the remembered pair
    // or the next one when still valid (time mostly runs forward).
    b = cursor;
    // The range checks let a cursor of 0, or one too large for this list, through to the next test
    // or the search. With times 0, 0.5, 1 and a cursor of 1, t = 0.7 steps to b = 2 and gives f =
    // 0.4.
    if (!(b > 0 && b < times.size() && times[b - 1] <= t && t < times[b])) {
        if (b + 1 < times.size() && times[b] <= t && t < times[b + 1]) ++b;
        else b = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    }
    cursor = static_cast<uint32_t>(b);
    a = b - 1;
    const float span = times[b] - times[a];
    f = span > 0.0f ? (t - times[a]) / span : 0.0f;
}

// Keys of three numbers (or, where `quaternions`, also of four) after the time.
template <class Emit>
void ReadKeys(const Json& keys, std::vector<float>& times, bool quaternions, BindContext& ctx, Emit emit) {
    if (!keys.is_array() || keys.empty()) ctx.Fail("expected a list of [time, x, y, z] keys");
    for (size_t i = 0; i < keys.size(); ++i) {
        BindContext::Scope scope(ctx, std::to_string(i));
        const Json& k = keys[i];
        if (!k.is_array() || !(k.size() == 4 || (quaternions && k.size() == 5)))
            ctx.Fail(quaternions ? "a key is [time, x, y, z] or [time, x, y, z, w]" : "a key is [time, x, y, z]");
        float v[5] = {0, 0, 0, 0, 0};
        for (size_t j = 0; j < k.size(); ++j) {
            if (!k[j].is_number() || !std::isfinite(k[j].get<double>())) ctx.Fail("keys hold finite numbers");
            v[j] = k[j].get<float>();
        }
        // Equal times pass and make a sudden jump: once t is past that time, Bracket starts from
        // the later of the two keys.
        if (!times.empty() && v[0] < times.back()) ctx.Fail("keys must be in time order");
        times.push_back(v[0]);
        // One value goes out for each time stored, so an index from Bracket fits both lists.
        emit(v, k.size());
    }
}

}  // namespace

// Needs at least one position key; the pose player tests for that before it calls.
Vector3 MotionTrack::PositionAt(float t, uint32_t& cursor) const {
    size_t a = 0, b = 0;
    float f = 0.0f;
    Bracket(positionTimes, t, cursor, a, b, f);
    return positions[a] + (positions[b] - positions[a]) * f;
}

// Must run again after the rotation keys change. RotationAt compares only the counts, so spans
// made for different keys of the same number would be used as they are.
void MotionTrack::Prepare() {
    rotationSpans.clear();
    for (size_t i = 0; i + 1 < rotations.size(); ++i) {
        // The first half of Quaternion::SlerpUnclamped, done once.
        const Quaternion& a = rotations[i];
        RotationSpan span;
        span.to = rotations[i + 1];
        float d = Quaternion::Dot(a, span.to);
        // q and -q are the same rotation. Flipping the later key when the dot product is negative
        // makes the blend take the shorter arc and keeps theta at 90 degrees or less.
        if (d < 0.0f) {
            span.to = {-span.to.x, -span.to.y, -span.to.z, -span.to.w};
            d = -d;
        }
        // A dot product of 0.9995 is an angle of about 1.8 degrees between the quaternions. Below
        // that angle sinTheta nears zero and RotationAt would divide by it, so such a span is
        // blended linearly.
        span.nearlyEqual = d > 0.9995f;
        if (!span.nearlyEqual) {
            span.theta = std::acos(d);
            span.sinTheta = std::sin(span.theta);
        }
        rotationSpans.push_back(span);
    }
}

Quaternion MotionTrack::RotationAt(float t, uint32_t& cursor) const {
    size_t a = 0, b = 0;
    float f = 0.0f;
    Bracket(rotationTimes, t, cursor, a, b, f);
    // At the last key a has no span after it, so this return must come before rotationSpans is
    // indexed.
    if (a == b) return rotations[a];
    // A track built in code without Prepare still works, through the full slerp.
    if (rotationSpans.size() + 1 != rotations.size()) return Quaternion::Slerp(rotations[a], rotations[b], f);
    // The second half of Quaternion::Slerp, with the same operations.
    const Quaternion& q = rotations[a];
    const RotationSpan& span = rotationSpans[a];
    const Quaternion& r = span.to;
    const float u = Mathf::Clamp01(f);
    if (span.nearlyEqual)
        return Quaternion{q.x + (r.x - q.x) * u, q.y + (r.y - q.y) * u, q.z + (r.z - q.z) * u, q.w + (r.w - q.w) * u}
            .normalized();
    // With theta 60 degrees and u = 0.25, wa = sin 45 / sin 60 = 0.816 and wb = sin 15 / sin 60 =
    // 0.299.
    const float wa = std::sin((1.0f - u) * span.theta) / span.sinTheta;
    const float wb = std::sin(u * span.theta) / span.sinTheta;
    return Quaternion{q.x * wa + r.x * wb, q.y * wa + r.y * wb, q.z * wa + r.z * wb, q.w * wa + r.w * wb}.normalized();
}

float MotionClip::ClipTime(float normalizedTime) const {
    // A NaN would fail the comparisons in Bracket and lead to an index past the keys.
    if (!std::isfinite(normalizedTime)) return 0.0f;
    // For a length of 0.6, a time of 2.25 gives 0.15 s when looping and 0.6 s when not. A looping
    // -0.25 wraps to 0.75 of the clip.
    const float n = loop ? normalizedTime - std::floor(normalizedTime) : std::clamp(normalizedTime, 0.0f, 1.0f);
    return n * length;
}

MotionClip MotionClip::Read(const Json& json, BindContext& ctx) {
    if (!json.is_object()) ctx.Fail("expected a motion object");
    MotionClip clip;
    for (auto it = json.begin(); it != json.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        const Json& v = it.value();
        if (it.key() == "length") {
            clip.length = detail::ReadFloat(v, ctx);
            // Written as a negated test so that a NaN is refused too.
            if (!(clip.length > 0.0f)) ctx.Fail("the length must be above 0");
        } else if (it.key() == "loop" || it.key() == "additive") {
            if (!v.is_boolean()) ctx.Fail("expected true or false");
            (it.key() == "loop" ? clip.loop : clip.additive) = v.get<bool>();
        } else if (it.key() == "tracks") {
            if (!v.is_array()) ctx.Fail("expected a list of tracks");
            for (size_t i = 0; i < v.size(); ++i) {
                BindContext::Scope track(ctx, std::to_string(i));
                const Json& t = v[i];
                if (!t.is_object() || !t.contains("path") || !t["path"].is_string())
                    ctx.Fail("a track needs a \"path\"");
                MotionTrack out;
                out.path = t["path"].get<std::string>();
                for (auto f = t.begin(); f != t.end(); ++f) {
                    BindContext::Scope field(ctx, f.key());
                    if (f.key() == "position") {
                        ReadKeys(f.value(), out.positionTimes, false, ctx,
                                 [&](const float* v, size_t) { out.positions.push_back({v[1], v[2], v[3]}); });
                    } else if (f.key() == "rotation") {
                        ReadKeys(f.value(), out.rotationTimes, true, ctx, [&](const float* v, size_t n) {
                            if (n == 4) {
                                out.rotations.push_back(Quaternion::Euler(v[1], v[2], v[3]));
                                return;
                            }
                            const Quaternion q(v[1], v[2], v[3], v[4]);
                            // Any other length is accepted and normalised below, so 0, 0, 0, 2 is
                            // stored as 0, 0, 0, 1.
                            if (!(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 1e-8f))
                                ctx.Fail("a rotation quaternion cannot be zero");
                            out.rotations.push_back(q.normalized());
                        });
                    } else if (f.key() != "path") {
                        ctx.Fail("unknown track field \"" + f.key() + "\"");
                    }
                }
                // Fields can come in any order, so the spans are made only after the whole track
                // has been read.
                out.Prepare();
                clip.tracks.push_back(std::move(out));
            }
        } else if (it.key() != "name") {
            ctx.Fail("unknown motion field \"" + it.key() + "\"");
        }
    }
    return clip;
}

// The name comes from the request; a "name" field in the file is accepted by Read but not used.
std::shared_ptr<const MotionClip> MotionClip::Load(std::string_view name) {
    return LoadCachedAsset<const MotionClip>("motions", name, "Motion clip", [name](const Json& json, BindContext& ctx) {
        auto clip = std::make_shared<MotionClip>(MotionClip::Read(json, ctx));
        clip->name = std::string(name);
        return clip;
    });
}

}  // namespace engine
