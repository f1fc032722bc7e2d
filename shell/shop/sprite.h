#pragma once
// A sprite as the shell's configuration assets refer to it: the name of a
// picture under sprites/ (what interface images draw) and its size in
// pixels, which cells need for their aspect ratio.
//
// Authored as the sprite's name ("Cap"), whose size is read from the
// header of sprites/Cap.png, or as {"name": "Cap", "size": [w, h]}.
#include <string>
#include <string_view>

#include "engine/core/fields.h"

namespace MorvaneNamespace {

struct Sprite {
    std::string name;  // empty: no sprite
    float width = 0.0f;
    float height = 0.0f;

    bool empty() const { return name.empty(); }
    // height / width, or nothing usable when the size is unknown.
    bool HasSize() const { return width > 0.0f && height > 0.0f; }

    // The sprite `name` with its size read from sprites/<name>.png; a
    // picture that cannot be read leaves the size unknown (0 × 0).
    static Sprite Named(std::string_view name);

    bool operator==(const Sprite&) const = default;
};

}  // namespace MorvaneNamespace

namespace engine {
template <>
struct FieldCodec<MorvaneNamespace::Sprite> {
    static void Read(const Json& v, MorvaneNamespace::Sprite& out, BindContext& ctx);
};
}  // namespace engine
