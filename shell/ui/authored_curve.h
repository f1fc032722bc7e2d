#pragma once
// A curve that an interface designer authors on a shell component, such as
// the size of a flying coin over its flight. Authored as a list of keys,
// each [time, value] (flat tangents) or [time, value, inTangent, outTangent].
#include "engine/core/fields.h"
#include "engine/math/animation_curve.h"

namespace MorvaneNamespace {

struct AuthoredCurve {
    engine::AnimationCurve curve;

    float Evaluate(float time) const { return curve.Evaluate(time); }
    float operator()(float time) const { return curve.Evaluate(time); }
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::AuthoredCurve> {
    static void Read(const Json& v, MorvaneNamespace::AuthoredCurve& out, BindContext& ctx);
};
}  // namespace engine
