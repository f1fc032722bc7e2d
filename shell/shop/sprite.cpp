/*
 * Builds sprites, each a name with a size, from a plain name or from JSON. Sprite::Named finds the
 * picture among the assets and takes the size from the PNG header, without decoding the image. The
 * JSON codec ends up there too, unless an object states its own size. A picture that cannot be
 * found or read is no error: the sprite keeps its name and its default size.
 */
#include "shell/shop/sprite.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "engine/core/assets.h"
#include "engine/core/field_codecs.h"

namespace MorvaneNamespace {

namespace {

// A PNG starts with its 8-byte signature and then the IHDR chunk, whose
// first fields are the width and height as big-endian 32-bit numbers.
bool ReadPngSize(const std::filesystem::path& path, uint32_t& width, uint32_t& height) {
    // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), the width (4)
    // and the height (4). A shorter file fails the read.
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (size_t i = 0; i < 8; ++i)
        if (head[i] != kSignature[i]) return false;
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return false;
    // Widening each byte before the shift keeps a high first byte out of the sign bit of an int.
    // The bytes 0, 0, 1, 0 give 256.
    auto be32 = [&](size_t at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    width = be32(16);
    height = be32(20);
    // The outputs are already written when a zero size is refused, so use them only after true.
    return width > 0 && height > 0;
}

}  // namespace

Sprite Sprite::Named(std::string_view name) {
    Sprite sprite;
    sprite.name.assign(name);
    if (name.empty()) return sprite;
    const std::optional<std::filesystem::path> path = engine::Assets::Resolve("sprites/" + std::string(name) + ".png");
    uint32_t w = 0, h = 0;
    if (path && ReadPngSize(*path, w, h)) {
        sprite.width = static_cast<float>(w);
        sprite.height = static_cast<float>(h);
    }
    return sprite;
}

}  // namespace MorvaneNamespace

namespace engine {

void FieldCodec<MorvaneNamespace::Sprite>::Read(const Json& v, MorvaneNamespace::Sprite& out, BindContext& ctx) {
    // Cleared first, so null gives an empty sprite and nothing of an earlier value remains.
    out = {};
    if (v.is_null()) return;
    if (v.is_string()) {
        const std::string name = v.get<std::string>();
        if (!name.empty() && !Assets::IsSafeName(name)) ctx.Fail("sprite name \"" + name + "\" leaves the assets folder");
        out = MorvaneNamespace::Sprite::Named(name);
        return;
    }
    if (!v.is_object()) ctx.Fail("expected a sprite name or {\"name\": ..., \"size\": [w, h]}");
    for (auto it = v.begin(); it != v.end(); ++it) {
        BindContext::Scope scope(ctx, it.key());
        if (it.key() == "name") {
            FieldCodec<std::string>::Read(it.value(), out.name, ctx);
            if (!out.name.empty() && !Assets::IsSafeName(out.name))
                ctx.Fail("sprite name \"" + out.name + "\" leaves the assets folder");
        } else if (it.key() == "size") {
            Vector2 size;
            FieldCodec<Vector2>::Read(it.value(), size, ctx);
            // Written as a negated comparison so that NaN is refused as well.
            if (!(size.x > 0.0f) || !(size.y > 0.0f)) ctx.Fail("a sprite's size must be positive");
            out.width = size.x;
            out.height = size.y;
        } else {
            ctx.Fail("unknown sprite field \"" + it.key() + "\"");
        }
    }
    // Waits until all keys are read, since they may come in any order. A stated size wins, and the
    // picture is then not opened.
    if (out.width <= 0.0f && !out.name.empty()) {
        const MorvaneNamespace::Sprite named = MorvaneNamespace::Sprite::Named(out.name);
        out.width = named.width;
        out.height = named.height;
    }
}

}  // namespace engine
