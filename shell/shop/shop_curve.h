#pragma once
// A curve authored on the shop component (the pace of the random-unlock
// selection): a list of keys, each [time, value] (flat tangents) or
// [time, value, inTangent, outTangent]. Empty evaluates to 0.
#include "engine/core/fields.h"
#include "engine/math/animation_curve.h"

namespace MorvaneNamespace {

struct ShopCurve {
    engine::AnimationCurve curve;
    float operator()(float time) const { return curve.Evaluate(time); }
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::ShopCurve> {
    static void Read(const Json& v, MorvaneNamespace::ShopCurve& out, BindContext& ctx);
};
}  // namespace engine
