#pragma once
// An animation clip as the engine sees it: a name, a length, how it wraps,
// and the curves it plays. Each curve keys one float property of an object
// at a path below the animated object ("" is that object itself), in
// seconds from the clip's start. Clips are assets
// (assets/animations/NAME.json) or declared inline where a component lists
// them:
//
//   {"name": "Show", "length": 0.25, "wrapMode": 1,
//    "curves": [{"path": "Content", "property": "active", "keys": [[0, 1]]},
//               {"path": "Content", "property": "canvasGroup.alpha",
//                "keys": [[0, 0], [0.25, 1]]}]}
//
// Keys are those of an animation curve ([time, value] or [time, value,
// inTangent, outTangent]). "active" is stepped: it takes the value of the
// last key at or before the time, so 1 and 0 switch the object on and off
// at their keys. A clip without curves carries timing only.
//
// Properties: "active"; "localPosition.x|y|z" and "localScale.x|y|z" of
// the Transform; "anchoredPosition.x|y" of a RectTransform; "color.r|g|b|a"
// of the object's graphic (image or text); "canvasGroup.alpha".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/math/animation_curve.h"

namespace engine {

// Same values as the common engine convention so authored numbers carry over.
enum class WrapMode : int32_t { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

enum class AnimatedProperty : uint8_t {
    Active,
    LocalPositionX, LocalPositionY, LocalPositionZ,
    LocalScaleX, LocalScaleY, LocalScaleZ,
    AnchoredPositionX, AnchoredPositionY,
    ColorR, ColorG, ColorB, ColorA,
    CanvasGroupAlpha,
};

// The authored name of a property ("localScale.x"), and back.
std::string_view AnimatedPropertyName(AnimatedProperty property);
std::optional<AnimatedProperty> AnimatedPropertyNamed(std::string_view name);

struct ClipCurve {
    std::string path;  // slash-separated names below the animated object
    AnimatedProperty property = AnimatedProperty::Active;
    AnimationCurve keys;

    // The curve's value at `time`; for "active", 1 or 0 as stepped.
    float Sample(float time) const;
};

struct AnimationClip {
    std::string name;
    float length = 1.0f;
    WrapMode wrapMode = WrapMode::Default;
    std::vector<ClipCurve> curves;

    // Loads assets/animations/NAME.json, cached; null (with a logged error
    // naming the file and the place in it) when missing or malformed.
    static std::shared_ptr<const AnimationClip> Load(std::string_view name);

    static void DeclareFields(Fields<AnimationClip>& f);
};

template <>
struct FieldCodec<ClipCurve> {
    static void Read(const Json& v, ClipCurve& out, BindContext& ctx);
};

// A clip field: a string loads the named asset; an object declares it inline.
template <>
struct FieldCodec<AnimationClip> {
    static void Read(const Json& v, AnimationClip& out, BindContext& ctx);
};

}  // namespace engine
