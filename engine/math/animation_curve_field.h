/*
 * Turns authored JSON into an AnimationCurve. Read checks the outer list, then builds one Keyframe
 * per entry through either the array form or the object form, keeping the order of the list. Scope
 * objects mark the current index or member name in ctx while that part is read.
 */
#pragma once
// Authored form of an animation curve: a list of keys, each
// [time, value] (flat tangents), [time, value, inTangent, outTangent] or
// {"time": t, "value": v, "inTangent": a, "outTangent": b}.
#include "engine/core/field_codecs.h"
#include "engine/math/animation_curve.h"

namespace engine {

template <>
struct FieldCodec<AnimationCurve> {
    static void Read(const Json& v, AnimationCurve& out, BindContext& ctx) {
        if (!v.is_array()) ctx.Fail("expected a list of curve keys");
        std::vector<Keyframe> keys;
        keys.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            BindContext::Scope scope(ctx, i);
            const Json& k = v[i];
            Keyframe key;
            if (k.is_array()) {
                // The zeros serve as the flat tangents: [0.5, 2] becomes Keyframe(0.5, 2, 0, 0).
                float parts[4] = {0, 0, 0, 0};
                // Length 3 lies within the bounds 2 and 4 passed to ReadFloats, so it is ruled out
                // here.
                if (k.size() != 2 && k.size() != 4) ctx.Fail("a key is [time, value] or [time, value, in, out]");
                detail::ReadFloats(k, ctx, parts, 2, 4);
                key = Keyframe(parts[0], parts[1], parts[2], parts[3]);
            } else if (k.is_object()) {
                if (!k.contains("time") || !k.contains("value")) ctx.Fail("a key needs \"time\" and \"value\"");
                for (const auto& [name, value] : k.items()) {
                    BindContext::Scope member(ctx, name);
                    float* slot = name == "time"         ? &key.time
                                  : name == "value"      ? &key.value
                                  : name == "inTangent"  ? &key.inTangent
                                  : name == "outTangent" ? &key.outTangent
                                                         : nullptr;
                    // slot is dereferenced next, so this relies on Fail not returning.
                    if (!slot) ctx.Fail("unknown key field \"" + name + "\"");
                    *slot = detail::ReadFloat(value, ctx);
                }
            } else {
                ctx.Fail("expected a curve key");
            }
            keys.push_back(key);
        }
        // out is assigned only after the whole list has been read.
        out = AnimationCurve(keys);
    }
};

}  // namespace engine
