/*
 * Reads a list of curve keys from JSON, scoping faults to the key's index, and replaces the curve
 * only after the whole list has been read.
 */
#include "shell/shop/shop_curve.h"

#include <vector>

#include "engine/core/field_codecs.h"

namespace engine {

void FieldCodec<MorvaneNamespace::ShopCurve>::Read(const Json& v, MorvaneNamespace::ShopCurve& out, BindContext& ctx) {
    if (!v.is_array()) ctx.Fail("expected a list of curve keys");
    std::vector<Keyframe> keys;
    keys.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        BindContext::Scope scope(ctx, i);
        const Json& k = v[i];
        if (!k.is_array() || (k.size() != 2 && k.size() != 4))
            ctx.Fail("a curve key is [time, value] or [time, value, inTangent, outTangent]");
        // Zeroed so that a two-number key gets flat tangents: [0.5, 1] becomes (0.5, 1, 0, 0).
        float parts[4] = {0, 0, 0, 0};
        detail::ReadFloats(k, ctx, parts, 2, 4);
        keys.emplace_back(parts[0], parts[1], parts[2], parts[3]);
    }
    out.curve = AnimationCurve(keys);
}

}  // namespace engine
