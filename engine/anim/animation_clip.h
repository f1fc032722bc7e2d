#pragma once
// An animation clip as the engine sees it: a name, a length and how it
// wraps. Clips are assets (assets/animations/NAME.json:
// {"length": 0.5, "wrapMode": 2}) or declared inline where a component
// lists them ({"name": "Show", "length": 0.5, "wrapMode": 1}).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/fields.h"

namespace engine {

// Same values as the common engine convention so authored numbers carry over.
enum class WrapMode : int32_t { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationClip {
    std::string name;
    float length = 1.0f;
    WrapMode wrapMode = WrapMode::Default;

    // Loads assets/animations/NAME.json, cached; null (with a logged error
    // naming the file) when missing or malformed.
    static std::shared_ptr<const AnimationClip> Load(std::string_view name);

    static void DeclareFields(Fields<AnimationClip>& f);
};

// A clip field: a string loads the named asset; an object declares it inline.
template <>
struct FieldCodec<AnimationClip> {
    static void Read(const Json& v, AnimationClip& out, BindContext& ctx);
};

}  // namespace engine
